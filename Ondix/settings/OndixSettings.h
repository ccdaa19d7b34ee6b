// The settings window: the program's own title bar over a list of nine pages on the left beside the
// selected page (SettingsPageList.h). Built hidden on the first GetSettingsWindow() and kept for
// the whole run; closing it only hides it. Each page reloads from the configuration store when it
// is about to be selected and when the window is shown or reloaded; there is no apply step.
// The start-up may create it without its pages (CreateSettingsWindowWithoutPages), which are then
// built one by one when the program is idle (BuildNextPage) or all at once when first needed:
// GetSettingsWindow() and showing the window build what is missing first.
// GUI thread only.
#pragma once

#include <cstdint>

#include <atomic>
#include <vector>

#include "shell/windows/OndixFrame.h"

class OndixSettingsPage;
class wxBitmapButton;
class wxBookCtrlEvent;
class PageListView;
class wxSimplebook;
class wxPanel;
class wxStaticBitmap;
class wxSysColourChangedEvent;

// The private message that reloads the window's current page (sent by another process of the
// user's through the program's channel, InstanceChannel.h); its wParam and lParam are not used.
constexpr std::uint32_t SETTINGS_MSG_RELOAD = 21025;

class OndixSettings : public OndixFrame {
public:
    OndixSettings(const wxString& title, const wxPoint& pos, const wxSize& size);
    // The half-size pictures the window loads while it is built, before its pages (for
    // DecodeHalfSizeImagesAhead).
    static std::vector<wxString> ImageNames();

    // Builds the next page not built yet, in list order; after the last one the first page is
    // selected and the list and the window are laid out. False when every page is built.
    bool BuildNextPage();
    void BuildMissingPages();
    bool PagesBuilt() const;

    // Showing (raising shows a hidden window too) builds the missing pages first.
    bool Show(bool show = true) override;
    void Raise() override;

    void OnActivated() override;
    void OnDeactivated() override;
    void FocusDefaultControl() override;

    // When shown: the window-text colour, then the selected page (the first when none) reloads
    // its settings and the page and the window are laid out again. Hidden: nothing at all.
    void ReloadCurrentPage();
    // SETTINGS_MSG_RELOAD reloads the current page (when shown); other messages do nothing.
    std::intptr_t HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // When shown: hands "an update is available" (1) or not (0) to the selected page; only the
    // General page shows it. Hidden: nothing.
    void ShowUpdateState(int state);

    // The selected page (the first when none is selected); null without pages.
    OndixSettingsPage* CurrentPage() const;
    OndixSettingsPage* Page(int index) const;

    std::atomic<bool> ready{false};  // set once the window is built; cleared by the shut-down

    wxPanel* titleBar = nullptr;
    wxStaticBitmap* titleLogo = nullptr;
    wxBitmapButton* minimizeButton = nullptr;
    wxBitmapButton* closeButton = nullptr;
    wxSimplebook* pageBook = nullptr;
    PageListView* pageList = nullptr;  // beside the book: one row per page

private:
    void OnSize(wxSizeEvent& event);
    // The smallest size: 1200 x 600, or the work area of the window's screen where that is smaller.
    wxSize SmallestSize() const;
    void OnTitleDrag(wxMouseEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void SetTitleColour(const wxColour& colour);
    void LoadAndLayOut(OndixSettingsPage* page);
    void FinishPages();
};

// The settings window with all its pages, created hidden on the first call; null after
// DestroySettingsWindow.
OndixSettings* GetSettingsWindow();
// The start-up's form: the window created hidden (when there is none) with its pages left to
// BuildNextPage or to the first need.
OndixSettings* CreateSettingsWindowWithoutPages();
// The window when it exists, else null; never creates it.
OndixSettings* ExistingSettingsWindow();
// The shut-down: closes (hides) the window, clears its ready flag, destroys it and forgets it.
void DestroySettingsWindow();

// The smallest size of the window where the screen is large enough.
constexpr int kSettingsMinWidth = 1200;
constexpr int kSettingsMinHeight = 600;
