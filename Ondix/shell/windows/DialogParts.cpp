/*
 * Sets up dialogs with a common look and keeps their size matched to their sizer. Preparing a
 * dialog binds a show handler that fits it again, so the sizer may be filled and set after
 * PrepareDialog as long as that happens before the dialog is shown.
 */
#include "shell/windows/DialogParts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/windows/OndixFrame.h"
#include "shell/windows/ResourceImages.h"

void PrepareDialog(wxDialog* dialog) {
    InstallImageHandlers();
    dialog->SetFont(wxFont(18, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    const wxIcon icon = LoadAppIcon();
    if (icon.IsOk()) dialog->SetIcon(icon);
    // The controls' final sizes are known once the window exists on the screen: fit and lay out
    // again then.
    dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& event) {
        if (event.IsShown()) {
            FitDialogToLayout(dialog);
            // FitDialogToLayout returns early when the sizes already match, so the layout is asked
            // for here as well.
            dialog->Layout();
        }
        // Lets other handlers of the show event run too.
        event.Skip();
    });
}

wxTextCtrl* AddLabelledField(wxDialog* dialog, wxBoxSizer* column, const wxString& label, long style) {
    auto* text = new wxStaticText(dialog, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    column->Add(text, 0, wxLEFT | wxRIGHT, 16);
    auto* field = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style,
                                 wxDefaultValidator, "text");
    column->Add(field, 0, wxEXPAND | wxALL, 16);
    return field;
}

wxButton* NewDialogButton(wxWindow* parent, const wxString& text) {
    return new wxButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
}

void FitDialogToLayout(wxDialog* dialog) {
    if (!dialog->GetSizer()) return;
    const wxSize size = dialog->GetSizer()->GetMinSize();
    // Both sizes are compared: a client size that fits while the minimum is still an old one must
    // not end the work here.
    if (dialog->GetClientSize() == size && dialog->GetMinClientSize() == size) return;  // settled
    dialog->SetMinClientSize(size);
    dialog->SetClientSize(size);
    dialog->Layout();
}

bool IsCloseKey(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Both cases of the letter are accepted, so the result does not depend on Shift or Caps Lock.
    return key == WXK_ESCAPE || ((key == 'W' || key == 'w') && event.ControlDown());
}
