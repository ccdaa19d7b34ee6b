/*
 * Builds the one panel on demand and keeps its toggle buttons in step with the switches held by
 * the controller. A click runs a handler that writes the new switch into the controller, calls the
 * matching on or off method, and ends in RefreshState, which reads the switches back and sets the
 * five feature buttons. The buttons therefore show what the controller says, not what was clicked.
 * Pictures are found by name, and ImageNames lists the same names that the constructor loads, so a
 * picture added to one must be added to the other.
 */
#include "features/panel/OndixMonPanel.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/tglbtn.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/common/Translated.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/ResourceImages.h"

namespace {

// Written only by GetInstance and DestroyInstance. It stays null while the constructor runs,
// because it is assigned after the new panel is complete.
OndixMonPanel* instance = nullptr;

const wxColour kPanelBackground("#f3f3f4");
const wxColour kTitleActive("#383a49");
const wxColour kTitleInactive("#595c6b");

// The three images of an image button, each at half its stored size.
struct ButtonImages {
    wxBitmap normal;
    wxBitmap focused;  // hover and keyboard focus
    wxBitmap pressed;
};

// The base name gives the two others by suffix: "Top2" also loads "Top2_Focused" and
// "Top2_Pressed". ImageNames spells the same suffixes, so both places must agree.
ButtonImages FixedImages(const wxString& name) {
    return {LoadHalfSizeBitmap(name), LoadHalfSizeBitmap(name + "_Focused"), LoadHalfSizeBitmap(name + "_Pressed")};
}

// The catalog ids of the feature buttons' images (highlight, larger text, lens, full screen,
// voice), in the order of the buttons.
struct FeatureImageIds {
    const char* normal;
    const char* focused;
    const char* pressed;
};
// The position in this table ties a row to its button: the constructor pairs row i with entry i of
// its own feature list. wxTRANSLATE only marks the text for the catalog and leaves it unchanged;
// the lookup happens when ImageNameFromCatalog gets the id.
const FeatureImageIds kFeatureImages[] = {
    {wxTRANSLATE("fn_screen_highlight"), wxTRANSLATE("fn_screen_highlight_focused"),
     wxTRANSLATE("fn_screen_highlight_pressed")},
    {wxTRANSLATE("fn_screen_text"), wxTRANSLATE("fn_screen_text_focused"), wxTRANSLATE("fn_screen_text_pressed")},
    {wxTRANSLATE("fn_screen_lens"), wxTRANSLATE("fn_screen_lens_focused"), wxTRANSLATE("fn_screen_lens_pressed")},
    {wxTRANSLATE("fn_screen_fullscreen"), wxTRANSLATE("fn_screen_fullscreen_focused"),
     wxTRANSLATE("fn_screen_fullscreen_pressed")},
    {wxTRANSLATE("fn_screen_voice"), wxTRANSLATE("fn_screen_voice_focused"), wxTRANSLATE("fn_screen_voice_pressed")},
};

// The fixed title-bar images, in the order the panel loads them.
const char* const kTitleImages[] = {"Top2", "Minimize2", "Close2"};

// The catalog's translation of each id names the language's variant of the image.
ButtonImages LanguageImages(const char* normal, const char* focused, const char* pressed) {
    return {LoadHalfSizeBitmap(ImageNameFromCatalog(normal)), LoadHalfSizeBitmap(ImageNameFromCatalog(focused)),
            LoadHalfSizeBitmap(ImageNameFromCatalog(pressed))};
}

// A picture that failed to load gives wxDefaultSize, so the button takes its own best size. Asking
// an invalid bitmap for its size would trip an assertion in wxWidgets.
wxSize SizeOf(const wxBitmap& bitmap) { return bitmap.IsOk() ? bitmap.GetSize() : wxDefaultSize; }

// Works for both button classes, which share the bitmap setters. A missing focused or pressed
// picture is left unset, and the button then goes on showing its normal one in that state.
template <class Button>
void PutImages(Button* button, const ButtonImages& images) {
    if (images.focused.IsOk()) {
        button->SetBitmapCurrent(images.focused);
        button->SetBitmapFocus(images.focused);
    }
    if (images.pressed.IsOk()) button->SetBitmapPressed(images.pressed);
}

// The parent window owns the returned button and deletes it with itself, so callers keep a plain
// pointer and never delete it. The label and the event handler are left to the caller.
wxBitmapToggleButton* MakeToggle(wxWindow* parent, const ButtonImages& images, const wxColour& background) {
    auto* button = new wxBitmapToggleButton(parent, wxID_ANY, images.normal, wxDefaultPosition, SizeOf(images.normal),
                                            wxBORDER_NONE, wxDefaultValidator, "check");
    PutImages(button, images);
    button->SetBackgroundColour(background);
    return button;
}

wxBitmapButton* MakeButton(wxWindow* parent, const ButtonImages& images, const wxColour& background) {
    auto* button = new wxBitmapButton(parent, wxID_ANY, images.normal, wxDefaultPosition, SizeOf(images.normal),
                                      wxBORDER_NONE, wxDefaultValidator, "button");
    PutImages(button, images);
    button->SetBackgroundColour(background);
    return button;
}

// "<feature> 켬" / "<feature> 끔", each part translated.
wxString StateLabel(const char* featureId, bool on) {
    // The space is a catalog entry of its own, so a translation can change or drop it.
    // Untranslated, "음성" switched on gives "음성 켬".
    return wxString::Format("%s%s%s", Translated(featureId), Translated(wxTRANSLATE(" ")),
                            Translated(on ? wxTRANSLATE("켬") : wxTRANSLATE("끔")));
}

void SetButton(wxBitmapToggleButton* button, const char* featureId, bool on) {
    if (!button) return;
    // SetValue sends no toggle event, so setting a button from RefreshState does not run its click
    // handler again.
    button->SetValue(on);
    button->SetLabelText(StateLabel(featureId, on));
}

}  // namespace

