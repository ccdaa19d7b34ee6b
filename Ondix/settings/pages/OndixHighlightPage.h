// The highlight page: colour, opacity, size, outline width and shape of the pointer highlight and
// of the caret highlight. Each change is stored at once and applied to the live highlight window.
#pragma once

#include "settings/OndixSettingsPage.h"

class wxBitmapButton;
class wxButton;
class wxColour;
class wxCommandEvent;
class wxRadioBox;
class wxScrollEvent;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;

class OndixHighlightPage : public OndixSettingsPage {
public:
    explicit OndixHighlightPage(wxWindow* parent);

    void LoadSettings() override;

    // The alpha a stored opacity (percent) gives the live highlight's colour.
    static unsigned char OpacityAlpha(int opacity);

    wxButton* pointerColourButton = nullptr;
    wxSlider* pointerOpacitySlider = nullptr;
    wxSpinCtrl* pointerSizeSpin = nullptr;
    wxSpinCtrl* pointerWidthSpin = nullptr;
    wxRadioBox* pointerShapeRadio = nullptr;
    wxButton* caretColourButton = nullptr;
    wxSlider* caretOpacitySlider = nullptr;
    wxSpinCtrl* caretSizeSpin = nullptr;
    wxSpinCtrl* caretWidthSpin = nullptr;
    wxRadioBox* caretShapeRadio = nullptr;

private:
    void OnPointerColourButton(wxCommandEvent& event);
    void OnCaretColourButton(wxCommandEvent& event);
    void OnHighlightOpacityScroll(wxScrollEvent& event);
    void OnHighlightSpin(wxSpinEvent& event);
    void OnHighlightSpinText(wxCommandEvent& event);
    void OnHighlightShape(wxCommandEvent& event);
    // Stores the value of a size or width spin control and applies it; false when `source` is none.
    bool ApplySpinValue(wxObject* source, int value);
};

// Paints `button`'s swatch: `colour` over the button's size less 10 pixels each way, at its left.
void PaintColourSwatch(wxButton* button, const wxColour& colour);
