// Reads of one accessible object over the private bus, shared by the elements, their patterns and
// their text ranges; and what those need of the back end (the connection, elements from objects).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_element.h"
#include "platform/real/atspi_bus.h"
#include "platform/real/atspi_roles.h"

namespace platform::atspi {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kSelection = "org.a11y.atspi.Selection";
constexpr const char* kHypertext = "org.a11y.atspi.Hypertext";
constexpr const char* kHyperlink = "org.a11y.atspi.Hyperlink";
constexpr const char* kTableCell = "org.a11y.atspi.TableCell";

// What the elements, patterns and text ranges of one back end share: the connection (null: no
// accessibility bus) and the making of elements.
struct Backend {
    virtual ~Backend() = default;
    // A new element of this back end for an object.
    virtual ElementPtr element(const ObjectRef& ref) = 0;
    // The object of one of this back end's elements; a null reference for any other element.
    virtual ObjectRef refOf(const ElementPtr& element) const = 0;

    std::unique_ptr<Bus> bus;
};
using BackendPtr = std::shared_ptr<Backend>;

// UTF-8 to wchar_t text (one wchar_t per character, as AT-SPI2 counts offsets).
std::wstring wide(const char* utf8);

CallResult<std::uint32_t> readRole(Backend& ctx, const ObjectRef& ref);
// The states; a defunct object fails with ElementNotAvailable.
CallResult<StateSet> readStates(Backend& ctx, const ObjectRef& ref);
// A string property of the Accessible interface ("Name", "Description").
CallResult<std::wstring> readString(Backend& ctx, const ObjectRef& ref, const char* name);
// A reference out of a reply holding (so) or ((so)).
CallResult<ObjectRef> readRef(CallResult<VariantPtr> reply);
// References out of a reply holding (a(so)); null references left out.
CallResult<std::vector<ObjectRef>> readRefs(CallResult<VariantPtr> reply);
CallResult<ObjectRef> readParent(Backend& ctx, const ObjectRef& ref);
CallResult<std::int32_t> readChildCount(Backend& ctx, const ObjectRef& ref);
CallResult<ObjectRef> readChildAt(Backend& ctx, const ObjectRef& ref, std::int32_t index);
CallResult<std::int32_t> readIndexInParent(Backend& ctx, const ObjectRef& ref);
CallResult<std::vector<ObjectRef>> readChildren(Backend& ctx, const ObjectRef& ref);
// The Component interface's extents in screen coordinates.
CallResult<RectD> readExtents(Backend& ctx, const ObjectRef& ref);
// The interfaces the object implements ("org.a11y.atspi.Text", ...).
CallResult<std::vector<std::string>> readInterfaces(Backend& ctx, const ObjectRef& ref);
// The object attributes ("posinset", "setsize", ...).
CallResult<std::map<std::string, std::string>> readAttributes(Backend& ctx, const ObjectRef& ref);
// A property of another interface than Accessible, typed; Failed when the type differs.
CallResult<std::int32_t> readIntProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                         const char* name);
CallResult<double> readDoubleProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                      const char* name);

// What one object is, read once and shared by the pattern lookups of one fetch.
class ObjectFacts {
public:
    ObjectFacts(Backend& ctx, ObjectRef ref) : ctx_(ctx), ref_(std::move(ref)) {}
    CallResult<std::uint32_t> role();
    CallResult<StateSet> states();
    // Whether the object implements an interface.
    CallResult<bool> has(const char* interfaceName);

private:
    Backend& ctx_;
    ObjectRef ref_;
    std::unique_ptr<CallResult<std::uint32_t>> role_;
    std::unique_ptr<CallResult<StateSet>> states_;
    std::unique_ptr<CallResult<std::vector<std::string>>> interfaces_;
};

}  // namespace platform::atspi
