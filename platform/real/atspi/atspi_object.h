// Reads of one accessible object over the private bus, shared by the elements, their patterns and
// their text ranges; and what those need of the back end (the connection, elements from objects).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/automation_element.h"
#include "platform/real/atspi/atspi_bus.h"
#include "platform/real/atspi/atspi_roles.h"
#include "platform/real/atspi/atspi_told_states.h"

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

    // The process that owns a bus name. Unique names (":1.42") are never given out twice on a bus,
    // so their answer is kept for good; well-known names are asked each time.
    CallResult<std::int32_t> processIdOf(const std::string& busName);

    // Whether an application (a bus name) counts text offsets in UTF-16 code units (Qt) rather than
    // in characters; read once per application from its toolkit's name.
    CallResult<bool> countsUtf16(const std::string& busName);
    // Whether an application makes a new object for a row of a tree or table each time one is asked
    // for (Qt): one row comes under many paths, and is told by its table and its place there.
    CallResult<bool> makesRowsPerRequest(const std::string& busName);
    // Whether an application's texts answer GetStringAtOffset (else: GetTextAtOffset).
    CallResult<bool> answersStringAtOffset(const std::string& busName);
    // What an application's toolkit does differently in its text and coordinates (atspi::textQuirksOf).
    TextQuirks textQuirks(const std::string& busName);
    // An application's states and names as its toolkit means them (atspi::statesAsMeant, nameAsMeant);
    // the toolkit's failure when it cannot be known (Timeout): what the application gave is not read.
    CallResult<StateSet> statesAsMeant(const std::string& busName, CallResult<StateSet> states);
    CallResult<std::wstring> nameAsMeant(const std::string& busName, CallResult<std::wstring> name);
    // Whether an application's names and descriptions may be rich text (Qt).
    CallResult<bool> namesMayBeRichText(const std::string& busName);
    // Whether an application names its combo boxes by their choice (Qt).
    CallResult<bool> comboBoxNameIsItsChoice(const std::string& busName);
    // Whether an application tells its text fields' focus as their losses (atspi::tellsInnerTextFocusAsLoss).
    CallResult<bool> tellsInnerTextFocusAsLoss(const std::string& busName);
    // Whether a push button of an application toggles (atspi::pressedPushButtonsToggle): pressed
    // now, or seen pressed before (its toolkit tells no state while it is not).
    CallResult<bool> pushButtonToggles(const ObjectRef& ref, const StateSet& states);
    CallResult<bool> pressedPushButtonsToggle(const std::string& busName);
    // The call that asks an application's toolkit, while it is not known: sent in the batch of a
    // read that is taken as the toolkit means it, whose reply keepToolkit then keeps.
    std::optional<Bus::Call> toolkitCall(const std::string& busName);
    CallResult<std::string> keepToolkit(const std::string& busName, CallResult<VariantPtr> name);
    // A new bus gives its names out afresh: what was kept by bus name is forgotten.
    void forgetBusNames();

    // The object whose focus gain was told last, while no loss followed (set by the event side).
    // GTK's menu items are focused by their events only: their state sets never say so.
    // `throughPart`: the focus went to a part of the object (GTK3's combo box and its button), whose
    // gains and losses tell the object's own.
    void noteFocus(const ObjectRef& ref, bool gained, bool throughPart = false);
    bool focusedByEvent(const ObjectRef& ref) const;
    // The object holds the focus through a part of it, by the last focus events.
    bool focusedThroughPart(const ObjectRef& ref) const;

    BusHandle bus;
    // The states the applications told by their events, which every state set read holds too.
    ToldStates toldStates;

private:
    mutable std::mutex focusMutex_;
    ObjectRef focusedByEvent_;
    bool throughPart_ = false;
    std::mutex pidMutex_;
    // The toolkit's name (Application.ToolkitName) of each application, read once.
    CallResult<std::string> toolkitOf(const std::string& busName);
    std::unordered_map<std::string, std::string> toolkits_;
    std::unordered_map<std::string, std::int32_t> pids_;
    std::mutex togglesMutex_;
    std::set<std::string> toggleButtons_;  // push buttons seen pressed, by bus name and path
};
using BackendPtr = std::shared_ptr<Backend>;

// UTF-8 to wchar_t text (one wchar_t per character, as AT-SPI2 counts offsets).
std::wstring wide(const char* utf8);

