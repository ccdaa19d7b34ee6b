/*
 * Lets the user set the look of two highlights, one for the mouse pointer and one for the text
 * caret, with the same set of controls for each. BuildGroup makes both groups, and the constructor
 * copies the resulting pointers into the page's members. A change is stored in the configuration
 * first and then passed to the running highlight through the published ScreenFeatureController.
 * Size and width changes from arrows and from typing meet in ApplySpinValue. The handlers shared
 * by both groups compare the event's source with the members to tell which highlight is meant.
 */
#include "settings/pages/OndixHighlightPage.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "settings/ColourChoice.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/AccessibleName.h"

namespace {

// Used both as the range of the spin controls and as the clamp for typed text, so the two agree.
constexpr int kMinSize = 50, kMaxSize = 200, kMinWidth = 10, kMaxWidth = 30;

wxColour WithAlpha(const wxColour& colour, int opacity) {
    // Any alpha the colour already has is dropped; the opacity alone decides it.
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), OndixHighlightPage::OpacityAlpha(opacity));
}

// The colour's name for screen readers: the caption and the colour as #RRGGBB.
void NameColourButton(wxButton* button, const wxString& group, const wxColour& colour) {
    // The button has no text, so its name has to be renewed whenever the colour changes. Red 255,
    // green 128 and blue 0 are announced as "#FF8000".
    SetAccessibleName(button, CaptionInGroup(group, _("색상")) + " " + colour.GetAsString(wxC2S_HTML_SYNTAX));
}

// Carries the controls of one group out of BuildGroup. The pointers don't own anything: the
// windows belong to their parent, the group's static box.
struct Group {
    wxButton* colour;
    wxSlider* opacity;
    wxSpinCtrl* size;
    wxSpinCtrl* width;
    wxRadioBox* shape;
};

