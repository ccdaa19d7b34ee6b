#include "settings/PageFocusWatch.h"

#include <map>

#include <wx/window.h>

#include <gtk/gtk.h>

#include "settings/OndixSettingsPage.h"

namespace {

void CollectHandles(wxWindow* window, std::map<GtkWidget*, wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (GtkWidget* handle = child->GetHandle()) out.emplace(handle, child);
        CollectHandles(child, out);
    }
}

// A container on the way to the newly focused widget took it as its focus child: the focused
// control is looked up once the toolkit has finished moving the focus.
void OnSetFocusChild(GtkContainer*, GtkWidget* child, gpointer data) {
    if (!child) return;
    auto* page = static_cast<OndixSettingsPage*>(data);
    page->CallAfter([page] {
        if (wxWindow* control = FocusedControlInside(page)) page->ScrollIntoView(control);
    });
}

}  // namespace

wxWindow* FocusedControlInside(OndixSettingsPage* page) {
    GtkWidget* handle = page->GetHandle();
    if (!handle) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(handle);
    if (!GTK_IS_WINDOW(top)) return nullptr;
    std::map<GtkWidget*, wxWindow*> controls;
    CollectHandles(page, controls);
    for (GtkWidget* widget = gtk_window_get_focus(GTK_WINDOW(top)); widget && widget != handle;
         widget = gtk_widget_get_parent(widget)) {
        auto found = controls.find(widget);
        if (found != controls.end()) return found->second;
    }
    return nullptr;
}

void WatchFocusInside(OndixSettingsPage* page) {
    if (GtkWidget* handle = page->GetHandle(); handle && GTK_IS_CONTAINER(handle))
        g_signal_connect(handle, "set-focus-child", G_CALLBACK(OnSetFocusChild), page);
}
