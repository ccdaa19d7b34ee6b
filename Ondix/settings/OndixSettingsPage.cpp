#include "settings/OndixSettingsPage.h"

#include <algorithm>
#include <set>

#include <wx/font.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include "settings/PageFocusWatch.h"

OndixSettingsPage::OndixSettingsPage(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL, "panel") {
    // A page that runs past the window shows its scroll bars all the time, not only while the
    // pointer moves over it: the cue that there is more.
    if (GtkWidget* handle = GetHandle(); handle && GTK_IS_SCROLLED_WINDOW(handle))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(handle), FALSE);
    Bind(wxEVT_CHILD_FOCUS, &OndixSettingsPage::OnChildFocus, this);
    // Controls whose focus the toolkit does not report (a choice reached with Tab) are found too.
    WatchFocusInside(this);
}

void OndixSettingsPage::OnChildFocus(wxChildFocusEvent& event) {
    // The control that has the focus, also when it sits inside a group box.
    wxWindow* control = wxWindow::FindFocus();
    if (!control || !IsDescendant(control)) control = event.GetWindow();
    if (control && control != this) ScrollIntoView(control);
}

namespace {
// How far (in pixels) a span must move to lie inside the visible span; aligns its start when it
// is longer than the visible span.
int Shift(int start, int end, int visibleStart, int visibleEnd) {
    if (start < visibleStart || end - start > visibleEnd - visibleStart) return start - visibleStart;
    if (end > visibleEnd) return end - visibleEnd;
    return 0;
}
int Units(int pixels, int perUnit) {
    if (perUnit <= 0 || pixels == 0) return 0;
    return pixels > 0 ? (pixels + perUnit - 1) / perUnit : -((-pixels + perUnit - 1) / perUnit);
}
}  // namespace

void OndixSettingsPage::ScrollIntoView(wxWindow* control) {
    const wxRect rect = control->GetScreenRect();
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    const wxSize client = GetClientSize();
    int unitX = 0, unitY = 0, startX = 0, startY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    GetViewStart(&startX, &startY);
    const int dx = Shift(rect.GetLeft(), rect.GetRight() + 1, origin.x, origin.x + client.x);
    const int dy = Shift(rect.GetTop(), rect.GetBottom() + 1, origin.y, origin.y + client.y);
    if (dx != 0 || dy != 0) Scroll(startX + Units(dx, unitX), startY + Units(dy, unitY));
}

OndixSettingsPage::~OndixSettingsPage() {
    for (wxWindow* control : watched_)
        if (GtkWidget* handle = control->GetHandle()) g_signal_handlers_disconnect_by_data(handle, this);
}

wxFont SettingsFont(int points, int weight) {
    // The toolkit's style sheets take weights up to 900 and drop the whole font beyond that.
    return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_MODERN).FaceName("Arial").Weight(std::min(weight, 900)));
}

void OndixSettingsPage::UsePageFont(int points, int weight) { SetFont(SettingsFont(points, weight)); }

namespace {
// Gives every control the page's font (controls inside group boxes do not inherit it from the
// page), except those with a font of their own.
void ApplyPageFont(wxWindow* window, const wxFont& font, const std::set<wxWindow*>& own) {
    for (wxWindow* child : window->GetChildren()) {
        if (!own.count(child)) child->SetFont(font);
        ApplyPageFont(child, font, own);
    }
}
}  // namespace

void OndixSettingsPage::KeepAtLeast(wxWindow* control, const wxSize& minimum) {
    atLeast_[control] = minimum;
    control->SetMinSize(minimum);
}