CallResult<std::uint32_t> readRole(Backend& ctx, const ObjectRef& ref);
// The states; a defunct object fails with ElementNotAvailable.
CallResult<StateSet> readStates(Backend& ctx, const ObjectRef& ref);
// The whole text of a Text object.
CallResult<std::wstring> readWholeText(Backend& ctx, const ObjectRef& ref);
// A string property of the Accessible interface ("Name", "Description").
CallResult<std::wstring> readString(Backend& ctx, const ObjectRef& ref, const char* name);
// A reference out of a reply holding (so) or ((so)).
CallResult<ObjectRef> readRef(CallResult<VariantPtr> reply);
// References out of a reply holding (a(so)); null references left out.
CallResult<std::vector<ObjectRef>> readRefs(CallResult<VariantPtr> reply);
// The parent; the desktop (the registry's root) has none, and is not asked.
CallResult<ObjectRef> readParent(Backend& ctx, const ObjectRef& ref);
CallResult<std::int32_t> readChildCount(Backend& ctx, const ObjectRef& ref);
CallResult<ObjectRef> readChildAt(Backend& ctx, const ObjectRef& ref, std::int32_t index);
CallResult<std::int32_t> readIndexInParent(Backend& ctx, const ObjectRef& ref);
CallResult<std::vector<ObjectRef>> readChildren(Backend& ctx, const ObjectRef& ref);
// The first `limit` children, in one batch of calls; null references left out.
CallResult<std::vector<ObjectRef>> readFirstChildren(Backend& ctx, const ObjectRef& container, std::int32_t limit);
// A container's children, in their order, when it has at most `limit` children (none when it has
// more), with their roles asked in one batch. A child whose role cannot be read is left out; a role not
// answered in time fails the read.
struct ChildRoles {
    std::vector<ObjectRef> refs;
    std::vector<std::uint32_t> roles;
};
CallResult<ChildRoles> readChildRoles(Backend& ctx, const ObjectRef& container, std::int32_t limit);
// The labels among a container's children, as readChildRoles finds them.
CallResult<std::vector<ObjectRef>> readLabelChildren(Backend& ctx, const ObjectRef& container, std::int32_t limit);
// The extents of several objects (screen coordinates), in one batch of calls.
std::vector<CallResult<RectD>> readExtentsOf(Backend& ctx, const std::vector<ObjectRef>& refs);
// The item of a list, tree or table that has the focus inside it: its selected child when that is
// focused, else the first focused one of its first `limit` children (Qt marks its current item
// focused but tells no focus gain when the focus comes back to the list); null when there is none.
CallResult<ObjectRef> readFocusedItem(Backend& ctx, const ObjectRef& container, std::int32_t limit = 256);
// The tab a tab list shows: its selected child (GTK, LibreOffice), else the first of its first `limit`
// children marked selected or focused (Qt gives its tab bar no selection and marks its current tab
// focused); null when there is none.
CallResult<ObjectRef> readShownTab(Backend& ctx, const ObjectRef& tabList, std::int32_t limit = 64);
// The Component interface's extents in screen coordinates.
CallResult<RectD> readExtents(Backend& ctx, const ObjectRef& ref);
// The calls that read an object's states and its extents (in screen coordinates), to send in a batch
// with others, and their replies read (the states as the application gave them).
Bus::Call statesCall(const ObjectRef& ref);
CallResult<StateSet> parseStates(CallResult<VariantPtr> reply);
Bus::Call extentsCall(const ObjectRef& ref);
CallResult<RectD> parseExtents(CallResult<VariantPtr> reply);
// The interfaces the object implements ("org.a11y.atspi.Text", ...).
CallResult<std::vector<std::string>> readInterfaces(Backend& ctx, const ObjectRef& ref);
// The object attributes ("posinset", "setsize", ...).
CallResult<std::map<std::string, std::string>> readAttributes(Backend& ctx, const ObjectRef& ref);
// The object's relations: the targets of each kind (AtspiRelationType), in the order the application
// gives them; and the targets of one kind.
CallResult<std::map<std::uint32_t, std::vector<ObjectRef>>> readRelations(Backend& ctx, const ObjectRef& ref);
CallResult<std::vector<ObjectRef>> readRelationTargets(Backend& ctx, const ObjectRef& ref, std::uint32_t type);
// A property of another interface than Accessible, typed; Failed when the type differs.
CallResult<std::int32_t> readIntProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                         const char* name);
CallResult<double> readDoubleProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                      const char* name);

// What one object is, each fact read at most once and shared by the reads of one fetch. A fetch
// that knows what it needs asks for it first (prefetch): the calls then go out together.
class ObjectFacts {
public:
    enum Fact : unsigned {
        Role = 1, States = 2, Interfaces = 4, Name = 8, Parent = 16, LocalizedRole = 32, Extents = 64
    };

    ObjectFacts(Backend& ctx, ObjectRef ref) : ctx_(ctx), ref_(std::move(ref)) {}
    // Reads those of `facts` (Fact bits) not read yet, in one batch of calls.
    void prefetch(unsigned facts);

    CallResult<std::uint32_t> role();
    CallResult<StateSet> states();
    // Whether the object implements an interface.
    CallResult<bool> has(const char* interfaceName);
    CallResult<std::wstring> name();
    CallResult<ObjectRef> parent();
    CallResult<std::wstring> localizedRoleName();
    // The Component interface's extents in screen coordinates.
    CallResult<RectD> extents();

private:
    // False where the object surely has no Component interface; true where it has or may have one.
    bool hasComponent() const;

    Backend& ctx_;
    ObjectRef ref_;
    std::optional<CallResult<std::uint32_t>> role_;
    std::optional<CallResult<StateSet>> states_;
    std::optional<CallResult<std::vector<std::string>>> interfaces_;
    std::optional<CallResult<std::wstring>> name_;
    std::optional<CallResult<ObjectRef>> parent_;
    std::optional<CallResult<std::wstring>> localizedRole_;
    std::optional<CallResult<RectD>> extents_;
};

// Adds to `calls` the calls that read those of `facts` (ObjectFacts bits) that a reading keeps
// (states are asked anew each time): asked beforehand in one batch for many objects, they answer
// those objects' reads later in the same reading.
void addKeptFactCalls(std::vector<Bus::Call>& calls, const ObjectRef& ref, unsigned facts);

}  // namespace platform::atspi
