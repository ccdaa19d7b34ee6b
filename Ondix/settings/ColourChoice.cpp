#include "settings/ColourChoice.h"

#include <wx/colourdata.h>
#include <wx/dialog.h>
#include <wx/colordlg.h>

#include <gtk/gtk.h>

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

namespace {

// The platform's own dialogs (the colour dialog) report no activation events to the toolkit: the
// window's "is-active" property is watched instead, for every dialog. It turns false only after the
// window had the focus.
void OnActiveChanged(GObject* window, GParamSpec*, gpointer data) {
    if (gtk_window_is_active(GTK_WINDOW(window))) return;
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED)) return;
    auto* dialog = static_cast<wxDialog*>(data);
    if (dialog->IsModal()) dialog->EndModal(wxID_OK);
}

}  // namespace

void ConfirmOnDeactivation(wxDialog* dialog) {
    dialog->Bind(wxEVT_ACTIVATE, [dialog](wxActivateEvent& event) {
        event.Skip();
        if (!event.GetActive() && !dialog->IsIconized() && dialog->IsModal()) dialog->EndModal(wxID_OK);
    });
    GtkWidget* widget = dialog->GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    const gulong watch = g_signal_connect(widget, "notify::is-active", G_CALLBACK(OnActiveChanged), dialog);
    dialog->Bind(wxEVT_DESTROY, [widget, watch](wxWindowDestroyEvent& event) {
        event.Skip();
        g_signal_handler_disconnect(widget, watch);
    });
}
