#include "shell/windows/MenuShortcutText.h"

#include <wx/menu.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK__
// The name given to the label that shows the shortcut text, to find it again.
const char* const kShortcutLabelName = "ondix-shortcut-text";

// The item's own label and the shortcut text side by side in a box that fills the item: the label
// takes the free width, so the names of all items line up at the menu's right edge.
void AddShortcutLabel(GtkWidget* menuItem, const wxString& shortcut) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(menuItem));
    if (!label) return;
    g_object_ref(label);
    gtk_container_remove(GTK_CONTAINER(menuItem), label);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget* name = gtk_label_new(shortcut.utf8_str());
    gtk_widget_set_name(name, kShortcutLabelName);
    gtk_widget_set_margin_start(name, 24);
    gtk_widget_set_halign(name, GTK_ALIGN_END);
    gtk_style_context_add_class(gtk_widget_get_style_context(name), GTK_STYLE_CLASS_DIM_LABEL);
    gtk_box_pack_end(GTK_BOX(box), name, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(menuItem), box);
    gtk_widget_show_all(box);
    g_object_unref(label);
}

GtkWidget* FindShortcutLabel(GtkWidget* menuItem) {
    GtkWidget* child = menuItem ? gtk_bin_get_child(GTK_BIN(menuItem)) : nullptr;
    if (!child || !GTK_IS_BOX(child)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    GtkWidget* found = nullptr;
    for (GList* node = children; node; node = node->next) {
        GtkWidget* widget = GTK_WIDGET(node->data);
        if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_widget_get_name(widget), kShortcutLabelName) == 0) found = widget;
    }
    g_list_free(children);
    return found;
}
#endif

}  // namespace

wxMenuItem* AppendItemWithShortcutText(wxMenu* menu, int id, const wxString& label, const wxString& shortcut) {
#ifdef __WXGTK__
    wxMenuItem* item = menu->Append(id, label, wxString(), wxITEM_NORMAL);
    if (!shortcut.empty()) AddShortcutLabel(item->GetMenuItem(), shortcut);
    return item;
#else
    return menu->Append(id, shortcut.empty() ? label : label + "\t" + shortcut, wxString(), wxITEM_NORMAL);
#endif
}

wxString ShortcutTextOf(const wxMenuItem* item) {
#ifdef __WXGTK__
    GtkWidget* name = FindShortcutLabel(item->GetMenuItem());
    return name ? wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(name))) : wxString();
#else
    return item->GetItemLabel().AfterFirst('\t');
#endif
}
