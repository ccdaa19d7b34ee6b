#include "settings/OndixSettings.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "settings/OndixSettingsPage.h"
#include "settings/SettingsPageList.h"
#include "shell/windows/AccessibleName.h"
#include "shell/windows/ImageButton.h"
#include "shell/windows/ResourceImages.h"

namespace {

OndixSettings* settingsWindow = nullptr;

const wxColour kTitleActive("#383a49");
const wxColour kTitleInactive("#595c6b");
constexpr int kPageImageSize = 54;
constexpr int kListMinWidth = 300;
constexpr int kListMaxWidth = 360;
// The book is at least this wide; its height follows the window and the pages scroll.
constexpr int kBookMinWidth = 984;
constexpr int kBookMinHeight = 300;

const char kLogoImage[] = "Settings_logo";
const ImageButtonImages kMinimizeImages{"Minimize2", "Minimize2_Focused", "Minimize2_Pressed"};
const ImageButtonImages kCloseImages{"Close2", "Close2_Focused", "Close2_Pressed"};

}  // namespace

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

    // The page book with its list of pages on the left.
    pageBook = new wxListbook(contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLB_LEFT);
    pageBook->SetMinSize(wxSize(kBookMinWidth, kBookMinHeight));
    pageList = pageBook->GetListView();
    auto* images = new wxImageList(kPageImageSize, kPageImageSize, true);
    for (const SettingsPageEntry& entry : SettingsPageEntries()) {
        wxBitmap image = LoadHalfSizeBitmap(entry.image);
        if (!image.IsOk()) image = wxBitmap(kPageImageSize, kPageImageSize);
        images->Add(image);
    }
    // The book picks the list's style when it gets its images; the list is then made a report
    // with one column and the images as its small images.
    pageBook->AssignImageList(images);
    pageList->SetWindowStyleFlag(wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_VRULES | wxBORDER_NONE);
    if (pageList->GetColumnCount() == 0) pageList->InsertColumn(0, wxString());
    pageList->SetImageList(images, wxIMAGE_LIST_SMALL);
    pageList->SetFont(SettingsFont(24, 1000));
    pageList->SetMinSize(wxSize(kListMinWidth, -1));
    SetAccessibleName(pageList, _("설정"));

    pageBook->Bind(wxEVT_LISTBOOK_PAGE_CHANGING, &OndixSettings::OnPageChanging, this);
    pageBook->Bind(wxEVT_SYS_COLOUR_CHANGED, &OndixSettings::OnSysColourChanged, this);

    auto* bookRow = new wxBoxSizer(wxHORIZONTAL);
    bookRow->Add(pageBook, 1, wxEXPAND | wxALL, 8);
    mainSizer->Add(bookRow, 1, wxEXPAND | wxALL, 5);
    contentPanel->SetSizer(mainSizer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(contentPanel, 1, wxEXPAND);
    SetSizer(frameSizer);

    for (wxWindow* dragArea : {static_cast<wxWindow*>(titleBar), static_cast<wxWindow*>(titleLogo)}) {
        dragArea->Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, frame);
        dragArea->Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, frame);
        dragArea->Bind(wxEVT_MOTION, &OndixSettings::OnTitleDrag, this);
    }
    Bind(wxEVT_SIZE, &OndixSettings::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);

    SetSize(size);
    Layout();
    CentreOnScreen(wxBOTH);
    ready = true;
}

bool OndixSettings::PagesBuilt() const {
    return pageBook && pageBook->GetPageCount() >= SettingsPageEntries().size();
}

bool OndixSettings::BuildNextPage() {
    if (!pageBook || PagesBuilt()) return false;
    const std::size_t next = pageBook->GetPageCount();
    const SettingsPageEntry& entry = SettingsPageEntries()[next];
    OndixSettingsPage* page = entry.create(pageBook);
    if (!pageBook->AddPage(page, wxGetTranslation(entry.title), false, static_cast<int>(next))) {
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
    if (pageBook->GetSelection() == wxNOT_FOUND) pageBook->SetSelection(0);
    pageList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    pageList->SetColumnWidth(0, std::clamp(pageList->GetColumnWidth(0) + 16, kListMinWidth, kListMaxWidth));
    // The list is as wide as its column (the book would give it the width of its longest row).
    const int listWidth = pageList->GetColumnWidth(0) + pageList->GetSize().x - pageList->GetClientSize().x;
    pageList->SetMinSize(wxSize(listWidth, -1));
    pageList->SetMaxSize(wxSize(listWidth, -1));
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
            if (pageList && IsShown()) pageList->SetFocus();
        });
}

OndixSettingsPage* OndixSettings::Page(int index) const {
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
    page->LoadSettings();
    page->RelayoutPage();
    Layout();
}

void OndixSettings::ReloadCurrentPage() {
    if (!pageBook || !IsShown()) return;
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    SetForegroundColour(text);
    if (pageList) {
        pageList->SetTextColour(text);
        SetAccessibleName(pageList, _("설정"));  // the list's widget may be new since it was built
    }
    LoadAndLayOut(CurrentPage());
}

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
    if (event.GetEventObject() != pageBook) return;
    LoadAndLayOut(Page(event.GetSelection()));
}

void OndixSettings::OnSysColourChanged(wxSysColourChangedEvent& event) {
    event.Skip();
    if (pageList) pageList->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    if (OndixSettingsPage* page = CurrentPage()) page->LoadSettings();
    Layout();
}

void OndixSettings::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    const wxSize clamped(std::max(size.GetWidth(), kSettingsMinWidth), std::max(size.GetHeight(), kSettingsMinHeight));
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

void DestroySettingsWindow() {
    OndixSettings* window = settingsWindow;
    if (!window) return;
    window->Close(true);  // only hides
    window->ready = false;
    window->Destroy();
    settingsWindow = nullptr;
}
