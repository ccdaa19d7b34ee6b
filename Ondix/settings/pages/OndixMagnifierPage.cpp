/*
 * Builds the magnifier's settings page and passes the user's edits on in two directions: into the
 * stored configuration, and into the running magnifier if there is one. The constructor creates
 * the controls, fills them from the stored values and binds the handlers last. LoadSettings fills
 * most of them again later and is also what paints the colour swatch. A handler stores the new
 * value first and then looks up the live magnifier, so an edit made while no magnifier exists is
 * kept in the configuration alone.
 */
#include "settings/pages/OndixMagnifierPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/magnifier/OndixMagnifier.h"
#include "settings/ColourChoice.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/AccessibleName.h"

namespace {

// Gives null both when no controller is published and when the controller has no magnifier, so one
// test at the caller covers both. Handlers ask again for each event instead of keeping the
// pointer.
OndixMagnifier* LiveMagnifier() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    return controller ? controller->magnifier.load() : nullptr;
}

// The position of an entry is the number that gets stored: 0 keeps the followed point at the
// screen's centre, 1 at its edge. Reordering the texts would change the meaning of settings
// already saved.
wxChoice* MethodChoice(wxWindow* parent) {
    const wxString methods[] = {_("화면가운데"), _("화면가장자리")};
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, methods);
}

// A stored index outside the list is ignored: with two entries 0 and 1 are selected, while -1 or 2
// leaves the choice as it was.
void SelectIfPresent(wxChoice* choice, int index) {
    if (index >= 0 && index < static_cast<int>(choice->GetCount())) choice->SetSelection(index);
}

}  // namespace

