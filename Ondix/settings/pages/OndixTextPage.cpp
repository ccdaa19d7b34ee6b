/*
 * Edits the larger-text settings and passes a change on to the window that shows the text. The
 * constructor builds the controls and gives most of them their stored values before binding
 * handlers; LoadSettings fills them again and also completes the font button and the time limit's
 * enabled state. A handler reads its controls, stores the result and then updates what is live.
 * The font goes through the controller, the other settings straight to the window.
 */
#include "settings/pages/OndixTextPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "settings/pages/FontFaceChoice.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/AccessibleName.h"

namespace {

// Null when no controller is published or it has no window at present. Callers ask again for every
// change and do not keep the pointer.
OndixLargerText* LiveWindow() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    return controller ? controller->largerText.load() : nullptr;
}

// A font of `face` at `points` (0: the default size), default family, normal style and weight.
wxFont FaceFont(const wxString& face, int points) {
    wxFont font(wxFontInfo(points > 0 ? points : wxNORMAL_FONT->GetPointSize()).FaceName(face));
    return font;
}

}  // namespace

// The font button gets no label here, and the time limit is not yet enabled or disabled to match
// auto hide. LoadSettings does both, so it has to run before the page is complete.
OndixTextPage::OndixTextPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(CheckGroup(this, _("읽기모드"), {_("마우스포인터"), _("입력커서"), _("키보드포커스")},
                              {&textPointerCheck, &textCaretCheck, &textFocusCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    mainSizer->Add(CheckGroup(this, _("출력내용"), {_("이미지"), _("부가정보")}, {&textImageCheck, &textExtraInfoCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The index is what is stored: 0 for below, 1 for above.
    textPositionRadio = NewRadioGroup(this, _("위치"), {_("아래"), _("위")}, 2);
    row->Add(textPositionRadio, 1, wxEXPAND);
    mainSizer->Add(row, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* fontGroup = new wxStaticBoxSizer(wxHORIZONTAL, this, _("글꼴"));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    fontButton = new wxButton(fontGroup->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    column->Add(fontButton, 1, wxEXPAND);
    column->AddSpacer(10);
    fontGroup->AddSpacer(8);
    fontGroup->Add(column, 1, wxEXPAND);
    fontGroup->AddSpacer(8);
    mainSizer->Add(fontGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* behaviour = new wxStaticBoxSizer(wxVERTICAL, this, _("동작"));
    wxWindow* box = behaviour->GetStaticBox();
    row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(10);
    autoHideCheck = NewCheck(box, _("자동숨기기"));
    row->Add(autoHideCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(20);
    autoHideTimeLabel = new wxStaticText(box, wxID_ANY, _("자동숨김시간_초"));
    row->Add(autoHideTimeLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    autoHideTimeSpin = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 1, 5, GetTextTimeLimit(), "wxSpinCtrl");
    row->Add(autoHideTimeSpin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddStretchSpacer();
    behaviour->AddSpacer(5);
    behaviour->Add(row, 1, wxEXPAND);
    behaviour->AddSpacer(5);
    mainSizer->Add(behaviour, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    SetAccessibleName(autoHideTimeSpin, CaptionInGroup(_("동작"), _("자동숨김시간_초")));

    const std::int32_t mode = GetTextReadingMode();
    textPointerCheck->SetValue(mode & 1);
    textCaretCheck->SetValue(mode & 2);
    textFocusCheck->SetValue(mode & 4);
    const std::int32_t contents = GetTextContents();
    // The contents mask starts at 2: a stored 6 ticks both boxes, a 2 the image box alone.
    textImageCheck->SetValue(contents & 2);
    textExtraInfoCheck->SetValue(contents & 4);
    textPositionRadio->SetSelection(GetTextPosition());
    // Any value above 0 counts as on; the handler writes back 1 or 0.
    autoHideCheck->SetValue(GetTextAutoHide() > 0);
    FinishLayout(mainSizer);
    Scroll(0, 0);

    fontButton->Bind(wxEVT_BUTTON, &OndixTextPage::OnFontButton, this);
    for (wxCheckBox* check : {textPointerCheck, textCaretCheck, textFocusCheck})
        check->Bind(wxEVT_CHECKBOX, &OndixTextPage::OnTextReadingModeCheck, this);
    for (wxCheckBox* check : {textImageCheck, textExtraInfoCheck})
        check->Bind(wxEVT_CHECKBOX, &OndixTextPage::OnTextContentsCheck, this);
    autoHideCheck->Bind(wxEVT_CHECKBOX, &OndixTextPage::OnAutoHideCheck, this);
    // Radio and spin events are caught on the page as they travel up from the controls, which is
    // why the handlers compare the event's source. Both spin events lead to one handler that reads
    // the control itself.
    Bind(wxEVT_RADIOBOX, &OndixTextPage::OnTextPositionRadio, this);
    Bind(wxEVT_SPIN, &OndixTextPage::OnAutoHideTimeSpin, this);
    Bind(wxEVT_SPINCTRL, &OndixTextPage::OnAutoHideTimeSpin, this);
}

void OndixTextPage::LoadSettings() {
    const std::int32_t mode = GetTextReadingMode();
    textPointerCheck->SetValue(mode & 1);
    textCaretCheck->SetValue(mode & 2);
    textFocusCheck->SetValue(mode & 4);
    const std::int32_t contents = GetTextContents();
    textImageCheck->SetValue(contents & 2);
    textExtraInfoCheck->SetValue(contents & 4);
    const std::int32_t position = GetTextPosition();
    // A stored position with no matching button leaves the selection as it was.
    if (position >= 0 && position < static_cast<int>(textPositionRadio->GetCount()))
        textPositionRadio->SetSelection(position);
    // The button shows the face in itself; its label is plain text (an ampersand is shown).
    const wxString face = GetTextFontFace();
    const wxFont font = FaceFont(face, 16);
    // If no font can be made of the face, the button keeps its earlier label, font and accessible
    // name.
    if (font.IsOk()) {
        fontButton->SetLabelText(face);
        SetOwnFont(fontButton, font);
        SetAccessibleName(fontButton, CaptionInGroup(_("글꼴"), face));
    }
    const bool autoHide = GetTextAutoHide() > 0;
    autoHideCheck->SetValue(autoHide);
    autoHideTimeSpin->SetValue(GetTextTimeLimit());
    EnableTimeLimit(autoHide);
    RelayoutPage();
}

void OndixTextPage::EnableTimeLimit(bool on) {
    autoHideTimeLabel->Enable(on);
    autoHideTimeSpin->Enable(on);
}

void OndixTextPage::OnTextReadingModeCheck(wxCommandEvent&) {
    // Pointer and focus ticked without the caret give 1 + 4 = 5.
    const std::int32_t mode = (textPointerCheck->GetValue() ? 1 : 0) | (textCaretCheck->GetValue() ? 2 : 0) |
                              (textFocusCheck->GetValue() ? 4 : 0);
    SetTextReadingMode(mode);
    if (OndixLargerText* window = LiveWindow()) window->readingMode = mode;
}

// Bit 1 of a stored 7 has no meaning and is not written back.
void OndixTextPage::OnTextContentsCheck(wxCommandEvent&) {
    const std::int32_t contents = (textImageCheck->GetValue() ? 2 : 0) | (textExtraInfoCheck->GetValue() ? 4 : 0);
    SetTextContents(contents);
    // The window takes contents and position in one call, so the one that has not changed is read
    // back from the window.
    if (OndixLargerText* window = LiveWindow()) window->SetContentsAndPosition(contents, window->position);
}

void OndixTextPage::OnTextPositionRadio(wxCommandEvent& event) {
    // Unlike the check boxes, the position is not stored while no controller is published.
    if (!ScreenFeatureController::Published()) return;
    if (event.GetEventObject() != textPositionRadio) return;
    const int index = textPositionRadio->GetSelection();
    if (index != event.GetInt()) return;
    SetTextPosition(index);
    if (OndixLargerText* window = LiveWindow()) window->SetContentsAndPosition(window->contents, index);
}

// Whatever the dialog's result the face it ends with is stored and applied again: a cancel keeps
// the face it started with.
void OndixTextPage::OnFontButton(wxCommandEvent&) {
    // The dialog starts from the face the button shows, or from the stored one when the button's
    // font has no name.
    wxString current = fontButton->GetFont().GetFaceName();
    if (current.empty()) current = GetTextFontFace();
    const wxString face = ChooseFontFace(this, current);
    // Size 0 asks for the default size; the 16 points in LoadSettings are for the button alone.
    const wxFont font = FaceFont(face, 0);
    // An empty face or an unusable font leaves both the setting and the window as they were.
    if (!font.IsOk() || face.empty()) return;
    // The name stored is the one reported by the font that the controller is given.
    SetTextFontFace(font.GetFaceName());
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->SetLargerTextFont(font);
    LoadSettings();
}

// The window has its new flag before its content is reset. The time limit is enabled or disabled
// even when no window is live.
void OndixTextPage::OnAutoHideCheck(wxCommandEvent&) {
    const bool on = autoHideCheck->GetValue();
    SetTextAutoHide(on ? 1 : 0);
    if (OndixLargerText* window = LiveWindow()) {
        window->autoHide = on ? 1 : 0;
        window->ResetContent();
    }
    EnableTimeLimit(on);
}

void OndixTextPage::OnAutoHideTimeSpin(wxSpinEvent& event) {
    if (!ScreenFeatureController::Published()) return;
    if (event.GetEventObject() != autoHideTimeSpin) return;
    const int seconds = autoHideTimeSpin->GetValue();
    SetTextTimeLimit(seconds);
    if (OndixLargerText* window = LiveWindow()) {
        window->timeLimit = seconds;
        window->ResetContent();
    }
}
