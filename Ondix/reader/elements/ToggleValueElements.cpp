/*
 * Supplies the state words and values spoken for check boxes, toggling buttons, radio buttons,
 * expanders, combo boxes and sliders. Check and radio states come from elementKind, which is fixed
 * at construction, while expanders, combo boxes and sliders query their patterns on each call. A
 * missing pattern or failed query gives an empty string rather than an error.
 */
#include "reader/elements/ToggleValueElements.h"

#include <sstream>

#include "features/common/Translated.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/ElementSupport.h"

using namespace elements;

// A check box is checked, a button that toggles pressed: neither is selected, as an item of a list is.
std::wstring OndixCheckBoxElement::GetStateText() {
    const bool button = controlType == platform::controltype::Button;
    // wxTRANSLATE only marks the literal for the message catalogue; TranslatedWide does the lookup
    // at run time, so both are needed.
    if (elementKind == kToggleOn) return TranslatedWide(button ? wxTRANSLATE("pressed") : wxTRANSLATE("checked"));
    if (elementKind == kToggleOff)
        return TranslatedWide(button ? wxTRANSLATE("not pressed") : wxTRANSLATE("not checked"));
    return std::wstring();
}

std::wstring OndixExpanderElement::GetStateText() {
    auto expand = CurrentPattern<platform::ExpandCollapsePattern>(element);
    if (!expand) return std::wstring();
    auto state = expand->currentExpandCollapseState();
    if (state.failed()) return std::wstring();
    if (state.value() == platform::ExpandCollapseState::Expanded) return TranslatedWide(wxTRANSLATE("expanded"));
    if (state.value() == platform::ExpandCollapseState::Collapsed) return TranslatedWide(wxTRANSLATE("collapsed"));
    // Other states, such as a leaf node with nothing to expand, have no word.
    return std::wstring();
}

std::wstring OndixCheckBoxElement::GetLabel(const Walker&, const Cache*) {
    return Guarded([&] { return NameOrRowText(element, GetName()); });
}

std::wstring OndixRadioButtonElement::GetStateText() {
    if (elementKind == kRadioSelected) return TranslatedWide(wxTRANSLATE("selected"));
    if (elementKind == kRadioNotSelected) return TranslatedWide(wxTRANSLATE("not selected"));
    return std::wstring();
}

std::wstring OndixComboBoxElement::GetValue() {
    return Guarded([&] {
        // The qualified call reaches the base version; an unqualified one would call this override
        // again without end.
        std::wstring text = OndixElement::GetValue();
        if (!text.empty()) return text;
        auto selection = CurrentPattern<platform::SelectionPattern>(element);
        if (!selection) return text;
        auto selected = selection->currentSelection();
        if (selected.failed()) return text;
        for (const ElementPtr& item : selected.value()) {
            if (!item) continue;
            // The selected elements come without a cache: their live name is read.
            auto name = item->currentName();
            // Skipping unnamed items before the separator is added avoids stray commas: selected
            // items named Red, nothing and Blue give "Red, Blue".
            if (name.failed() || name.value().empty()) continue;
            if (!text.empty()) text += L", ";
            text += name.value();
        }
        return text;
    });
}

std::wstring OndixComboBoxElement::GetTextAtCaret(const Walker& walker, const Cache* cacheRequest,
                                                  std::wstring* secondary, int* caretStart, int* caretEnd) {
    return EditCaretText(walker, cacheRequest, secondary, caretStart, caretEnd);
}

std::wstring OndixSliderElement::GetValue() {
    return Guarded([&] {
        auto range = CurrentPattern<platform::RangeValuePattern>(element);
        // The explicit wstring keeps all returns of the lambda the same type, which its deduced
        // return type requires.
        if (!range) return std::wstring();
        auto value = range->currentValue();
        if (value.failed()) return std::wstring();
        std::wostringstream text;
        // Default stream formatting keeps up to six significant digits and drops trailing zeros:
        // 50.0 is spoken as 50, and 33.333333 as 33.3333.
        text << value.value();
        return text.str();
    });
}