// Gives 25 names: the logo, three for each of the 3 title buttons, then three for each of the 5
// features, each group in the order normal, focused, pressed. The feature names come from the
// catalog, so the result depends on the language loaded at the time of the call.
std::vector<wxString> OndixMonPanel::ImageNames() {
    std::vector<wxString> names{"Screen_logo"};
    for (const char* name : kTitleImages)
        names.insert(names.end(), {name, wxString(name) + "_Focused", wxString(name) + "_Pressed"});
    for (const FeatureImageIds& ids : kFeatureImages)
        names.insert(names.end(), {ImageNameFromCatalog(ids.normal), ImageNameFromCatalog(ids.focused),
                                   ImageNameFromCatalog(ids.pressed)});
    return names;
}

OndixMonPanel* OndixMonPanel::GetInstance() {
    if (!instance)
        instance = new OndixMonPanel(Translated(wxTRANSLATE("스크린")), wxDefaultPosition, wxSize(kMinWidth, kMinHeight));
    return instance;
}

OndixMonPanel* OndixMonPanel::GetExisting() { return instance; }

void OndixMonPanel::DestroyInstance() {
    if (!instance) return;
    OndixMonPanel* panel = instance;
    // Cleared before hiding, so code that runs during the shut-down and asks GetExisting finds no
    // panel. Destroy puts off the deletion of a top-level window until pending events are handled,
    // which is why the local pointer is still good for both calls. A later GetInstance would build
    // a new panel.
    instance = nullptr;
    panel->Hide();
    panel->Destroy();
}

