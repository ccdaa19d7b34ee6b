#include "settings/ColourChoice.h"

#include <wx/colourdata.h>
#include <wx/dialog.h>
#include <wx/colordlg.h>

namespace {

ColourChooser& Chooser() {
    static ColourChooser chooser;
    return chooser;
}

// The toolkit's colour dialog with its full (custom colour) part shown.
std::optional<wxColour> ShowColourDialog(wxWindow* owner, const wxColour& initial) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(initial);
    data.SetCustomColour(0, initial);
    wxColourDialog dialog(owner, &data);
    ConfirmOnDeactivation(&dialog);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const wxColour chosen = dialog.GetColourData().GetColour();
    if (!chosen.IsOk()) return std::nullopt;
    return wxColour(chosen.Red(), chosen.Green(), chosen.Blue());
}

}  // namespace

std::optional<wxColour> ChooseColour(wxWindow* owner, const wxColour& initial) {
    if (Chooser()) return Chooser()(owner, initial);
    return ShowColourDialog(owner, initial);
}

void SetColourChooser(ColourChooser chooser) { Chooser() = std::move(chooser); }

void ConfirmOnDeactivation(wxDialog* dialog) {
    dialog->Bind(wxEVT_ACTIVATE, [dialog](wxActivateEvent& event) {
        event.Skip();
        if (!event.GetActive() && !dialog->IsIconized() && dialog->IsModal()) dialog->EndModal(wxID_OK);
    });
}
