/*
 * Builds the settings window, keeps its page list and its book of pages on the same selection, and
 * manages the one shared instance. The constructor makes the title bar, the list rows and an empty
 * book; BuildNextPage then adds pages one at a time, and showing, raising or GetSettingsWindow
 * adds whatever is left. Picking a row selects a page in the book, whose changing event loads that
 * page's settings before it appears and whose changed event marks the row. Code that can run
 * before the pages exist must allow for a null CurrentPage().
 */
#include "settings/OndixSettings.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "settings/OndixSettingsPage.h"
#include "settings/PageListView.h"
#include "settings/SettingsPageList.h"
#include "shell/windows/ImageButton.h"
#include "shell/windows/ResourceImages.h"

namespace {

// Set once the constructor has returned, so ExistingSettingsWindow() still gives null while the
// window is being built.
OndixSettings* settingsWindow = nullptr;

const wxColour kTitleActive("#383a49");
const wxColour kTitleInactive("#595c6b");
constexpr int kPageImageSize = 54;
constexpr int kListMinWidth = 300;
constexpr int kListMaxWidth = 360;
// The list and the page beside it are at least this wide (where the screen allows); their height
// follows the window and the pages scroll.
constexpr int kBookMinWidth = 984;
constexpr int kBookMinHeight = 300;
constexpr int kBookBorder = 8, kContentBorder = 5;
constexpr int kListGap = 8;  // between the list and the page

// The work area of the screen the window is on (the first screen before it is placed).
wxRect WorkArea(const wxWindow* window) {
    const int index = wxDisplay::GetFromWindow(window);
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

const char kLogoImage[] = "Settings_logo";
const ImageButtonImages kMinimizeImages{"Minimize2", "Minimize2_Focused", "Minimize2_Pressed"};
const ImageButtonImages kCloseImages{"Close2", "Close2_Focused", "Close2_Pressed"};

}  // namespace

// Reads the same tables as the constructor, so a changed picture name stays in step. The logo and
// three states for each of two buttons make seven names before the pages' pictures.
std::vector<wxString> OndixSettings::ImageNames() {
    std::vector<wxString> names{kLogoImage};
    for (const ImageButtonImages& images : {kMinimizeImages, kCloseImages})
        names.insert(names.end(), {images.normal, images.focused, images.pressed});
    for (const SettingsPageEntry& entry : SettingsPageEntries()) names.push_back(entry.image);
    return names;
}

OndixSettings::OndixSettings(const wxString& title, const wxPoint& pos, const wxSize& size)
    : OndixFrame(nullptr, title, pos, size) {
    SetTitle(_("설정"));
    OndixFrame* frame = this;

    auto* contentPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    contentPanel->SetLabel(_("설정"));
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // Title bar: logo, then the minimise and close buttons at the right edge.
    titleBar = new wxPanel(contentPanel, wxID_ANY, wxDefaultPosition, wxSize(400, 60),
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    titleBar->SetBackgroundColour(kTitleActive);
    auto* titleSizer = new wxBoxSizer(wxHORIZONTAL);
    titleSizer->AddSpacer(8);
    titleLogo = new wxStaticBitmap(titleBar, wxID_ANY, LoadHalfSizeBitmap(kLogoImage), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticBitmap");
    titleSizer->Add(titleLogo, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddStretchSpacer(1);
    minimizeButton = CreateImageButton(titleBar, kMinimizeImages, kTitleActive, _("최소화"), true);
    minimizeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnMinimize, frame);
    titleSizer->Add(minimizeButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    closeButton = CreateImageButton(titleBar, kCloseImages, kTitleActive, _("닫기"), true);
    closeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnCloseButton, frame);
    titleSizer->Add(closeButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    titleSizer->SetMinSize(400, 60);
    titleBar->SetSizer(titleSizer);
    mainSizer->Add(titleBar, 0, wxEXPAND);

    // The list of pages on the left, beside the book that shows the selected page.
    const wxRect area = WorkArea(this);
    pageList = new PageListView(contentPanel, _("설정"), SettingsFont(24, 1000));
    // Rows follow the order of SettingsPageEntries(), as BuildNextPage does, so a row's index is
    // also its page's index in the book.
    for (const SettingsPageEntry& entry : SettingsPageEntries()) {
        wxBitmap image = LoadHalfSizeBitmap(entry.image);
        if (!image.IsOk()) image = wxBitmap(kPageImageSize, kPageImageSize);
        pageList->Append(wxGetTranslation(entry.title), image);
    }
    pageBook = new wxSimplebook(contentPanel, wxID_ANY);

    // As wide as its titles need, within bounds; longer titles wrap.
    pageList->FixWidth(std::clamp(pageList->NaturalWidth() + 16, kListMinWidth, kListMaxWidth));
    // List and book select each other. Picking row 3 selects page 3, whose changed event selects
    // row 3 again; the comparison here finds page 3 already selected and ends the round.
    pageList->SetSelectionHandler([this](int index) {
        if (pageBook && pageBook->GetSelection() != index) pageBook->SetSelection(index);
    });

    pageBook->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &OndixSettings::OnPageChanging, this);
    pageBook->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        if (pageList && event.GetEventObject() == pageBook) pageList->Select(event.GetSelection());
    });
    pageBook->Bind(wxEVT_SYS_COLOUR_CHANGED, &OndixSettings::OnSysColourChanged, this);

    auto* bookRow = new wxBoxSizer(wxHORIZONTAL);
    bookRow->Add(pageList, 0, wxEXPAND);
    bookRow->AddSpacer(kListGap);
    bookRow->Add(pageBook, 1, wxEXPAND);
    const int chrome = 2 * (kBookBorder + kContentBorder);
    // The borders take 2 * (8 + 5) = 26 pixels: a work area 1000 wide allows 974, one 1920 wide
    // gives the full 984.
    bookRow->SetMinSize(wxSize(std::min(kBookMinWidth, area.width - chrome), kBookMinHeight));
    mainSizer->Add(bookRow, 1, wxEXPAND | wxALL, kBookBorder + kContentBorder);
    contentPanel->SetSizer(mainSizer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(contentPanel, 1, wxEXPAND);
    SetSizer(frameSizer);

    // Mouse events do not travel up to the parent window, so the panel and the logo on it each
    // need the drag handlers.
    for (wxWindow* dragArea : {static_cast<wxWindow*>(titleBar), static_cast<wxWindow*>(titleLogo)}) {
        dragArea->Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, frame);
        dragArea->Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, frame);
        dragArea->Bind(wxEVT_MOTION, &OndixSettings::OnTitleDrag, this);
    }
    Bind(wxEVT_SIZE, &OndixSettings::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);

