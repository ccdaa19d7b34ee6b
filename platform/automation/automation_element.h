// One element of the desktop's accessibility tree: a window, a control, a piece of a document.
//
// Elements are shared (ElementPtr, a std::shared_ptr): cheap to copy, usable from any thread, alive
// as long as someone holds them. An element whose application or window went away stays a valid
// object; its calls then fail with CallError::ElementNotAvailable.
//
// Property reads come in two forms (see automation_cache.h): current reads ask the application
// now; cached reads answer from the snapshot taken when the element was fetched with a cache
// request. Patterns come the same two ways; a cached pattern is the pattern found at fetch time,
// and its methods still ask the application.
//
// AT-SPI2 mapping (the real back end):
//  - element: an AtspiAccessible; RuntimeId: derived from its bus name and object path, so that two
//    fetches of one object compare equal;
//  - ControlType from the role: push button -> Button, check box / toggle button -> CheckBox /
//    Button with a Toggle pattern, combo box -> ComboBox, entry / password text -> Edit, link ->
//    Hyperlink, image / icon -> Image, list item -> ListItem, list / list box -> List, menu ->
//    Menu, menu bar -> MenuBar, menu item / check menu item / radio menu item -> MenuItem, radio
//    button -> RadioButton, slider -> Slider, spin button -> Spinner, page tab list -> Tab, page
//    tab -> TabItem, label / static / caption -> Text, tree / tree table -> Tree, tree item (or a
//    table cell of a tree with a level) -> TreeItem, panel / filler / section -> Group, table ->
//    DataGrid, table cell -> DataItem, document web / text / frame -> Document, frame / dialog /
//    window -> Window, scroll pane / viewport -> Pane, table column header -> HeaderItem;
//  - LocalizedControlType: atspi_accessible_get_localized_role_name; Name: the accessible name;
//    HelpText: the description; AccessKey: the mnemonic of the Action interface's key binding;
//  - states: focused -> HasKeyboardFocus, focusable -> IsKeyboardFocusable, enabled + sensitive ->
//    IsEnabled, showing + visible (negated) -> IsOffscreen, modal -> WindowIsModal;
//  - BoundingRectangle: the Component interface's extents in screen coordinates;
//  - NativeWindowHandle: the X11 window of a top-level element, matched by process id and
//    geometry (AT-SPI2 does not report it); ClassName: the X11 WM_CLASS of that window for the
//    top-level element. An element without a window of its own reads ClassName "" and
//    NativeWindowHandle 0 (successful reads, as on the platform the program was written for); a
//    read fails only when the element is gone or the call fails. ProcessId: the application's
//    process id;
//  - IsControlElement / IsContentElement: true except for elements AT-SPI2 marks as
//    redundant (filler without name), so the control and content views skip them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_cache.h"
#include "platform/automation/automation_types.h"

namespace platform {

class AutomationPattern;
using PatternPtr = std::shared_ptr<AutomationPattern>;

class AutomationElement {
public:
    virtual ~AutomationElement() = default;

    // Generic property reads. Success with std::monostate: the element has no value for it.
    virtual CallResult<PropertyValue> getCurrentPropertyValue(PropertyId id) = 0;
    virtual CallResult<PropertyValue> getCachedPropertyValue(PropertyId id) = 0;

    // Patterns. Success with a null pointer: the element does not offer the pattern. The cached
    // form fails when the pattern was not named by the cache request the element was fetched with.
    virtual CallResult<PatternPtr> getCurrentPattern(PatternId id) = 0;
    virtual CallResult<PatternPtr> getCachedPattern(PatternId id) = 0;

    // The identity of the element inside the desktop tree (see Automation::compareElements).
    virtual CallResult<std::vector<std::int32_t>> runtimeId() = 0;

    // A new handle on the same element carrying the values `request` names, taken now.
    virtual CallResult<ElementPtr> buildUpdatedCache(const CacheRequest& request) = 0;

    // The raw tree, uncached; success with null: there is no such element. TreeWalker builds the
    // other views and the cached forms on these.
    virtual CallResult<ElementPtr> rawParent() = 0;
    virtual CallResult<ElementPtr> rawFirstChild() = 0;
    virtual CallResult<ElementPtr> rawLastChild() = 0;
    virtual CallResult<ElementPtr> rawNextSibling() = 0;
    virtual CallResult<ElementPtr> rawPreviousSibling() = 0;

    // Typed reads. They fail with NotSupported when the element has no value of that type.
    template <class T>
    CallResult<T> getCurrent(PropertyId id) {
        return typed<T>(getCurrentPropertyValue(id));
    }
    template <class T>
    CallResult<T> getCached(PropertyId id) {
        return typed<T>(getCachedPropertyValue(id));
    }

    // The reads the program makes most.
    CallResult<std::wstring> currentName() { return getCurrent<std::wstring>(property::Name); }
    CallResult<std::wstring> cachedName() { return getCached<std::wstring>(property::Name); }
    CallResult<ControlTypeId> currentControlType() { return getCurrent<std::int32_t>(property::ControlType); }
    CallResult<ControlTypeId> cachedControlType() { return getCached<std::int32_t>(property::ControlType); }
    CallResult<std::wstring> cachedClassName() { return getCached<std::wstring>(property::ClassName); }
    CallResult<std::wstring> cachedLocalizedControlType() {
        return getCached<std::wstring>(property::LocalizedControlType);
    }
    CallResult<NativeWindowHandle> currentNativeWindowHandle() {
        return windowHandle(getCurrentPropertyValue(property::NativeWindowHandle));
    }
    CallResult<NativeWindowHandle> cachedNativeWindowHandle() {
        return windowHandle(getCachedPropertyValue(property::NativeWindowHandle));
    }
    CallResult<RectD> currentBoundingRectangle() { return getCurrent<RectD>(property::BoundingRectangle); }
    CallResult<bool> currentHasKeyboardFocus() { return getCurrent<bool>(property::HasKeyboardFocus); }
    CallResult<bool> currentIsKeyboardFocusable() { return getCurrent<bool>(property::IsKeyboardFocusable); }
    CallResult<bool> currentIsEnabled() { return getCurrent<bool>(property::IsEnabled); }
    CallResult<bool> cachedIsControlElement() { return getCached<bool>(property::IsControlElement); }
    CallResult<bool> cachedIsContentElement() { return getCached<bool>(property::IsContentElement); }

    // A pattern as its own type (P::kId names it). Success with null when the element has none.
    template <class P>
    CallResult<std::shared_ptr<P>> getCurrentPatternAs() {
        return patternAs<P>(getCurrentPattern(P::kId));
    }
    template <class P>
    CallResult<std::shared_ptr<P>> getCachedPatternAs() {
        return patternAs<P>(getCachedPattern(P::kId));
    }

private:
    template <class T>
    static CallResult<T> typed(CallResult<PropertyValue> read) {
        if (read.failed()) return read.error();
        if (const T* v = std::get_if<T>(&read.value())) return *v;
        return CallError::NotSupported;
    }
    static CallResult<NativeWindowHandle> windowHandle(CallResult<PropertyValue> read) {
        if (read.failed()) return read.error();
        if (const auto* v = std::get_if<std::int32_t>(&read.value()))
            return static_cast<NativeWindowHandle>(static_cast<std::uint32_t>(*v));
        return CallError::NotSupported;
    }
    template <class P>
    static CallResult<std::shared_ptr<P>> patternAs(CallResult<PatternPtr> read) {
        if (read.failed()) return read.error();
        return std::dynamic_pointer_cast<P>(read.value());
    }
};

}  // namespace platform
