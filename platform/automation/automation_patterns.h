// The patterns an element may offer: what a control can tell beyond its properties (its value, its
// toggle or expand state, its selection, its text). Elements hand them out through
// AutomationElement::getCurrentPatternAs<P>() / getCachedPatternAs<P>(); every method asks the
// application now and may fail.
//
// AT-SPI2 mapping (the real back end):
//  - Invoke: an Action interface with a "click", "press" or "activate" action;
//  - Value: the Text interface's whole text for editable text (read-only unless the editable
//    state is set), or the Value interface's text form;
//  - RangeValue: the Value interface (current value);
//  - Toggle: the checked / pressed state of check boxes and toggle buttons (indeterminate state
//    -> Indeterminate);
//  - ExpandCollapse: the expandable and expanded states (expandable without children -> LeafNode);
//  - Selection: the Selection interface (atspi_selection_get_selected_child);
//  - SelectionItem: the selected state, the container being the nearest ancestor with a Selection
//    interface;
//  - Window: frames and dialogs (modal state);
//  - TableItem: the TableCell interface's column and row header cells;
//  - LegacyIAccessible: role and state bits rebuilt from the AT-SPI2 role and states (selected
//    0x2, focused 0x4, checked 0x10, expanded 0x200, collapsed 0x400; dialog role 18);
//  - Text / Text2: the Text interface (see text_range.h); the caret is the caret offset, active
//    while the element has the focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_types.h"
#include "platform/automation/text_range.h"

namespace platform {

class AutomationPattern {
public:
    virtual ~AutomationPattern() = default;
    virtual PatternId patternId() const = 0;
};

// Offered by controls that do one thing when activated; the program only asks whether it is there.
class InvokePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Invoke;
    PatternId patternId() const override { return kId; }
};

class ValuePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Value;
    PatternId patternId() const override { return kId; }
    virtual CallResult<std::wstring> currentValue() = 0;
    virtual CallResult<bool> currentIsReadOnly() = 0;
};

class RangeValuePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::RangeValue;
    PatternId patternId() const override { return kId; }
    virtual CallResult<double> currentValue() = 0;
};

class TogglePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Toggle;
    PatternId patternId() const override { return kId; }
    virtual CallResult<ToggleState> currentToggleState() = 0;
};

class ExpandCollapsePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::ExpandCollapse;
    PatternId patternId() const override { return kId; }
    virtual CallResult<ExpandCollapseState> currentExpandCollapseState() = 0;
};

class SelectionPattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Selection;
    PatternId patternId() const override { return kId; }
    // The selected elements, fetched without cache.
    virtual CallResult<std::vector<ElementPtr>> currentSelection() = 0;
};

class SelectionItemPattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::SelectionItem;
    PatternId patternId() const override { return kId; }
    virtual CallResult<bool> currentIsSelected() = 0;
    // The element that holds the selection, fetched without cache; null when there is none.
    virtual CallResult<ElementPtr> currentSelectionContainer() = 0;
};

class WindowPattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Window;
    PatternId patternId() const override { return kId; }
    virtual CallResult<bool> currentIsModal() = 0;
};

class TableItemPattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::TableItem;
    PatternId patternId() const override { return kId; }
    // Header cells, fetched without cache, in order.
    virtual CallResult<std::vector<ElementPtr>> currentColumnHeaderItems() = 0;
    virtual CallResult<std::vector<ElementPtr>> currentRowHeaderItems() = 0;
};

class LegacyAccessiblePattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::LegacyIAccessible;
    PatternId patternId() const override { return kId; }
    virtual CallResult<std::int32_t> currentRole() = 0;
    virtual CallResult<std::uint32_t> currentState() = 0;  // legacystate bits
};

enum class SupportedTextSelection : std::int32_t { None = 0, Single = 1, Multiple = 2 };

class TextPattern : public AutomationPattern {
public:
    static constexpr PatternId kId = pattern::Text;
    PatternId patternId() const override { return kId; }

    // The whole text. Success with null: the element has no text to give now.
    virtual CallResult<TextRangePtr> documentRange() = 0;
    virtual CallResult<SupportedTextSelection> supportedTextSelection() = 0;
    // The selected ranges; with no selection, one degenerate range at the caret.
    virtual CallResult<std::vector<TextRangePtr>> getSelection() = 0;
    // The ranges visible on the screen (one range, or one per visible line, as the control gives).
    virtual CallResult<std::vector<TextRangePtr>> getVisibleRanges() = 0;
    // A degenerate range at the character nearest to the screen point.
    virtual CallResult<TextRangePtr> rangeFromPoint(Point point) = 0;
    // The range of a child element's text inside this text; InvalidArgument for an element that
    // does not lie in it.
    virtual CallResult<TextRangePtr> rangeFromChild(const ElementPtr& child) = 0;
};

class TextPattern2 : public TextPattern {
public:
    static constexpr PatternId kId = pattern::Text2;
    PatternId patternId() const override { return kId; }

    struct CaretRange {
        bool isActive = false;   // the caret is shown (the element has the focus)
        TextRangePtr range;      // degenerate range at the caret
    };
    virtual CallResult<CaretRange> getCaretRange() = 0;
};

}  // namespace platform
