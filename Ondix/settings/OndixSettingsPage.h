// The base of the settings window's pages: a scrolled panel (both scroll bars, tab traversal) that
// reloads its controls in LoadSettings and shows an update state in SetUpdateState. A page that
// does not fit the window scrolls, and a control reached with Tab is scrolled into view.
// GUI thread only.
#pragma once

#include <map>
#include <set>
#include <vector>

#include <wx/scrolwin.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxChildFocusEvent;
class wxFont;
class wxSizer;
class wxStaticText;

class OndixSettingsPage : public wxScrolledWindow {
public:
    explicit OndixSettingsPage(wxWindow* parent);
    ~OndixSettingsPage() override;

    // Reloads every control from the configuration store and the live objects. Nothing here.
    virtual void LoadSettings() {}
    // Shows the update state a version check found (1 available, 0 none). Nothing here.
    virtual void SetUpdateState(int state) {}

    // Lays the page out again after its content changed; the scrollable area follows the content.
    void RelayoutPage();
    // Scrolls the page so that `control` (one of its descendants) is in view.
    void ScrollIntoView(wxWindow* control);

private:
    void OnChildFocus(wxChildFocusEvent& event);
    // Raises each control's smallest size to what the toolkit needs to draw it whole, and to the
    // size the page asked for with KeepAtLeast; once the controls' styles are in effect, again.
    void ApplyMinimumSizes();
    void WatchStyles(wxWindow* window);
    std::set<wxWindow*> ownFonts_;
    std::map<wxWindow*, wxSize> atLeast_;
    std::vector<wxWindow*> watched_;
    bool minimumsPending_ = false;

public:
    // A control's style changed (its font took effect): its smallest size is measured again.
    void StyleChanged();

protected:
    // The pages' font: Arial at `points`, family modern, normal style, the given weight; set on the
    // page before its controls are made, so that they inherit it.
    void UsePageFont(int points, int weight);
    // A control with a font of its own, which the page's font does not replace.
    void SetOwnFont(wxWindow* control, const wxFont& font);
    // A control at least `minimum` in size, and larger where its text needs it (its font set later
    // included).
    void KeepAtLeast(wxWindow* control, const wxSize& minimum);
    // Gives the controls the page's font and their smallest sizes, takes `sizer` as the page's
    // sizer and sets up scrolling: 10 pixels per unit both ways.
    void FinishLayout(wxSizer* sizer);
};

// Arial at `points`, family modern, normal style, the given weight (the heaviest the toolkit
// draws when it is above 900).
wxFont SettingsFont(int points, int weight);

// A line in blue that tells why the controls below it do nothing (sign-in screen, no sign-in
// screen for assistive programs on this system). Wraps at `wrapWidth`.
wxStaticText* CreateNoticeLine(wxWindow* parent, const wxString& text, int wrapWidth);