// Builds one titled group from the values given and appends it to the page's sizer. The colour is
// used only for the button's accessible name here; its swatch is painted by LoadSettings.
Group BuildGroup(wxWindow* page, wxBoxSizer* mainSizer, const wxString& title, const wxColour& colour,
                 int opacity, int size, int width, int shape) {
    auto* groupSizer = new wxStaticBoxSizer(wxVERTICAL, page, title);
    wxWindow* box = groupSizer->GetStaticBox();
    Group g{};

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    row->Add(new wxStaticText(box, wxID_ANY, _("색상")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    g.colour = new wxButton(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, 30), wxBU_LEFT);
    row->Add(g.colour, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(20);
    row->Add(new wxStaticText(box, wxID_ANY, _("불투명도")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    // The range of 10 to 90 percent keeps the highlight from becoming invisible or fully opaque.
    // OpacityAlpha turns these ends into alpha 25 and 229.
    g.opacity = new wxSlider(box, wxID_ANY, opacity, 10, 90, wxDefaultPosition, wxDefaultSize,
                             wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    g.opacity->SetTickFreq(10);
    row->Add(g.opacity, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    groupSizer->Add(row, 0, wxEXPAND);

    row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    row->Add(new wxStaticText(box, wxID_ANY, _("크기")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    // wxTE_PROCESS_ENTER is needed for the control to send wxEVT_TEXT_ENTER, which the page
    // handles.
    g.size = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, kMinSize, kMaxSize, size);
    row->Add(g.size, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(20);
    row->Add(new wxStaticText(box, wxID_ANY, _("테두리너비")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    g.width = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, kMinWidth, kMaxWidth, width);
    row->Add(g.width, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    groupSizer->Add(row, 0, wxEXPAND);

    groupSizer->AddSpacer(10);
    row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    // The position of an entry is the stored shape and the number given to SetShape: 0 circle, 1
    // star, 2 heart, 3 rounded rectangle. New shapes belong at the end, or saved settings would
    // mean another shape.
    g.shape = NewRadioGroup(box, _("모양"), {_("원"), _("별"), _("하트"), _("둥근모서리의사각형")}, 1);
    g.shape->SetSelection(shape);
    row->Add(g.shape, 1, wxEXPAND);
    row->AddSpacer(5);
    groupSizer->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    mainSizer->Add(groupSizer, 0, wxEXPAND | wxALL, 5);

    // Both groups use the same captions, so the group title is part of each name; without it a
    // screen reader user couldn't tell the pointer's size from the caret's.
    SetAccessibleName(g.opacity, CaptionInGroup(title, _("불투명도")));
    SetAccessibleName(g.size, CaptionInGroup(title, _("크기")));
    SetAccessibleName(g.width, CaptionInGroup(title, _("테두리너비")));
    NameColourButton(g.colour, title, colour);
    return g;
}

}  // namespace

unsigned char OndixHighlightPage::OpacityAlpha(int opacity) {
    // Scales percent to the 0 to 255 range of alpha and drops the fraction: 50 gives 127.5 and so
    // 127. The opacity must be from 0 to 100, as a result above 255 would wrap around.
    return static_cast<unsigned char>(static_cast<int>(static_cast<float>(opacity) * 2.55f));
}

void PaintColourSwatch(wxButton* button, const wxColour& colour) {
    const wxSize size = button->GetSize();
    // The swatch is 10 pixels smaller than the button each way, so a 70 x 30 button gets 60 x 20.
    // The lower bound of 1 keeps the bitmap valid when the button is still tiny or has no size
    // yet.
    wxBitmap swatch(std::max(1, size.x - 10), std::max(1, size.y - 10));
    {
        // The block ends the device context before the bitmap is used, since a bitmap should not
        // be handed on while it is selected into one.
        wxMemoryDC dc(swatch);
        dc.SetBackground(wxBrush(colour));
        dc.Clear();
    }
    button->SetBitmap(swatch, wxLEFT);
}

OndixHighlightPage::OndixHighlightPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    Group pointer = BuildGroup(this, mainSizer, _("마우스포인터"), GetHighlightCursorColor(),
                               GetHighlightCursorOpacity(), GetHighlightCursorSize(), GetHighlightCursorWidth(),
                               GetHighlightCursorShape());
    mainSizer->AddSpacer(10);
    Group caret = BuildGroup(this, mainSizer, _("입력커서"), GetHighlightCaretColor(), GetHighlightCaretOpacity(),
                             GetHighlightCaretSize(), GetHighlightCaretWidth(), GetHighlightCaretShape());
    mainSizer->AddStretchSpacer();
    // The handlers recognise the source of an event by these members, so they are set before the
    // events are bound.
    pointerColourButton = pointer.colour;
    pointerOpacitySlider = pointer.opacity;
    pointerSizeSpin = pointer.size;
    pointerWidthSpin = pointer.width;
    pointerShapeRadio = pointer.shape;
    caretColourButton = caret.colour;
    caretOpacitySlider = caret.opacity;
    caretSizeSpin = caret.size;
    caretWidthSpin = caret.width;
    caretShapeRadio = caret.shape;
    FinishLayout(mainSizer);

    pointerColourButton->Bind(wxEVT_BUTTON, &OndixHighlightPage::OnPointerColourButton, this);
    caretColourButton->Bind(wxEVT_BUTTON, &OndixHighlightPage::OnCaretColourButton, this);
    // Every scroll event of the sliders, so that the highlight follows the thumb while it is dragged.
    // Bound on the sliders: the scrolled page would take their scroll events as its own.
    for (wxSlider* slider : {pointerOpacitySlider, caretOpacitySlider}) {
        slider->Bind(wxEVT_SCROLL_TOP, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_BOTTOM, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_LINEUP, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_LINEDOWN, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_PAGEUP, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_PAGEDOWN, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_THUMBTRACK, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_THUMBRELEASE, &OndixHighlightPage::OnHighlightOpacityScroll, this);
        slider->Bind(wxEVT_SCROLL_CHANGED, &OndixHighlightPage::OnHighlightOpacityScroll, this);
    }
    // Bound on the page, because these events propagate up from the four spin controls. Arrow
    // clicks arrive as spin events and typing as text events, so the value follows both.
    Bind(wxEVT_SPIN, &OndixHighlightPage::OnHighlightSpin, this);
    Bind(wxEVT_SPINCTRL, &OndixHighlightPage::OnHighlightSpin, this);
    Bind(wxEVT_TEXT, &OndixHighlightPage::OnHighlightSpinText, this);
    Bind(wxEVT_TEXT_ENTER, &OndixHighlightPage::OnHighlightSpinText, this);
    Bind(wxEVT_RADIOBOX, &OndixHighlightPage::OnHighlightShape, this);
}

// Also called after a new colour is chosen, to renew the swatch and its accessible name together.
// It reads the remaining values again from the configuration as well.
void OndixHighlightPage::LoadSettings() {
    const wxColour pointerColour = GetHighlightCursorColor();
    PaintColourSwatch(pointerColourButton, pointerColour);
    NameColourButton(pointerColourButton, _("마우스포인터"), pointerColour);
    pointerOpacitySlider->SetValue(GetHighlightCursorOpacity());
    pointerSizeSpin->SetValue(GetHighlightCursorSize());
    pointerWidthSpin->SetValue(GetHighlightCursorWidth());
    pointerShapeRadio->SetSelection(GetHighlightCursorShape());

    const wxColour caretColour = GetHighlightCaretColor();
    PaintColourSwatch(caretColourButton, caretColour);
    NameColourButton(caretColourButton, _("입력커서"), caretColour);
    caretOpacitySlider->SetValue(GetHighlightCaretOpacity());
    caretSizeSpin->SetValue(GetHighlightCaretSize());
    caretWidthSpin->SetValue(GetHighlightCaretWidth());
    caretShapeRadio->SetSelection(GetHighlightCaretShape());
    RelayoutPage();
}

void OndixHighlightPage::OnPointerColourButton(wxCommandEvent&) {
    const std::optional<wxColour> chosen = ChooseColour(this, GetHighlightCursorColor());
    // No colour returned means nothing is stored or repainted.
    if (!chosen) return;
    SetHighlightCursorColor(*chosen);
    // The colour is stored even when no controller is published. A running highlight gets it
    // together with the slider's opacity, because its colour carries both in one value.
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->SetPointerHighlightColour(WithAlpha(*chosen, pointerOpacitySlider->GetValue()));
    LoadSettings();
}

void OndixHighlightPage::OnCaretColourButton(wxCommandEvent&) {
    const std::optional<wxColour> chosen = ChooseColour(this, GetHighlightCaretColor());
    if (!chosen) return;
    SetHighlightCaretColor(*chosen);
    // The same path as for the pointer, but with the caret's slider and the caret's highlight.
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->SetCaretHighlightColour(WithAlpha(*chosen, caretOpacitySlider->GetValue()));
    LoadSettings();
}

void OndixHighlightPage::OnHighlightOpacityScroll(wxScrollEvent& event) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    // Without a published controller the slider's movement is neither stored nor shown; the spin
    // and shape handlers follow the same rule.
    if (!controller) return;
    if (event.GetEventObject() == pointerOpacitySlider) {
        const int value = pointerOpacitySlider->GetValue();
        SetHighlightCursorOpacity(value);
        // The slider supplies just the opacity, so the colour is read back from the configuration
        // and the two are joined again.
        controller->SetPointerHighlightColour(WithAlpha(GetHighlightCursorColor(), value));
    } else if (event.GetEventObject() == caretOpacitySlider) {
        const int value = caretOpacitySlider->GetValue();
        SetHighlightCaretOpacity(value);
        controller->SetCaretHighlightColour(WithAlpha(GetHighlightCaretColor(), value));
    }
}

// Stores the value for the control it came from and passes it to the matching highlight. The
// result is false only for a source that is none of the four spin controls; it is true without a
// controller too, although nothing is stored then.
bool OndixHighlightPage::ApplySpinValue(wxObject* source, int value) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return true;
    // Either highlight may be absent on its own. Its pointer is then null and the value is only
    // stored.
    OndixPointer* pointer = controller->pointerHighlight.load();
    OndixPointer* caret = controller->caretHighlight.load();
    if (source == pointerSizeSpin) {
        SetHighlightCursorSize(value);
        if (pointer) pointer->SetShapeSize(value);
    } else if (source == pointerWidthSpin) {
        SetHighlightCursorWidth(value);
        if (pointer) pointer->SetLineWidth(value);
    } else if (source == caretSizeSpin) {
        SetHighlightCaretSize(value);
        if (caret) caret->SetShapeSize(value);
    } else if (source == caretWidthSpin) {
        SetHighlightCaretWidth(value);
        if (caret) caret->SetLineWidth(value);
    } else {
        return false;
    }
    return true;
}

void OndixHighlightPage::OnHighlightSpin(wxSpinEvent& event) {
    auto* spin = wxDynamicCast(event.GetEventObject(), wxSpinCtrl);
    // The control's own value is already within its range, so no clamping is needed here.
    if (spin) ApplySpinValue(spin, spin->GetValue());
}

// Typed text: what the field shows is read (the spin control's own value follows only when it is
// committed) and clamped to the control's range.
void OndixHighlightPage::OnHighlightSpinText(wxCommandEvent& event) {
    auto* spin = wxDynamicCast(event.GetEventObject(), wxSpinCtrl);
    // Text events from other kinds of control also reach the page and end here.
    if (!spin) return;
    long typed = 0;
    // Blanks around the number are ignored, so " 120 " counts as 120. Empty or unreadable text
    // such as "12a" falls back to the control's present value.
    if (!event.GetString().Trim().Trim(false).ToLong(&typed)) typed = spin->GetValue();
    const bool isSize = spin == pointerSizeSpin || spin == caretSizeSpin;
    const long low = isSize ? kMinSize : kMinWidth, high = isSize ? kMaxSize : kMaxWidth;
    // Typing 120 into a size field sends "1" first, which is applied as 50, then "12", also 50,
    // and at last 120. A size of 300 is applied as 200 and a width of 5 as 10. The text in the
    // field itself isn't changed here.
    ApplySpinValue(spin, static_cast<int>(std::clamp(typed, low, high)));
}

void OndixHighlightPage::OnHighlightShape(wxCommandEvent& event) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    auto* radio = wxDynamicCast(event.GetEventObject(), wxRadioBox);
    if (!radio) return;
    const int index = radio->GetSelection();
    // An event that no longer matches the group's present selection is dropped, so an outdated
    // index isn't stored.
    if (index != event.GetInt()) return;
    if (radio == pointerShapeRadio) {
        SetHighlightCursorShape(index);
        // The shape is already stored at this point, so a missing highlight loses nothing.
        if (OndixPointer* pointer = controller->pointerHighlight.load()) pointer->SetShape(index);
    } else if (radio == caretShapeRadio) {
        SetHighlightCaretShape(index);
        if (OndixPointer* caret = controller->caretHighlight.load()) caret->SetShape(index);
    }
}