OndixMonPanel::OndixMonPanel(const wxString& title, const wxPoint& pos, const wxSize& size)
    : OndixFrame(nullptr, title, pos, size) {
    SetTitle(Translated(wxTRANSLATE("스크린")));

    // The frame's single child, which the frame stretches over its whole client area. The controls
    // below sit on it or on the title bar, not on the frame itself.
    auto* content = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                                "panel");
    content->SetBackgroundColour(kPanelBackground);
    content->SetLabel(Translated(wxTRANSLATE("스크린")));

    // The title bar: logo, pin, minimise, close.
    titleBar = new wxPanel(content, wxID_ANY, wxDefaultPosition, wxSize(400, 60), wxTAB_TRAVERSAL | wxBORDER_NONE,
                           "panel");
    titleBar->SetBackgroundColour(kTitleActive);
    titleBar->SetLabel(wxEmptyString);
    const wxBitmap logoBitmap = LoadHalfSizeBitmap("Screen_logo");
    logo = new wxStaticBitmap(titleBar, wxID_ANY, logoBitmap, wxDefaultPosition, SizeOf(logoBitmap), wxBORDER_NONE,
                              "staticBitmap");
    logo->SetBackgroundColour(kTitleActive);
    // The index picks the pictures: 0 for the pin, 1 for minimise, 2 for close. Reordering
    // kTitleImages would swap the pictures while the handlers stayed where they are.
    topmostButton = MakeToggle(titleBar, FixedImages(kTitleImages[0]), kTitleActive);
    topmostButton->SetLabelText(Translated(wxTRANSLATE("최상위")));
    topmostButton->Bind(wxEVT_TOGGLEBUTTON, &OndixMonPanel::OnTopmostToggled, this);
    minimiseButton = MakeButton(titleBar, FixedImages(kTitleImages[1]), kTitleActive);
    minimiseButton->SetLabelText(Translated(wxTRANSLATE("최소화")));
    // The handler belongs to the base class, so the object is passed as an OndixFrame to match the
    // type of the method pointer.
    minimiseButton->Bind(wxEVT_BUTTON, &OndixFrame::OnMinimize, static_cast<OndixFrame*>(this));
    closeButton = MakeButton(titleBar, FixedImages(kTitleImages[2]), kTitleActive);
    closeButton->SetLabelText(Translated(wxTRANSLATE("닫기")));
    closeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnCloseButton, static_cast<OndixFrame*>(this));

    auto* titleSizer = new wxBoxSizer(wxHORIZONTAL);
    titleSizer->SetMinSize(400, 60);
    titleSizer->AddSpacer(8);
    titleSizer->Add(logo, 0, wxALIGN_CENTER_VERTICAL);
    // Takes all the spare width, which keeps the logo at the left edge and pushes the three
    // buttons to the right.
    titleSizer->AddStretchSpacer();
    titleSizer->Add(topmostButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    titleSizer->Add(minimiseButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    titleSizer->Add(closeButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    titleBar->SetSizer(titleSizer);

    // The feature buttons; their images depend on the language.
    struct Feature {
        // A reference to the panel's own pointer member, so the loop below fills highlightButton
        // and its neighbours directly. The loop has to run before the row is laid out, since the
        // row adds those members.
        wxBitmapToggleButton*& button;
        void (OndixMonPanel::*handler)(wxCommandEvent&);
    };
    const Feature features[] = {
        {highlightButton, &OndixMonPanel::OnHighlightToggled}, {largerTextButton, &OndixMonPanel::OnLargerTextToggled},
        {lensButton, &OndixMonPanel::OnLensToggled},           {fullScreenButton, &OndixMonPanel::OnFullScreenToggled},
        {voiceButton, &OndixMonPanel::OnVoiceToggled},
    };
    // Stops the build when a feature is added to one table only; the loop would otherwise read
    // past the end of the picture table or leave pictures unused. It checks the number of entries,
    // not their order.
    static_assert(std::size(features) == std::size(kFeatureImages));
    for (std::size_t i = 0; i < std::size(features); ++i) {
        const FeatureImageIds& ids = kFeatureImages[i];
        features[i].button = MakeToggle(content, LanguageImages(ids.normal, ids.focused, ids.pressed), kPanelBackground);
        features[i].button->Bind(wxEVT_TOGGLEBUTTON, features[i].handler, this);
    }
    // Makes a new line at each call, because one window cannot stand in two places of a sizer.
    auto separator = [&] {
        return new wxStaticLine(content, wxID_ANY, wxDefaultPosition, wxSize(-1, 120), wxLI_VERTICAL);
    };
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(highlightButton, 0, wxALIGN_CENTER);
    row->AddSpacer(8);
    row->Add(separator(), 0, wxALIGN_CENTER);
    row->AddSpacer(8);
    row->Add(largerTextButton, 0, wxALIGN_CENTER);
    row->AddSpacer(16);
    row->Add(lensButton, 0, wxALIGN_CENTER);
    row->AddSpacer(16);
    row->Add(fullScreenButton, 0, wxALIGN_CENTER);
    row->AddSpacer(8);
    row->Add(separator(), 0, wxALIGN_CENTER);
    row->AddSpacer(8);
    row->Add(voiceButton, 0, wxALIGN_CENTER);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(0);
    // Proportion 0 with wxEXPAND gives the title bar the full width and its own height. The two
    // stretch spacers around the button row then share the remaining height equally, which centres
    // the row.
    column->Add(titleBar, 0, wxEXPAND);
    column->AddStretchSpacer();
    column->Add(row, 0, wxALIGN_CENTER);
    column->AddStretchSpacer();
    content->SetSizer(column);

    // Pressing on the panel, the title bar or the logo and moving drags the window.
    for (wxWindow* handle : {static_cast<wxWindow*>(content), static_cast<wxWindow*>(titleBar),
                             static_cast<wxWindow*>(logo)}) {
        // Mouse events do not travel up to the parent window, so each of the three surfaces needs
        // its own binding. The buttons are left out, so pressing one does not start a drag.
        handle->Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, static_cast<OndixFrame*>(this));
        handle->Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, static_cast<OndixFrame*>(this));
        handle->Bind(wxEVT_MOTION, &OndixFrame::OnMotion, static_cast<OndixFrame*>(this));
    }

    Bind(wxEVT_SHOW, &OndixMonPanel::OnShowEvent, this);
    Bind(wxEVT_SIZE, &OndixMonPanel::OnSizeEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);  // the close request only hides the panel

    CentreOnScreen(wxBOTH);
}

