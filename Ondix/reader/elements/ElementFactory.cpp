/*
 * Decides what kind of control an element is and builds the object that reads it. ClassifyElement
 * turns control type, pattern states and legacy state bits into a kind number; the caller passes
 * that number to CreateElement, which picks a class from control type, class name and supported
 * patterns. The two decisions are separate: the kind is handed on to the new object and affects
 * the choice of class only for buttons. Both entry points catch exceptions, so callers see kind 0
 * or a null pointer instead. No state is kept between calls.
 */
#include "reader/elements/ElementFactory.h"

#include <memory>

#include "features/common/TextCompare.h"
#include "reader/elements/ContentElements.h"
#include "reader/elements/EditElements.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/ItemElements.h"
#include "reader/elements/TextPaneElements.h"
#include "reader/elements/ToggleValueElements.h"

using namespace elements;
namespace controltype = platform::controltype;
namespace legacystate = platform::legacystate;

namespace {

const wchar_t kRichEditClass[] = L"RICHEDIT50W";

// The current legacy state bits; nullopt when they cannot be read.
std::optional<std::uint32_t> LegacyState(const ElementPtr& element) {
    // The property is a signed integer used as a bit set; the cast makes the mask tests work on
    // unsigned bits.
    auto read = element->getCurrent<std::int32_t>(platform::property::LegacyIAccessibleState);
    if (read.failed()) return std::nullopt;
    return static_cast<std::uint32_t>(read.value());
}

// Only On gives kToggleOn; an indeterminate or unreadable state counts as off. withoutPattern is
// the answer for an element that cannot toggle: kKindButton for a button, kToggleOff for a check
// box.
std::int32_t ToggleKind(const ElementPtr& element, std::int32_t withoutPattern) {
    auto toggle = CurrentPattern<platform::TogglePattern>(element);
    if (!toggle) return withoutPattern;
    auto state = toggle->currentToggleState();
    return state.ok() && state.value() == platform::ToggleState::On ? kToggleOn : kToggleOff;
}

std::int32_t Classify(const ElementPtr& element, platform::ControlTypeId controlType) {
    switch (controlType) {
    case controltype::Button: return ToggleKind(element, kKindButton);
    case controltype::CheckBox: return ToggleKind(element, kToggleOff);
    case controltype::ComboBox: return kComboBox;
    case controltype::Edit: return kEdit;
    case controltype::Hyperlink: return kHyperlink;
    case controltype::ListItem: {
        // The order of the tests sets the priority: an item both selected and expanded is
        // kListItemSelected. Unreadable bits and bits with none of the three set both fall through
        // to the selection pattern.
        if (std::optional<std::uint32_t> state = LegacyState(element)) {
            if (*state & legacystate::Selected) return kListItemSelected;
            if (*state & legacystate::Expanded) return kListItemExpanded;
            if (*state & legacystate::Collapsed) return kListItemCollapsed;
        }
        return CurrentPattern<platform::SelectionItemPattern>(element) ? kListItemSelectable : kListItem;
    }
    case controltype::MenuItem: {
        // Here the pattern comes before the bits, so an open submenu that is also selected is
        // kMenuItemExpanded, the reverse of the list item's priority. Other expand states, such as
        // a leaf, go on to the bits.
        if (auto expand = CurrentPattern<platform::ExpandCollapsePattern>(element)) {
            auto state = expand->currentExpandCollapseState();
            if (state.ok() && state.value() == platform::ExpandCollapseState::Expanded) return kMenuItemExpanded;
            if (state.ok() && state.value() == platform::ExpandCollapseState::Collapsed) return kMenuItemCollapsed;
        }
        std::optional<std::uint32_t> state = LegacyState(element);
        if (!state) return kMenuItem;
        if (*state & legacystate::Selected) return kMenuItemSelected;
        if (*state & legacystate::Checked) return kMenuItemChecked;
        return kMenuItem;
    }
    case controltype::RadioButton: {
        auto item = CurrentPattern<platform::SelectionItemPattern>(element);
        // A missing pattern or a failed read counts as not selected.
        return item && ReadsTrue(item->currentIsSelected()) ? kRadioSelected : kRadioNotSelected;
    }
    case controltype::Slider: return kSlider;
    case controltype::Spinner: return kSpinner;
    case controltype::TabItem: return kTabItem;
    case controltype::TreeItem: {
        std::optional<std::uint32_t> state = LegacyState(element);
        // Unlike list and menu items, a tree item with unreadable bits gets no kind, while
        // readable bits with neither flag set give kTreeItem.
        if (!state) return kKindNone;
        if (*state & legacystate::Expanded) return kTreeItemExpanded;
        if (*state & legacystate::Collapsed) return kTreeItemCollapsed;
        return kTreeItem;
    }
    case controltype::DataItem: return kDataItem;
    case controltype::Document: {
        auto value = CurrentPattern<platform::ValuePattern>(element);
        if (!value) return kEditableDocument;
        auto readOnly = value->currentIsReadOnly();
        // A read-only flag that cannot be read leaves the document editable, as no pattern does.
        return readOnly.ok() && readOnly.value() ? kKindNone : kEditableDocument;
    }
    case controltype::Pane: return kPane;
    default: {
        // A rich edit window may report a control type not listed above; its class name still
        // makes it an edit.
        std::optional<std::wstring> className = CachedClassName(element);
        return className && EqualsIgnoringCase(*className, kRichEditClass) ? kEdit : kKindNone;
    }
    }
}

// A button that expands and collapses (an expander), as it reads now.
bool OpensAndCloses(const ElementPtr& element) {
    // Leaf and partly expanded states answer false, so a button in one of them is built as a check
    // box or a plain element.
    auto expand = CurrentPattern<platform::ExpandCollapsePattern>(element);
    if (!expand) return false;
    auto state = expand->currentExpandCollapseState();
    return state.ok() && (state.value() == platform::ExpandCollapseState::Expanded ||
                          state.value() == platform::ExpandCollapseState::Collapsed);
}

// The class name matches `name` (ignoring case); no class name matches nothing.
bool ClassIs(const std::optional<std::wstring>& className, const wchar_t* name) {
    return className && EqualsIgnoringCase(*className, name);
}

// T must derive from OndixElement and take these three arguments; the result is held by base
// pointer so that Build can handle all classes alike.
template <class T>
std::unique_ptr<OndixElement> Make(const ElementPtr& element, platform::ControlTypeId type, std::int32_t kind) {
    return std::make_unique<T>(element, type, kind);
}

// The plain element of any other type, and the classes with their flags.
std::unique_ptr<OndixElement> Build(const ElementPtr& element, platform::ControlTypeId type, std::int32_t kind,
                                    const platform::TreeWalkerPtr& walker,
                                    const platform::CacheRequest* cacheRequest) {
    const std::optional<std::wstring> className = CachedClassName(element);
    std::unique_ptr<OndixElement> made;
    bool noPrecedingLabel = true;
    switch (type) {
    case controltype::Button:
        // Tested before the toggle kinds, so a button that both toggles and expands becomes an
        // expander, though it keeps its toggle kind.
        if (OpensAndCloses(element)) return Make<OndixExpanderElement>(element, type, kind);
        if (kind == kToggleOn || kind == kToggleOff) return Make<OndixCheckBoxElement>(element, type, kind);
        return Make<OndixElement>(element, type, kind);
    case controltype::CheckBox: return Make<OndixCheckBoxElement>(element, type, kind);
    case controltype::ComboBox: return Make<OndixComboBoxElement>(element, type, kind);
    case controltype::Edit:
        // The class name picks the reader: native edits and rich edits get the window-message
        // classes, WPF views their own, and other names the general text-pattern edit. UIProperty
        // gets the plain element, which therefore keeps the base's label setting.
        if (ClassIs(className, L"Edit")) return Make<OndixNativeEditElement>(element, type, kind);
        if (ClassIs(className, kRichEditClass)) return Make<OndixNativeRichEditElement>(element, type, kind);
        if (ClassIs(className, L"UIRenameTextElement")) return Make<OndixNativeEditElement>(element, type, kind);
        if (ClassIs(className, L"WpfTextView")) return Make<OndixWpfTextViewElement>(element, type, kind);
        if (ClassIs(className, L"UIProperty")) return Make<OndixElement>(element, type, kind);
        return Make<OndixEditElement>(element, type, kind);
    case controltype::Hyperlink: made = Make<OndixHyperlinkElement>(element, type, kind); break;
    case controltype::Image:
        made = Make<OndixImageElement>(element, type, kind);
        made->recogniseImage = true;
        break;
    case controltype::ListItem: made = Make<OndixListItemElement>(element, type, kind); break;
    case controltype::List:
        // A list with a selection pattern is read by the plain element, except for this one class
        // name, which gets OndixListElement even with the pattern.
        if (CurrentPattern<platform::SelectionPattern>(element) && !ClassIs(className, L"EVA_VH_ListControl_Dblclk"))
            return Make<OndixElement>(element, type, kind);
        made = Make<OndixListElement>(element, type, kind);
        break;
    case controltype::MenuItem: made = Make<OndixMenuItemElement>(element, type, kind); break;
    case controltype::RadioButton: made = Make<OndixRadioButtonElement>(element, type, kind); break;
    case controltype::Slider: return Make<OndixSliderElement>(element, type, kind);
    case controltype::Tab:
        // A failed class-name read ("no class name") is told apart from an empty one here.
        if (CurrentPattern<platform::SelectionPattern>(element) && !(className && className->empty()))
            return Make<OndixElement>(element, type, kind);
        made = Make<OndixTabElement>(element, type, kind);
        break;
    case controltype::TabItem: made = Make<OndixTabItemElement>(element, type, kind); break;
    case controltype::Text:
        if (ClassIs(className, L"TermControl")) {
            // Returning here skips the clearing of readPrecedingLabel below, but the edit
            // constructor has already done it.
            made = Make<OndixMovingTextElement>(element, type, kind);
            made->readHelpText = false;
            return made;
        }
        made = Make<OndixTextElement>(element, type, kind);
        break;
    case controltype::TreeItem: made = Make<OndixTreeItemElement>(element, type, kind); break;
    case controltype::Group:
        made = Make<OndixGroupElement>(element, type, kind);
        made->recogniseImage = false;
        break;
    case controltype::DataItem:
        made = Make<OndixDataItemElement>(element, type, kind);
        made->readHelpText = false;
        // Looked up once, when the element is built. A null walker or a failed lookup counts as no
        // child.
        made->hasChild = FirstChildOf(walker, element, cacheRequest) != nullptr;
        break;
    case controltype::Document:
        if (ClassIs(className, L"Edit")) return Make<OndixNativeEditElement>(element, type, kind);
        made = Make<OndixDocumentElement>(element, type, kind);
        break;
    case controltype::Window: made = Make<OndixWindowElement>(element, type, kind); break;
    case controltype::Pane:
        if (ClassIs(className, L"Windows.UI.Input.InputSite.WindowClass") ||
            ClassIs(className, L"DRAG_BAR_WINDOW_CLASS") || ClassIs(className, L"Xaml_WindowedPopupClass") ||
            ClassIs(className, L"EXCEL6")) {
            made = Make<OndixLookupPaneElement>(element, type, kind);
        } else if (ClassIs(className, kRichEditClass)) {
            // Such a pane was classified as kPane, yet it is read as a rich edit: the kind passed
            // in does not affect this choice.
            return Make<OndixNativeRichEditElement>(element, type, kind);
        } else {
            made = Make<OndixPaneElement>(element, type, kind);
        }
        break;
    default:
        // Types not listed keep the preceding label as the base class set it.
        noPrecedingLabel = false;
        made = Make<OndixElement>(element, type, kind);
        break;
    }
    if (noPrecedingLabel) made->readPrecedingLabel = false;
    return made;
}

}  // namespace

std::int32_t ClassifyElement(const platform::ElementPtr& element, platform::ControlTypeId controlType) {
    if (!element) return kKindNone;
    try {
        return Classify(element, controlType);
    } catch (...) {
        return kKindNone;
    }
}

OndixElement* CreateElement(const platform::ElementPtr& element, platform::ControlTypeId controlType,
                            std::int32_t elementKind, const platform::TreeWalkerPtr& walker,
                            const platform::CacheRequest* cacheRequest) {
    if (!element) return nullptr;
    try {
        // Until release the unique_ptr owns the element, so an exception from a later step, such
        // as the child lookup, frees it. After release the caller owns it.
        return Build(element, controlType, elementKind, walker, cacheRequest).release();
    } catch (...) {
        return nullptr;
    }
}
