// Controls that hold a state or a value: check boxes (and toggling buttons), radio buttons, combo
// boxes and sliders.
#pragma once

#include "reader/elements/OndixElement.h"

// State: "checked" for kind 2 (toggled on), "not checked" for kind 3; a button's "pressed" and "not
// pressed".
class OndixCheckBoxElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // The name; a nameless check column's cell is labelled by its row's text.
    std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetStateText() override;
};

// A button that shows or hides what it holds (an expander). State: "expanded" or "collapsed", as it
// is now.
class OndixExpanderElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetStateText() override;
};

// State: "selected" for kind 4, "not selected" for kind 5.
class OndixRadioButtonElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetStateText() override;
};

// Value: the current value, else the names of the selected items joined by ", ". Caret text: the
// edit family's.
class OndixComboBoxElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetValue() override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
};

// Value: the range value in general notation with six significant digits ("42.5", "1e-05").
class OndixSliderElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetValue() override;
};