void OndixMonPanel::RefreshState() {
    // Until the first show event the buttons keep the state they were built with, so whoever shows
    // the panel has to call this afterwards to get current values.
    if (!shownOnce) return;
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    // The lens and the full screen share one switch, and the stored type tells them apart: switch
    // on with type 1 presses the full-screen button and releases the lens. Without a published
    // controller all five buttons show off.
    const bool magnifier = controller && controller->magnifierOn;
    const std::int32_t type = GetMagnifierType();
    SetButton(highlightButton, wxTRANSLATE("하이라이트"), controller && controller->highlightOn);
    SetButton(largerTextButton, wxTRANSLATE("큰글자"), controller && controller->largerTextOn);
    SetButton(lensButton, wxTRANSLATE("돋보기"), magnifier && type == 0);
    SetButton(fullScreenButton, wxTRANSLATE("전체확대"), magnifier && type == 1);
    SetButton(voiceButton, wxTRANSLATE("음성"), controller && controller->voiceOn);
}

void OndixMonPanel::FocusDefaultControl() {
    if (highlightButton) highlightButton->SetFocus();
}

void OndixMonPanel::SetTitleBarColour(const wxColour& colour) {
    for (wxWindow* part : {static_cast<wxWindow*>(titleBar), static_cast<wxWindow*>(logo),
                           static_cast<wxWindow*>(topmostButton), static_cast<wxWindow*>(minimiseButton),
                           static_cast<wxWindow*>(closeButton)})
        if (part) part->SetBackgroundColour(colour);
    // The new background needs a repaint to become visible.
    Refresh();
    Layout();
}

void OndixMonPanel::OnActivated() { SetTitleBarColour(kTitleActive); }
void OndixMonPanel::OnDeactivated() { SetTitleBarColour(kTitleInactive); }

void OndixMonPanel::OnTopmostToggled(wxCommandEvent& event) {
    // Only the stay-on-top bit changes; the rest of the window's style is carried over as it was.
    long style = GetWindowStyleFlag();
    if (event.IsChecked()) style |= wxSTAY_ON_TOP;
    else style &= ~static_cast<long>(wxSTAY_ON_TOP);
    SetWindowStyleFlag(style);  // lives in the window only; the panel starts without it
}

void OndixMonPanel::OnHighlightToggled(wxCommandEvent& event) {
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) {
        const bool on = event.IsChecked();
        // The switch is written before the controller acts, and RefreshState reads it afterwards.
        // Without a controller nothing is switched, and RefreshState releases the button that was
        // just pressed.
        controller->highlightOn = on;
        // On: starts the pointer highlight and has a running lens leave it out of its picture.
        if (on) controller->HighlightOn(true, false);
        else controller->HighlightOff(false);
    }
    RefreshState();
}

void OndixMonPanel::OnLargerTextToggled(wxCommandEvent& event) {
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) {
        const bool on = event.IsChecked();
        controller->largerTextOn = on;
        if (on) controller->LargerTextOn(true, false);  // switches a running magnifier off
        else controller->LargerTextOff(false);
    }
    RefreshState();
}

// Serves both the lens (type 0) and the full screen (type 1). Pressing full screen while the lens
// runs stores type 1 with the switch still on, so RefreshState releases the lens button.
void OndixMonPanel::ToggleMagnifier(bool on, int type) {
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) {
        controller->magnifierOn = on;
        if (on) {
            // Stored before the magnifier starts, because RefreshState decides from the stored
            // type which of the two buttons to press. Switching off leaves the stored type as it
            // is.
            SetMagnifierType(type);
            controller->MagnifierOn(type, true, false);  // switches larger text off first
        } else {
            controller->MagnifierOff(false);
        }
    }
    RefreshState();
}

void OndixMonPanel::OnLensToggled(wxCommandEvent& event) { ToggleMagnifier(event.IsChecked(), 0); }
void OndixMonPanel::OnFullScreenToggled(wxCommandEvent& event) { ToggleMagnifier(event.IsChecked(), 1); }

void OndixMonPanel::OnVoiceToggled(wxCommandEvent& event) {
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) {
        const bool on = event.IsChecked();
        controller->voiceOn = on;
        if (on) controller->VoiceOn(false, true, false);
        else controller->VoiceOff(false, false);  // the voice-off notice is spoken
    }
    RefreshState();
}

void OndixMonPanel::OnShowEvent(wxShowEvent& event) {
    // Set by the first show event and not cleared when the panel is hidden, so a hidden panel goes
    // on following the switches.
    shownOnce = true;
    event.Skip();
}

void OndixMonPanel::OnSizeEvent(wxSizeEvent& event) {
    // Each side is raised on its own: 500 by 300 becomes 660 by 300. SetSize causes another size
    // event, but that one meets both limits, so the correction does not repeat.
    const wxSize size = event.GetSize();
    if (size.GetWidth() < kMinWidth || size.GetHeight() < kMinHeight)
        SetSize(std::max(size.GetWidth(), kMinWidth), std::max(size.GetHeight(), kMinHeight));
    // Lets the frame's own size handling run as well, which fits the content panel to the new
    // size.
    event.Skip();
}