    // On a screen smaller than the window, the window takes the work area and its pages scroll.
    const wxSize smallest = SmallestSize();
    SetSize(wxSize(std::min(std::max(size.x, smallest.x), area.width), std::min(std::max(size.y, smallest.y), area.height)));
    Layout();
    CentreOnScreen(wxBOTH);
    // Centred within the work area, so that the title bar's buttons stay on the screen.
    const wxRect placed = GetRect();
    // GetRight() and GetBottom() are the last pixels inside, hence the + 1. With a work area from
    // y = 40 to 1079 and a window 1040 high, centring on a 1080-pixel screen gives y = 20, and
    // this moves it to 40. The outer max wins if the window is too large, which keeps its top left
    // corner in view.
    Move(std::max(area.x, std::min(placed.x, area.GetRight() + 1 - placed.width)),
         std::max(area.y, std::min(placed.y, area.GetBottom() + 1 - placed.height)));
    // Tells that the frame and its controls exist; the pages may still be missing.
    ready = true;
}

bool OndixSettings::PagesBuilt() const {
    return pageBook && pageBook->GetPageCount() >= SettingsPageEntries().size();
}

// The book's page count is the index of the next entry: with four pages in it, entry 4 is built.
// True means that more pages remain. The call that adds the last page returns false, and so does a
// failed one, so a loop on the result ends in both cases.
bool OndixSettings::BuildNextPage() {
    if (!pageBook || PagesBuilt()) return false;
    const std::size_t next = pageBook->GetPageCount();
    const SettingsPageEntry& entry = SettingsPageEntries()[next];
    OndixSettingsPage* page = entry.create(pageBook);
    if (!pageBook->AddPage(page, wxGetTranslation(entry.title), false, static_cast<int>(next))) {
        // The book did not take this page, so it is destroyed here; the count is unchanged and the
        // next call tries the same entry again.
        if (page) page->Destroy();
        return false;
    }
    if (!PagesBuilt()) return true;
    FinishPages();
    return false;
}

void OndixSettings::BuildMissingPages() {
    while (BuildNextPage()) {
    }
}

void OndixSettings::FinishPages() {
    // A selection the book already has is kept. The list is then set directly, because in that
    // case no changed event comes to mark its row.
    if (pageBook->GetSelection() == wxNOT_FOUND) pageBook->SetSelection(0);
    pageList->Select(pageBook->GetSelection());
    pageBook->Layout();
    Layout();
}

bool OndixSettings::Show(bool show) {
    if (show) BuildMissingPages();
    return OndixFrame::Show(show);
}

void OndixSettings::Raise() {
    BuildMissingPages();
    OndixFrame::Raise();
}

void OndixSettings::OnTitleDrag(wxMouseEvent& event) {
    // The frame's drag handler moves the window for motion on the frame itself; the title bar and
    // its logo stand for the frame here.
    event.SetEventObject(this);
    OnMotion(event);
}

