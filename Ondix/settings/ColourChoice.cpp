/*
 * Asks the user for a colour, through a replacement chooser if one is set and otherwise through a
 * modal ColourDialog. The chooser sits in one static object that SetColourChooser overwrites and
 * ChooseColour tests on every call. On the dialog path the focused control is noted first, losing
 * activation is made to confirm the dialog, and the focus goes back after the dialog is destroyed.
 */
#include "settings/ColourChoice.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include "platform/screen/windows.h"
#include "settings/ColourDialog.h"
#include "shell/windows/OndixFrame.h"

namespace {

ColourChooser& Chooser() {
    static ColourChooser chooser;
    return chooser;
}

std::optional<wxColour> ShowColourDialog(wxWindow* owner, const wxColour& initial) {
    wxWindow* focused = wxWindow::FindFocus();
    std::optional<wxColour> chosen;
    {
        ColourDialog dialog(owner, initial);
        ConfirmOnDeactivation(&dialog);
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.Colour();
    }
    GiveFocusBack(owner, focused);
    return chosen;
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
    // Minimising also ends the active state, and must leave the dialog open.
    if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED)) return;
    auto* dialog = static_cast<wxDialog*>(data);
    // One loss of activation can reach both this handler and the wxEVT_ACTIVATE one; the test
    // keeps the second from ending a dialog that is no longer modal.
    if (dialog->IsModal()) dialog->EndModal(wxID_OK);
}

}  // namespace

void GiveFocusBack(wxWindow* owner, wxWindow* focused) {
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    if (!top) return;
    top->Raise();
    platform::windows()->activate(NativeHandleOf(top));
    // The remembered control may belong to another window, which must not take the focus from the
    // owner's.
    if (focused && top->IsDescendant(focused)) focused->SetFocus();
}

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