namespace {
void OnStyleUpdated(GtkWidget*, gpointer page) { static_cast<OndixSettingsPage*>(page)->StyleChanged(); }

// The smallest size the toolkit draws the control at, in its current style. The width the layout
// last gave the control is left out of it, so that a control once stretched across a wider page
// does not keep that width as its smallest (a scroll bar appearing later would then cut it off).
wxSize ToolkitMinimum(wxWindow* control) {
    GtkWidget* handle = control->GetHandle();
    if (!handle) return wxSize(0, 0);
    GtkRequisition smallest{}, natural{};
    gtk_widget_get_preferred_size(handle, &smallest, &natural);
    gint requestedWidth = -1, requestedHeight = -1;
    gtk_widget_get_size_request(handle, &requestedWidth, &requestedHeight);
    if (requestedWidth >= 0) {
        gtk_widget_set_size_request(handle, -1, requestedHeight);
        gint smallestWidth = 0, naturalWidth = 0;
        gtk_widget_get_preferred_width(handle, &smallestWidth, &naturalWidth);
        gtk_widget_set_size_request(handle, requestedWidth, requestedHeight);
        smallest.width = smallestWidth;
    }
    return wxSize(smallest.width, smallest.height);
}
}  // namespace

void OndixSettingsPage::WatchStyles(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetChildren().empty() && child->GetHandle()) {
            g_signal_connect(child->GetHandle(), "style-updated", G_CALLBACK(OnStyleUpdated), this);
            watched_.push_back(child);
        }
        WatchStyles(child);
    }
}

void OndixSettingsPage::StyleChanged() {
    if (minimumsPending_) return;
    minimumsPending_ = true;
    CallAfter([this] {
        minimumsPending_ = false;
        RelayoutPage();
    });
}

void OndixSettingsPage::ApplyMinimumSizes() {
    for (wxWindow* control : watched_) {
        const auto asked = atLeast_.find(control);
        if (asked != atLeast_.end()) {
            control->SetMinSize(wxDefaultSize);
            control->InvalidateBestSize();
            wxSize size = control->GetBestSize();
            size.IncTo(asked->second);
            size.IncTo(ToolkitMinimum(control));
            control->SetMinSize(size);
            continue;
        }
        // The best size the toolkit reports does not always follow the desktop's font scaling.
        const wxSize current = control->GetEffectiveMinSize(), needed = ToolkitMinimum(control);
        if (needed.x > current.x || needed.y > current.y) {
            wxSize size = current;
            size.IncTo(needed);
            control->SetMinSize(size);
        }
    }
}

void OndixSettingsPage::FinishLayout(wxSizer* sizer) {
    ApplyPageFont(this, GetFont(), ownFonts_);
    WatchStyles(this);
    ApplyMinimumSizes();
    SetSizer(sizer);
    SetScrollRate(10, 10);
    FitInside();
}

void OndixSettingsPage::SetOwnFont(wxWindow* control, const wxFont& font) {
    control->SetFont(font);
    ownFonts_.insert(control);
}

namespace {
void NameToggle(GtkWidget* widget, gpointer name) {
    if (GTK_IS_TOGGLE_BUTTON(widget)) atk_object_set_name(gtk_widget_get_accessible(widget), static_cast<const char*>(name));
    else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), NameToggle, name);
}

// A choice's keyboard focus sits on a button inside it: that button carries the choice's name.
void NameChoiceButtons(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        GtkWidget* handle = child->GetHandle();
        if (handle && GTK_IS_COMBO_BOX(handle)) {
            const char* name = atk_object_get_name(gtk_widget_get_accessible(handle));
            if (name && *name) gtk_container_forall(GTK_CONTAINER(handle), NameToggle, const_cast<char*>(name));
        }
        NameChoiceButtons(child);
    }
}
}  // namespace

void OndixSettingsPage::RelayoutPage() {
    NameChoiceButtons(this);
    // The toolkit measures a control in its font only once the control's style is in effect.
    ApplyMinimumSizes();
    Layout();
    FitInside();
    Refresh();
}

wxStaticText* CreateNoticeLine(wxWindow* parent, const wxString& text, int wrapWidth) {
    auto* line = new wxStaticText(parent, wxID_ANY, text);
    line->SetForegroundColour(wxColour("#0000ff"));
    line->Wrap(wrapWidth);
    return line;
}