void OndixSettings::SetTitleColour(const wxColour& colour) {
    for (wxWindow* part : {static_cast<wxWindow*>(titleBar), static_cast<wxWindow*>(titleLogo),
                           static_cast<wxWindow*>(minimizeButton), static_cast<wxWindow*>(closeButton)})
        if (part) part->SetBackgroundColour(colour);
    Refresh(true);
    Layout();
}

void OndixSettings::OnActivated() { SetTitleColour(kTitleActive); }
void OndixSettings::OnDeactivated() { SetTitleColour(kTitleInactive); }

void OndixSettings::FocusDefaultControl() {
    if (!pageList) return;
    pageList->SetFocus();
    // A window about to be shown takes the focus once it is on the screen.
    if (!IsShownOnScreen())
        CallAfter([this] {
            // Runs after the events now pending, by which time the window may have been hidden
            // again.
            if (pageList && IsShown()) pageList->SetFocus();
        });
}

OndixSettingsPage* OndixSettings::Page(int index) const {
    // The bound is the number of pages built so far, so the index of a page not built yet gives
    // null.
    if (!pageBook || index < 0 || index >= static_cast<int>(pageBook->GetPageCount())) return nullptr;
    return static_cast<OndixSettingsPage*>(pageBook->GetPage(index));
}

OndixSettingsPage* OndixSettings::CurrentPage() const {
    if (!pageBook) return nullptr;
    const int selection = pageBook->GetSelection();
    return Page(selection == wxNOT_FOUND ? 0 : selection);
}

void OndixSettings::LoadAndLayOut(OndixSettingsPage* page) {
    if (!page) return;
    // Loaded first, since new contents can change the space the page needs; the window is laid out
    // last, around the finished page.
    page->LoadSettings();
    page->RelayoutPage();
    Layout();
}

void OndixSettings::ReloadCurrentPage() {
    if (!pageBook || !IsShown()) return;
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    SetForegroundColour(text);
    if (pageList) pageList->SetTextColour(text);
    LoadAndLayOut(CurrentPage());
}

std::intptr_t OndixSettings::HandleWindowMessage(std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (message == SETTINGS_MSG_RELOAD) ReloadCurrentPage();
    return 0;
}

// Hands over the state without rereading the settings, unlike ReloadCurrentPage. A page selected
// later is not told from here.
void OndixSettings::ShowUpdateState(int state) {
    if (!pageBook || !IsShown()) return;
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    SetForegroundColour(text);
    if (pageList) pageList->SetTextColour(text);
    OndixSettingsPage* page = CurrentPage();
    if (!page) return;
    page->SetUpdateState(state);
    page->RelayoutPage();
    Layout();
}

void OndixSettings::OnPageChanging(wxBookCtrlEvent& event) {
    event.Skip();  // never vetoed
    // Book events travel up through parents, so one from a book control inside a page could arrive
    // here too.
    if (event.GetEventObject() != pageBook) return;
    // The event carries the page about to be selected; CurrentPage() would still give the old one.
    LoadAndLayOut(Page(event.GetSelection()));
}

void OndixSettings::OnSysColourChanged(wxSysColourChangedEvent& event) {
    event.Skip();
    if (pageList) pageList->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    if (OndixSettingsPage* page = CurrentPage()) page->LoadSettings();
    Layout();
}

wxSize OndixSettings::SmallestSize() const {
    const wxRect area = WorkArea(this);
    return wxSize(std::min(kSettingsMinWidth, area.width), std::min(kSettingsMinHeight, area.height));
}

void OndixSettings::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    const wxSize smallest = SmallestSize();
    const wxSize clamped(std::max(size.GetWidth(), smallest.x), std::max(size.GetHeight(), smallest.y));
    // A size of 1000 x 700 becomes 1200 x 700 on a large screen. The size event that SetSize
    // brings finds nothing left to change, so the correction does not repeat.
    if (clamped != size) SetSize(GetPosition().x, GetPosition().y, clamped.GetWidth(), clamped.GetHeight());
    event.Skip();
}

OndixSettings* CreateSettingsWindowWithoutPages() {
    if (!settingsWindow)
        settingsWindow = new OndixSettings(_("설정"), wxDefaultPosition, wxSize(kSettingsMinWidth, kSettingsMinHeight));
    return settingsWindow;
}

OndixSettings* GetSettingsWindow() {
    OndixSettings* window = CreateSettingsWindowWithoutPages();
    window->BuildMissingPages();
    return window;
}

OndixSettings* ExistingSettingsWindow() { return settingsWindow; }

// The window is hidden, then marked not ready, then destroyed. Destroy() on a top-level window
// defers the deletion, but the pointer is forgotten at once, so ExistingSettingsWindow() gives
// null while the object is still waiting to be deleted.
void DestroySettingsWindow() {
    OndixSettings* window = settingsWindow;
    if (!window) return;
    window->Close(true);  // only hides
    window->ready = false;
    window->Destroy();
    settingsWindow = nullptr;
}
