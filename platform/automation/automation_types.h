// Shared vocabulary of the accessibility layer (automation.h): the numbers the program fixes for
// properties, patterns, control types and events, geometry, property values and call results.
//
// The numbers are the ones the program was designed with; the AT-SPI2 back end translates roles,
// states and interfaces into them (see the mapping notes in automation_element.h and
// automation_patterns.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/screen/screen.h"   // Point: a screen point in pixels
#include "platform/screen/windows.h"  // WindowHandle

namespace platform {

class AutomationElement;
using ElementPtr = std::shared_ptr<AutomationElement>;

using PropertyId = std::int32_t;
using PatternId = std::int32_t;
using ControlTypeId = std::int32_t;
using EventId = std::int32_t;

// The native window of an element: the handle of the windows service (windows.h), an X11 window
// on Linux; 0 is none.
using NativeWindowHandle = WindowHandle;

namespace property {
constexpr PropertyId RuntimeId = 30000;
constexpr PropertyId BoundingRectangle = 30001;
constexpr PropertyId ProcessId = 30002;
constexpr PropertyId ControlType = 30003;
constexpr PropertyId LocalizedControlType = 30004;
constexpr PropertyId Name = 30005;
constexpr PropertyId AcceleratorKey = 30006;
constexpr PropertyId AccessKey = 30007;
constexpr PropertyId HasKeyboardFocus = 30008;
constexpr PropertyId IsKeyboardFocusable = 30009;
constexpr PropertyId IsEnabled = 30010;
constexpr PropertyId AutomationId = 30011;
constexpr PropertyId ClassName = 30012;
constexpr PropertyId HelpText = 30013;
constexpr PropertyId IsControlElement = 30016;
constexpr PropertyId IsContentElement = 30017;
constexpr PropertyId NativeWindowHandle = 30020;
constexpr PropertyId IsOffscreen = 30022;
constexpr PropertyId FrameworkId = 30024;
constexpr PropertyId IsTextPatternAvailable = 30040;
constexpr PropertyId ValueValue = 30045;
constexpr PropertyId ValueIsReadOnly = 30046;
constexpr PropertyId RangeValueValue = 30047;
constexpr PropertyId ExpandCollapseState = 30070;
constexpr PropertyId WindowIsModal = 30077;
constexpr PropertyId SelectionItemIsSelected = 30079;
constexpr PropertyId ToggleState = 30086;
constexpr PropertyId LegacyIAccessibleName = 30092;
constexpr PropertyId LegacyIAccessibleRole = 30095;
constexpr PropertyId LegacyIAccessibleState = 30096;
constexpr PropertyId IsDataValidForForm = 30103;
constexpr PropertyId ProviderDescription = 30107;
constexpr PropertyId IsTextPattern2Available = 30119;
}  // namespace property

namespace pattern {
constexpr PatternId Invoke = 10000;
constexpr PatternId Selection = 10001;
constexpr PatternId Value = 10002;
constexpr PatternId RangeValue = 10003;
constexpr PatternId ExpandCollapse = 10005;
constexpr PatternId Window = 10009;
constexpr PatternId SelectionItem = 10010;
constexpr PatternId TableItem = 10013;
constexpr PatternId Text = 10014;
constexpr PatternId Toggle = 10015;
constexpr PatternId LegacyIAccessible = 10018;
constexpr PatternId Text2 = 10024;
}  // namespace pattern

namespace controltype {
constexpr ControlTypeId Button = 50000;
constexpr ControlTypeId Calendar = 50001;
constexpr ControlTypeId CheckBox = 50002;
constexpr ControlTypeId ComboBox = 50003;
constexpr ControlTypeId Edit = 50004;
constexpr ControlTypeId Hyperlink = 50005;
constexpr ControlTypeId Image = 50006;
constexpr ControlTypeId ListItem = 50007;
constexpr ControlTypeId List = 50008;
constexpr ControlTypeId Menu = 50009;
constexpr ControlTypeId MenuBar = 50010;
constexpr ControlTypeId MenuItem = 50011;
constexpr ControlTypeId ProgressBar = 50012;
constexpr ControlTypeId RadioButton = 50013;
constexpr ControlTypeId ScrollBar = 50014;
constexpr ControlTypeId Slider = 50015;
constexpr ControlTypeId Spinner = 50016;
constexpr ControlTypeId StatusBar = 50017;
constexpr ControlTypeId Tab = 50018;
constexpr ControlTypeId TabItem = 50019;
constexpr ControlTypeId Text = 50020;
constexpr ControlTypeId ToolBar = 50021;
constexpr ControlTypeId ToolTip = 50022;
constexpr ControlTypeId Tree = 50023;
constexpr ControlTypeId TreeItem = 50024;
constexpr ControlTypeId Custom = 50025;
constexpr ControlTypeId Group = 50026;
constexpr ControlTypeId Thumb = 50027;
constexpr ControlTypeId DataGrid = 50028;
constexpr ControlTypeId DataItem = 50029;
constexpr ControlTypeId Document = 50030;
constexpr ControlTypeId SplitButton = 50031;
constexpr ControlTypeId Window = 50032;
constexpr ControlTypeId Pane = 50033;
constexpr ControlTypeId Header = 50034;
constexpr ControlTypeId HeaderItem = 50035;
constexpr ControlTypeId Table = 50036;
constexpr ControlTypeId TitleBar = 50037;
constexpr ControlTypeId Separator = 50038;
constexpr ControlTypeId SemanticZoom = 50039;
constexpr ControlTypeId AppBar = 50040;
}  // namespace controltype

namespace eventid {
constexpr EventId StructureChanged = 20002;
constexpr EventId MenuOpened = 20003;
constexpr EventId PropertyChanged = 20004;
constexpr EventId FocusChanged = 20005;
constexpr EventId MenuClosed = 20007;
constexpr EventId ElementAddedToSelection = 20010;
constexpr EventId ElementRemovedFromSelection = 20011;
constexpr EventId ElementSelected = 20012;
constexpr EventId TextSelectionChanged = 20014;
constexpr EventId TextChanged = 20015;
}  // namespace eventid

// Legacy accessibility state bits (LegacyIAccessibleState) and the role of a dialog.
namespace legacystate {
constexpr std::uint32_t Selected = 0x2;
constexpr std::uint32_t Focused = 0x4;
constexpr std::uint32_t Checked = 0x10;
constexpr std::uint32_t Expanded = 0x200;
constexpr std::uint32_t Collapsed = 0x400;
}  // namespace legacystate
constexpr std::int32_t kLegacyRoleDialog = 18;

// Object ids of the legacy accessible objects of a window.
constexpr std::int32_t kObjectIdWindow = 0;
constexpr std::int32_t kObjectIdClient = -4;
constexpr std::int32_t kObjectIdCaret = -8;
constexpr std::int32_t kChildIdSelf = 0;

enum class TreeScope : std::int32_t { Element = 1, Children = 2, Descendants = 4, Subtree = 7 };

enum class ToggleState : std::int32_t { Off = 0, On = 1, Indeterminate = 2 };

enum class ExpandCollapseState : std::int32_t {
    Collapsed = 0,
    Expanded = 1,
    PartiallyExpanded = 2,
    LeafNode = 3,
};

enum class StructureChangeType : std::int32_t {
    ChildAdded = 0,
    ChildRemoved = 1,
    ChildrenInvalidated = 2,
    ChildrenBulkAdded = 3,
    ChildrenBulkRemoved = 4,
    ChildrenReordered = 5,
};

enum class PropertyType : std::int32_t { Int = 0, Bool = 1, String = 2, Double = 3 };

// A rectangle as the accessibility layer reports it: left, top, width, height in doubles.
struct RectD {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const RectD& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// A property's value. std::monostate: the element has no value for the property (the provider
// does not support it); the typed reads of AutomationElement report that as NotSupported.
using PropertyValue =
    std::variant<std::monostate, bool, std::int32_t, double, std::wstring, RectD, std::vector<std::int32_t>>;

// Why a call failed. Every call into the layer may fail, as calls into another application do.
enum class CallError : std::int32_t {
    None = 0,
    Failed,               // any other failure
    ElementNotAvailable,  // the element is gone (its application or window ended)
    NotSupported,         // the element has no value for the property, or the call is unsupported
    InvalidArgument,      // e.g. a cached read of something the cache request did not fetch
    Timeout,              // the application did not answer in time
};

// The result of a call: a value, or the reason it failed. A successful call may still carry an
// empty value (a null element: "no such element"; an empty vector: "none"), which callers tell
// apart from a failure where the program's logic needs it.
template <class T>
class CallResult {
public:
    CallResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
    CallResult(CallError error) : error_(error == CallError::None ? CallError::Failed : error) {}  // NOLINT

    bool ok() const { return error_ == CallError::None; }
    bool failed() const { return !ok(); }
    CallError error() const { return error_; }

    // The value; a default-constructed T after a failure.
    const T& value() const& { return value_; }
    T& value() & { return value_; }
    T&& value() && { return std::move(value_); }
    T valueOr(T fallback) const { return ok() ? value_ : std::move(fallback); }

private:
    CallError error_ = CallError::None;
    T value_{};
};

// The result of a call that gives nothing back.
class CallStatus {
public:
    CallStatus() = default;
    CallStatus(CallError error) : error_(error) {}  // NOLINT: implicit on purpose
    static CallStatus success() { return CallStatus(); }
    bool ok() const { return error_ == CallError::None; }
    bool failed() const { return !ok(); }
    CallError error() const { return error_; }

private:
    CallError error_ = CallError::None;
};

}  // namespace platform
