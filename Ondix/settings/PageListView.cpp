#include "settings/PageListView.h"

#include <algorithm>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/fontutil.h>

#include <gtk/gtk.h>

struct PageListView::Native {
    GtkWidget* scroller = nullptr;
    GtkWidget* list = nullptr;
    GtkCssProvider* textColour = nullptr;
    PangoFontDescription* font = nullptr;
    std::vector<GtkWidget*> rows;
    std::vector<GtkWidget*> labels;
};

namespace {

constexpr int kRowSpacing = 8;  // between a row's picture and its title
constexpr int kRowPadding = 1;  // above and below a row's content

void OnRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    if (!row) return;
    static_cast<PageListView*>(data)->Select(gtk_list_box_row_get_index(row));
}

// Tab and Shift+Tab leave the list for the controls beside it instead of walking its rows (the
// arrow keys do that).
gboolean OnListFocus(GtkWidget* list, GtkDirectionType direction, gpointer) {
    const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
    if (tab && gtk_container_get_focus_child(GTK_CONTAINER(list))) g_signal_stop_emission_by_name(list, "focus");
    return FALSE;
}

// A list shown again, or laid out anew (titles wrap differently), scrolls to its selection when
// that is not yet in view.
void OnListMapped(GtkWidget*, gpointer data) {
    auto* view = static_cast<PageListView*>(data);
    view->CallAfter([view] { view->ScrollToSelection(); });
}
void OnListAllocated(GtkWidget* list, GdkRectangle*, gpointer data) { OnListMapped(list, data); }

GtkWidget* NewList(GtkWidget*& list) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // A scroll bar that stays on the screen while the rows do not fit, not one that shows only
    // while the pointer moves.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    list = gtk_list_box_new();
    // Always one row selected; the keys move the selection with the focus.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_BROWSE);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    // A row reached with the keys is scrolled into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(list),
                                        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)));
    gtk_widget_show_all(scroller);
    return scroller;
}

}  // namespace

PageListView::PageListView(wxWindow* parent, const wxString& name, const wxFont& font) : native_(new Native) {
    native_->scroller = NewList(native_->list);
    native_->font = pango_font_description_copy(font.GetNativeFontInfo()->description);
    atk_object_set_name(gtk_widget_get_accessible(native_->list), name.utf8_str());
    g_signal_connect(native_->list, "row-selected", G_CALLBACK(OnRowSelected), this);
    g_signal_connect(native_->list, "map", G_CALLBACK(OnListMapped), this);
    g_signal_connect(native_->list, "size-allocate", G_CALLBACK(OnListAllocated), this);
    g_signal_connect(native_->list, "focus", G_CALLBACK(OnListFocus), nullptr);
    Create(parent, wxID_ANY, native_->scroller);
}

PageListView::~PageListView() {
    g_signal_handlers_disconnect_by_data(native_->list, this);
    if (native_->textColour) g_object_unref(native_->textColour);
    pango_font_description_free(native_->font);
    delete native_;
}

void PageListView::Append(const wxString& title, const wxBitmap& image) {
    GtkWidget* row = gtk_list_box_row_new();
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kRowSpacing);
    gtk_widget_set_margin_top(content, kRowPadding);
    gtk_widget_set_margin_bottom(content, kRowPadding);
    if (image.IsOk()) {
        GtkWidget* picture = gtk_image_new_from_pixbuf(image.GetPixbuf());
        gtk_widget_set_valign(picture, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(content), picture, FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new(title.utf8_str());
    // A title longer than the list is wide goes on over more lines; none is cut off.
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_hexpand(label, TRUE);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(native_->font));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    if (native_->textColour)
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(native_->textColour),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(row), content);
    atk_object_set_name(gtk_widget_get_accessible(row), title.utf8_str());
    gtk_widget_show_all(row);
    gtk_list_box_insert(GTK_LIST_BOX(native_->list), row, -1);
    native_->rows.push_back(row);
    native_->labels.push_back(label);
}

int PageListView::GetItemCount() const { return static_cast<int>(native_->rows.size()); }

wxString PageListView::GetItemText(int index) const {
    if (index < 0 || index >= GetItemCount()) return wxString();
    return wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(native_->labels[index])));
}

int PageListView::GetSelection() const { return selected_; }

void PageListView::Select(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    if (!selecting_) {
        selecting_ = true;
        gtk_list_box_select_row(GTK_LIST_BOX(native_->list), GTK_LIST_BOX_ROW(native_->rows[index]));
        selecting_ = false;
    }
    RowSelected(index);
}

void PageListView::RowSelected(int index) {
    if (index == selected_) return;
    selected_ = index;
    scrollPending_ = true;
    // Once the list has laid the rows out, the selected one is scrolled into view.
    CallAfter([this] { ScrollToSelection(); });
    if (onSelect_) onSelect_(index);
}

void PageListView::ScrollToSelection() {
    if (selected_ == wxNOT_FOUND || !scrollPending_) return;
    GtkWidget* row = native_->rows[selected_];
    int x = 0, y = 0;
    if (!gtk_widget_get_realized(row) || !gtk_widget_translate_coordinates(row, native_->list, 0, 0, &x, &y)) return;
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(native_->scroller));
    const int height = gtk_widget_get_allocated_height(row);
    gtk_adjustment_clamp_page(scroll, y, y + height);
    // Done once the row is in view; a later layout may still move it (the user's own scrolling
    // afterwards is left alone).
    const double top = gtk_adjustment_get_value(scroll);
    if (height > 1 && y >= top - 1 && y + height <= top + gtk_adjustment_get_page_size(scroll) + 1)
        scrollPending_ = false;
}

void PageListView::SetFocus() {
    scrollPending_ = true;
    if (native_->rows.empty()) return;
    GtkWidget* row = native_->rows[selected_ == wxNOT_FOUND ? 0 : selected_];
    gtk_widget_grab_focus(row);
}

bool PageListView::HasKeyboardFocus() const {
    GtkWidget* top = gtk_widget_get_toplevel(native_->scroller);
    if (!GTK_IS_WINDOW(top)) return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    return focus && gtk_widget_is_ancestor(focus, native_->list);
}

int PageListView::NaturalWidth() const {
    for (GtkWidget* label : native_->labels) gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(native_->list, &minimum, &natural);
    for (GtkWidget* label : native_->labels) gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return natural;
}

void PageListView::FixWidth(int width) {
    SetMinSize(wxSize(width, 1));
    SetMaxSize(wxSize(width, -1));
    SetSize(wxSize(width, std::max(GetSize().y, 1)));
}

void PageListView::SetTextColour(const wxColour& colour) {
    if (!colour.IsOk()) return;
    if (!native_->textColour) {
        native_->textColour = gtk_css_provider_new();
        for (GtkWidget* label : native_->labels)
            gtk_style_context_add_provider(gtk_widget_get_style_context(label),
                                           GTK_STYLE_PROVIDER(native_->textColour),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const wxString css = "row:not(:selected) label { color: " + colour.GetAsString(wxC2S_CSS_SYNTAX) + "; }";
    gtk_css_provider_load_from_data(native_->textColour, css.utf8_str(), -1, nullptr);
}