OndixMagnifierPage::OndixMagnifierPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 700);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    // Captions and member addresses are paired by position; the three members are null before this
    // call and are used further down.
    mainSizer->Add(CheckGroup(this, _("추적모드"), {_("마우스포인터"), _("입력커서"), _("키보드포커스")},
                              {&trackPointerCheck, &trackCaretCheck, &trackFocusCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* methodGroup = new wxStaticBoxSizer(wxHORIZONTAL, this, _("추적방법"));
    wxWindow* box = methodGroup->GetStaticBox();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    column->Add(new wxStaticText(box, wxID_ANY, _("마우스포인터")));
    column->AddSpacer(8);
    pointerMethodChoice = MethodChoice(box);
    column->Add(pointerMethodChoice, 0, wxEXPAND);
    column->AddSpacer(16);
    column->Add(new wxStaticText(box, wxID_ANY, _("입력커서")));
    column->AddSpacer(8);
    caretMethodChoice = MethodChoice(box);
    column->Add(caretMethodChoice, 0, wxEXPAND);
    column->AddSpacer(10);
    methodGroup->AddSpacer(10);
    methodGroup->Add(column, 1, wxEXPAND);
    methodGroup->AddSpacer(10);
    mainSizer->Add(methodGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    // The caption beside each choice also names a checkbox in the tracking-mode group, so the
    // group's caption is added to tell them apart.
    SetAccessibleName(pointerMethodChoice, CaptionInGroup(_("추적방법"), _("마우스포인터")));
    SetAccessibleName(caretMethodChoice, CaptionInGroup(_("추적방법"), _("입력커서")));

    mainSizer->Add(CheckGroup(this, _("품질"), {_("가장자리다듬기")}, {&smoothEdgeCheck}), 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* lensGroup = new wxStaticBoxSizer(wxVERTICAL, this, _("돋보기모양"));
    box = lensGroup->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    row->Add(new wxStaticText(box, wxID_ANY, _("색상")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    // The swatch painter takes 10 pixels off each dimension, so this 70 by 30 button carries a 60
    // by 20 swatch. It stays unpainted until LoadSettings runs.
    borderColourButton = new wxButton(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, 30), wxBU_LEFT,
                                      wxDefaultValidator, "button");
    row->Add(borderColourButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(20);
    row->AddSpacer(5);
    row->Add(new wxStaticText(box, wxID_ANY, _("테두리너비")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    // The stored width goes in here because LoadSettings leaves this control alone; the user can
    // choose 0 to 20.
    borderWidthSpin = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0, 20, GetMagnifierBorderWidth(),
                                     "wxSpinCtrl");
    row->Add(borderWidthSpin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddStretchSpacer();
    lensGroup->AddSpacer(8);
    lensGroup->Add(row, 0, wxEXPAND);
    lensGroup->AddSpacer(16);
    row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    lensShapeRadio = NewRadioGroup(box, _("모양"), {_("둥근모서리의사각형"), _("원")}, 1);
    row->Add(lensShapeRadio, 1, wxEXPAND);
    row->AddSpacer(5);
    lensGroup->Add(row, 0, wxEXPAND);
    lensGroup->AddSpacer(8);
    mainSizer->Add(lensGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    SetAccessibleName(borderWidthSpin, CaptionInGroup(_("돋보기모양"), _("테두리너비")));

    // The mode is a set of bits: 1 pointer, 2 caret, 4 keyboard focus. A stored 5 ticks pointer
    // and focus, since 5 & 2 is 0.
    const std::int32_t mode = GetMagnifierTrackingMode();
    trackPointerCheck->SetValue(mode & 1);
    trackCaretCheck->SetValue(mode & 2);
    trackFocusCheck->SetValue(mode & 4);
    SelectIfPresent(pointerMethodChoice, GetMagnifierTrackingMethod(0));
    SelectIfPresent(caretMethodChoice, GetMagnifierTrackingMethod(1));
    smoothEdgeCheck->SetValue(GetMagnifierSmoothEdge() == 1);
    // As with the choices, the radio position is the stored number: 0 for the rounded rectangle, 1
    // for the circle. Another number leaves the initial selection.
    const std::int32_t shape = GetMagnifierShape();
    if (shape >= 0 && shape < static_cast<int>(lensShapeRadio->GetCount())) lensShapeRadio->SetSelection(shape);
    FinishLayout(mainSizer);
    Scroll(0, 0);

    for (wxCheckBox* check : {trackPointerCheck, trackCaretCheck, trackFocusCheck})
        check->Bind(wxEVT_CHECKBOX, &OndixMagnifierPage::OnTrackingModeCheck, this);
    smoothEdgeCheck->Bind(wxEVT_CHECKBOX, &OndixMagnifierPage::OnSmoothEdgeCheck, this);
    borderColourButton->Bind(wxEVT_BUTTON, &OndixMagnifierPage::OnBorderColourButton, this);
    // These events are caught on the page as they propagate up from the controls, so each handler
    // has to check which control sent them.
    Bind(wxEVT_CHOICE, &OndixMagnifierPage::OnTrackingMethodChoice, this);
    // One change may arrive as either spin event or as both. The handler reads the control itself,
    // so a repeat just stores the same number again.
    Bind(wxEVT_SPIN, &OndixMagnifierPage::OnBorderWidthSpin, this);
    Bind(wxEVT_SPINCTRL, &OndixMagnifierPage::OnBorderWidthSpin, this);
    Bind(wxEVT_RADIOBOX, &OndixMagnifierPage::OnLensShapeRadio, this);
}

// Setting the controls from code raises no command events, so a reload does not run the handlers
// or write anything back.
void OndixMagnifierPage::LoadSettings() {
    const std::int32_t mode = GetMagnifierTrackingMode();
    trackPointerCheck->SetValue(mode & 1);
    trackCaretCheck->SetValue(mode & 2);
    trackFocusCheck->SetValue(mode & 4);
    SelectIfPresent(pointerMethodChoice, GetMagnifierTrackingMethod(0));
    SelectIfPresent(caretMethodChoice, GetMagnifierTrackingMethod(1));
    smoothEdgeCheck->SetValue(GetMagnifierSmoothEdge() == 1);
    const wxColour colour = GetMagnifierBorderColor();
    PaintColourSwatch(borderColourButton, colour);
    // The colour is visible only in the swatch, so its text form, such as #FF0000 for red, is
    // added to the accessible name. It must be renewed with each repaint.
    SetAccessibleName(borderColourButton,
                      CaptionInGroup(_("돋보기모양"), _("색상")) + " " + colour.GetAsString(wxC2S_HTML_SYNTAX));
    RelayoutPage();
}

// Rebuilds the whole mask from the three boxes, whichever was clicked: pointer and focus ticked
// give 1 | 4 = 5, none gives 0. The bits must match those LoadSettings tests.
void OndixMagnifierPage::OnTrackingModeCheck(wxCommandEvent&) {
    const std::int32_t mode = (trackPointerCheck->GetValue() ? 1 : 0) | (trackCaretCheck->GetValue() ? 2 : 0) |
                              (trackFocusCheck->GetValue() ? 4 : 0);
    SetMagnifierTrackingMode(mode);
    if (OndixMagnifier* magnifier = LiveMagnifier()) magnifier->trackingMode = mode;
}

void OndixMagnifierPage::OnTrackingMethodChoice(wxCommandEvent& event) {
    const int index = event.GetInt();
    if (index == -1) return;
    // Slot 0 holds the pointer's method and slot 1 the caret's, the same slots LoadSettings reads.
    if (event.GetEventObject() == pointerMethodChoice) {
        SetMagnifierTrackingMethod(0, index);
        if (OndixMagnifier* magnifier = LiveMagnifier()) magnifier->pointerFollow = index;
    } else if (event.GetEventObject() == caretMethodChoice) {
        SetMagnifierTrackingMethod(1, index);
        if (OndixMagnifier* magnifier = LiveMagnifier()) magnifier->caretFollow = index;
    }
}

// The smoothing is switched on the magnifier's host before the handler returns.
void OndixMagnifierPage::OnSmoothEdgeCheck(wxCommandEvent&) {
    const std::int32_t on = smoothEdgeCheck->GetValue() ? 1 : 0;
    WriteConfigLong("/Magnifier/smoothEdge", on);
    if (OndixMagnifier* magnifier = LiveMagnifier()) {
        // ApplySmoothing takes no argument, so the new flag has to be in place before the call.
        magnifier->smoothEdge = on;
        magnifier->ApplySmoothing();
    }
}

void OndixMagnifierPage::OnBorderColourButton(wxCommandEvent&) {
    const std::optional<wxColour> chosen = ChooseColour(this, GetMagnifierBorderColor());
    // An empty result means no colour was chosen; the stored colour, the live lens and the swatch
    // then stay as they are.
    if (!chosen) return;
    SetMagnifierBorderColor(*chosen);
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->SetMagnifierBorderColour(*chosen);
    // Repaints the swatch and renews its accessible name from the colour just stored.
    LoadSettings();
}

void OndixMagnifierPage::OnBorderWidthSpin(wxSpinEvent& event) {
    // Without a published controller the width is not even stored. With a controller but no
    // magnifier it is stored only.
    if (!ScreenFeatureController::Published()) return;
    if (event.GetEventObject() != borderWidthSpin) return;
    const int width = borderWidthSpin->GetValue();
    SetMagnifierBorderWidth(width);
    if (OndixMagnifier* magnifier = LiveMagnifier()) magnifier->borderWidth = width;
}

void OndixMagnifierPage::OnLensShapeRadio(wxCommandEvent& event) {
    if (!ScreenFeatureController::Published()) return;
    if (event.GetEventObject() != lensShapeRadio) return;
    const int index = lensShapeRadio->GetSelection();
    // The control's selection and the index carried by the event must agree; an event that no
    // longer matches the control is dropped.
    if (index != event.GetInt()) return;
    SetMagnifierShape(index);
    if (OndixMagnifier* magnifier = LiveMagnifier()) magnifier->shape = index;
}
