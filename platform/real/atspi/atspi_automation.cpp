// The accessibility layer over AT-SPI2: elements named by (bus name, object path), read over the
// private bus connection; focus events from the applications' state changes.
#include "platform/real/atspi/atspi_automation.h"
#include "platform/real/keyboard_hold.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/real/atspi/atspi_events.h"
#include "platform/real/atspi/atspi_legacy.h"
#include "platform/real/atspi/atspi_markup.h"
#include "platform/real/atspi/atspi_object.h"
#include "platform/real/atspi/atspi_patterns.h"
#include "platform/real/atspi/atspi_item_places.h"
#include "platform/real/atspi/atspi_check_cells.h"
#include "platform/real/atspi/atspi_content_name.h"
#include "platform/real/atspi/atspi_nearby_label.h"
#include "platform/real/atspi/atspi_row_text.h"
#include "platform/real/atspi/atspi_tab_name.h"
#include "platform/real/atspi/atspi_tree_rows.h"
#include "platform/real/atspi/atspi_x11_frames.h"

namespace platform {

namespace {

using atspi::Bus;
using atspi::ObjectRef;
using atspi::VariantPtr;
using namespace atspi;  // the object reads of atspi_object.h

constexpr std::int32_t kRuntimeIdTag = 0x2A7;  // first element of every runtime id of this back end
constexpr int kMaxScopeLevels = 64;             // parents climbed to test an event's scope
constexpr int kMaxFocusSearch = 400;            // objects visited looking for the focus
constexpr int kMaxPointDepth = 64;              // levels descended by a hit test
// Stand-in window handles of frames not shown yet carry this bit, which no X11 window id has.
constexpr std::int32_t kPendingWindowTag = 0x40000000;
// How long an element keeps the parent it has read: about one reading, whose walks ask the same
// element (and the copies made of it with a cache request) for its parent several times.
constexpr auto kParentKept = std::chrono::milliseconds(200);

// Containers whose children may run to thousands: the lists, tables and trees.
bool mayBeLong(std::uint32_t role) {
    return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TABLE ||
           role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_TREE_TABLE;
}

// The path of an application's root object (the desktop's children).
constexpr const char* kApplicationRootPath = "/org/a11y/atspi/accessible/root";

// Children a container may have and still be asked for all of them at once.
constexpr int kFewChildren = 1000;

// The children of `container` that the search for the focus goes through, the search having
// `budget` objects left to visit: all of them when there are no more (or not many); else its selected child (a long
// list's focused row is its selected one) and its first `budget` children, the only others the
// search could reach. GTK answers each child of a container in a time that grows with their number:
// asking a list of 20,000 rows for all its children keeps the application busy for minutes.
CallResult<std::vector<ObjectRef>> childrenToSearch(Backend& backend, const ObjectRef& container, int budget) {
    auto count = readChildCount(backend, container);
    if (count.failed()) return count.error();
    if (count.value() <= 0) return std::vector<ObjectRef>();
    if (count.value() <= std::max(budget, kFewChildren)) return readChildren(backend, container);
    std::vector<ObjectRef> children;
    auto selected =
        readRef(backend.bus->call(container, kSelection, "GetSelectedChild", g_variant_new("(i)", 0), "((so))"));
    if (selected.ok() && !selected.value().isNull() && selected.value() != container)
        children.push_back(selected.value());
    auto first = readFirstChildren(backend, container, std::max(budget, 0));
    if (first.failed()) {
        if (children.empty()) return first.error();
        return children;
    }
    for (const ObjectRef& child : first.value())
        if (children.empty() || child != children.front()) children.push_back(child);
    return children;
}

// A 32-bit hash of a text (FNV-1a): the runtime id is made from the object's names, so that no
// table of every object ever seen grows with the program's life.
std::int32_t hashOf(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return std::int32_t(h);
}

// What every element of one back end shares: the connection.
struct Context : atspi::Backend, std::enable_shared_from_this<Context> {
    ElementPtr element(const ObjectRef& ref) override;
    ObjectRef refOf(const ElementPtr& element) const override;

    // The bus is there and connected: without it the desktop reads as empty.
    bool online() const { return bus && bus->connected(); }
    std::uint64_t generation() const { return bus ? bus->generation() : 0; }

    // The tag, then the hashes of the bus name and the object path: two fetches of one object give
    // one id, two objects almost never do.
    static std::vector<std::int32_t> runtimeIdOf(const ObjectRef& ref) {
        return {kRuntimeIdTag, hashOf(ref.bus), hashOf(ref.path)};
    }

    // The ids registered for "ItemIndex" and "ItemCount" (0: not registered), read from the
    // "posinset" and "setsize" object attributes.
    std::atomic<PropertyId> itemIndexId{0};
    std::atomic<PropertyId> itemCountId{0};

};

bool contains(const RectD& r, Point p) {
    return p.x >= r.left && p.y >= r.top && p.x < r.left + r.width && p.y < r.top + r.height;
}

class AtspiElement : public AutomationElement, public std::enable_shared_from_this<AtspiElement> {
public:
    AtspiElement(std::shared_ptr<Context> ctx, ObjectRef ref)
        : ctx_(std::move(ctx)), ref_(std::move(ref)), generation_(ctx_->generation()) {}

    const ObjectRef& ref() const { return ref_; }
    // The connection the element was read under: an object of an earlier bus is not one of a later.
    std::uint64_t generation() const { return generation_; }

    // Takes the snapshot `request` names; a value that could not be read keeps its failure.
    // The facts every property and pattern of the request needs are read first, in one batch.
    void fill(const CacheRequest& request) {
        cached_ = true;
        ObjectFacts facts(*ctx_, ref_);
        if (ctx_->online()) {
            unsigned needed = 0;
            for (PropertyId id : request.properties()) needed |= factsFor(id);
            if (!request.patterns().empty()) needed |= ObjectFacts::Role | ObjectFacts::States | ObjectFacts::Interfaces;
            facts.prefetch(needed);
        }
        for (PropertyId id : request.properties()) cache_.emplace(id, read(id, facts));
        for (PatternId id : request.patterns()) patterns_.emplace(id, currentPattern(id, facts));
    }

    CallResult<PropertyValue> getCurrentPropertyValue(PropertyId id) override {
        ObjectFacts facts(*ctx_, ref_);
        if (ctx_->online()) facts.prefetch(factsFor(id));
        if (id == property::Name) return withRowText(nameOf(facts, true), facts);
        return read(id, facts);
    }
    CallResult<PropertyValue> getCachedPropertyValue(PropertyId id) override {
        auto it = cache_.find(id);
        if (!cached_ || it == cache_.end()) return CallError::InvalidArgument;
        return it->second;
    }
    CallResult<PatternPtr> getCurrentPattern(PatternId id) override {
        ObjectFacts facts(*ctx_, ref_);
        return currentPattern(id, facts);
    }
    CallResult<PatternPtr> getCachedPattern(PatternId id) override {
        auto it = patterns_.find(id);
        if (!cached_ || it == patterns_.end()) return CallError::InvalidArgument;
        return it->second;
    }
    CallResult<std::vector<std::int32_t>> runtimeId() override { return ctx_->runtimeIdOf(ref_); }

    CallResult<ElementPtr> buildUpdatedCache(const CacheRequest& request) override {
        auto copy = std::make_shared<AtspiElement>(ctx_, ref_);
        {
            std::lock_guard<std::mutex> lock(parentMutex_);
            copy->parent_ = parent_;
            copy->parentReadAt_ = parentReadAt_;
            copy->role_ = role_;
        }
        copy->fill(request);
        return ElementPtr(copy);
    }

    CallResult<ElementPtr> rawParent() override {
        if (!ctx_->online()) return ElementPtr();
        return element(parentRef());
    }
    // Rows of a flat tree table are walked as the tree they are (atspi_tree_rows.h).
    CallResult<ElementPtr> rawFirstChild() override { return childAtEnd(true); }
    CallResult<ElementPtr> rawLastChild() override { return childAtEnd(false); }
    CallResult<ElementPtr> rawNextSibling() override { return sibling(+1); }
    CallResult<ElementPtr> rawPreviousSibling() override { return sibling(-1); }

private:
    CallResult<ElementPtr> element(CallResult<ObjectRef> ref) {
        if (ref.failed()) return ref.error();
        if (ref.value().isNull()) return ElementPtr();
        return ElementPtr(std::make_shared<AtspiElement>(ctx_, ref.value()));
    }

    CallResult<ElementPtr> childAtEnd(bool first) {
        if (!ctx_->online()) return ElementPtr();
        auto role = ownRole();
        if (role.failed()) return role.error();
        if (atspi::mayBeTreeRow(role.value())) {
            auto links = atspi::readRowLinks(*ctx_, ref_);
            if (links.failed()) return links.error();
            const auto& rows = links.value().parentOf;
            if (!rows.empty()) return element(first ? rows.front() : rows.back());
        }
        auto count = readChildCount(*ctx_, ref_);
        if (count.failed()) return count.error();
        if (count.value() <= 0) return ElementPtr();
        auto child = readChildAt(*ctx_, ref_, first ? 0 : count.value() - 1);
        if (first || child.failed() || child.value().isNull() || !isTableRole(role.value())) return element(child);
        // A table's last child may be a row nested under another: the last top-level one.
        auto childRole = readRole(*ctx_, child.value());
        if (childRole.failed() || !atspi::mayBeTreeRow(childRole.value())) return element(child);
        auto links = atspi::readRowLinks(*ctx_, child.value());
        if (links.failed()) return links.error();
        if (links.value().childOf.isNull() || links.value().childOf == ref_) return element(child);
        return element(atspi::topLevelSibling(*ctx_, ref_, count.value() - 1, -1));
    }

    static bool isTableRole(std::uint32_t role) {
        return role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_TABLE;
    }

    // The object's role, read once: it does not change.
    CallResult<std::uint32_t> ownRole() {
        {
            std::lock_guard<std::mutex> lock(parentMutex_);
            if (role_) return *role_;
        }
        auto role = readRole(*ctx_, ref_);
        if (role.ok()) {
            std::lock_guard<std::mutex> lock(parentMutex_);
            role_ = role.value();
        }
        return role;
    }

    CallResult<PatternPtr> currentPattern(PatternId id, ObjectFacts& facts) {
        if (!ctx_->online()) return PatternPtr();
        return findPattern(ctx_, ref_, id, facts);
    }

    // The parent, read over the bus once and then kept for kParentKept (failures are not kept). A
    // row of a tree has its parent row as its parent.
    CallResult<ObjectRef> parentRef() {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(parentMutex_);
            if (parent_ && now - parentReadAt_ < kParentKept) return *parent_;
        }
        auto parent = treeParent();
        if (parent.ok()) {
            std::lock_guard<std::mutex> lock(parentMutex_);
            parent_ = parent.value();
            parentReadAt_ = now;
        }
        return parent;
    }

    // The real parent, or for a row nested in a tree its parent row.
    CallResult<ObjectRef> treeParent() {
        std::optional<std::uint32_t> known;
        {
            std::lock_guard<std::mutex> lock(parentMutex_);
            known = role_;
        }
        ObjectFacts facts(*ctx_, ref_);
        facts.prefetch(known ? unsigned(ObjectFacts::Parent) : unsigned(ObjectFacts::Parent | ObjectFacts::Role));
        auto parent = facts.parent();
        if (parent.failed() || parent.value().isNull()) return parent;
        if (!known) {
            auto role = facts.role();
            if (role.failed()) return parent;
            known = role.value();
            std::lock_guard<std::mutex> lock(parentMutex_);
            role_ = known;
        }
        if (!atspi::mayBeTreeRow(*known)) return parent;
        auto links = atspi::readRowLinks(*ctx_, ref_);
        if (links.failed() || links.value().childOf.isNull()) return parent;
        return links.value().childOf;
    }

    CallResult<ElementPtr> sibling(int step) {
        if (!ctx_->online()) return ElementPtr();
        // An application on the desktop: its neighbours are the registry's other children, read
        // from the registry alone. One the registry still lists after it ended (the registry can
        // miss an end, e.g. of a program that ends while the registry starts) answers nothing, and
        // asking it for its parent would end every walk over the desktop there.
        if (ref_.path == kApplicationRootPath && ref_.bus != atspi::desktopRef().bus) {
            auto applications = readChildren(*ctx_, atspi::desktopRef());
            if (applications.failed()) return applications.error();
            auto next = neighbourIn(applications.value(), step);
            if (next) return *next;
            // Not on the desktop (an application embedded in another one): as any other object.
        }
        auto parent = readParent(*ctx_, ref_);
        if (parent.failed()) return parent.error();
        if (parent.value().isNull()) return ElementPtr();
        auto role = ownRole();
        if (role.failed()) return role.error();
        if (atspi::mayBeTreeRow(role.value()) || role.value() == ATSPI_ROLE_TABLE_COLUMN_HEADER) {
            auto links = atspi::readRowLinks(*ctx_, ref_);
            if (links.failed()) return links.error();
            const ObjectRef& over = links.value().childOf;
            if (!over.isNull() && over != parent.value()) {
                // A nested row: its neighbours are the other child rows of its parent row.
                auto siblings = atspi::readRowLinks(*ctx_, over);
                if (siblings.failed()) return siblings.error();
                const auto& rows = siblings.value().parentOf;
                const auto& places = siblings.value().parentOfPlaces;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const bool self = rows[i] == ref_ || (i < places.size() && places[i] == links.value().place);
                    if (!self) continue;
                    const long next = long(i) + step;
                    if (next < 0 || next >= long(rows.size())) return ElementPtr();
                    return element(rows[std::size_t(next)]);
                }
                return ElementPtr();
            }
            if (!over.isNull() || role.value() == ATSPI_ROLE_TABLE_COLUMN_HEADER) {
                // A top-level row (or a header): the table's next child that is no nested row.
                auto index = readIndexInParent(*ctx_, ref_);
                if (index.failed()) return index.error();
                if (index.value() >= 0) return element(atspi::topLevelSibling(*ctx_, parent.value(), index.value(), step));
            }
        }
        // Objects inside an application know their index: two calls instead of the whole list.
        if (parent.value().bus == ref_.bus) {
            auto index = readIndexInParent(*ctx_, ref_);
            if (index.failed()) return index.error();
            if (index.value() >= 0) {
                const std::int32_t next = index.value() + step;
                if (next < 0) return ElementPtr();
                auto count = readChildCount(*ctx_, parent.value());
                if (count.failed()) return count.error();
                if (next >= count.value()) return ElementPtr();
                return element(readChildAt(*ctx_, parent.value(), next));
            }
        }
        // The registry's children (applications) do not know their index: find it in the list.
        auto children = readChildren(*ctx_, parent.value());
        if (children.failed()) return children.error();
        auto next = neighbourIn(children.value(), step);
        if (next) return *next;
        return CallError::ElementNotAvailable;  // no longer among its parent's children
    }

    // This object's neighbour `step` places on in `list` (null past either end); nothing when the
    // object is not in the list.
    std::optional<ElementPtr> neighbourIn(const std::vector<ObjectRef>& list, int step) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] != ref_) continue;
            const long next = long(i) + step;
            if (next < 0 || next >= long(list.size())) return ElementPtr();
            return ElementPtr(std::make_shared<AtspiElement>(ctx_, list[std::size_t(next)]));
        }
        return std::nullopt;
    }

    CallResult<PropertyValue> readEmptyDesktop(PropertyId id) {
        switch (id) {
        case property::RuntimeId: return PropertyValue(ctx_->runtimeIdOf(ref_));
        case property::Name:
        case property::ClassName:
        case property::LocalizedControlType: return PropertyValue(std::wstring());
        case property::ControlType: return PropertyValue(std::int32_t(controltype::Pane));
        case property::NativeWindowHandle: return PropertyValue(std::int32_t(0));
        case property::IsControlElement:
        case property::IsContentElement:
        case property::IsEnabled: return PropertyValue(true);
        default: return PropertyValue();
        }
    }

    // The object facts a property is read from (none where it needs other calls).
    static unsigned factsFor(PropertyId id) {
        switch (id) {
        case property::Name: return ObjectFacts::Name | ObjectFacts::Role;
        case property::ControlType: return ObjectFacts::Role | ObjectFacts::States | ObjectFacts::Parent | ObjectFacts::Name;
        case property::LocalizedControlType: return ObjectFacts::LocalizedRole | ObjectFacts::Role;
        case property::ClassName: return ObjectFacts::Role;
        case property::HasKeyboardFocus: return ObjectFacts::States | ObjectFacts::Role;
        case property::IsKeyboardFocusable:
        case property::IsEnabled:
        case property::IsOffscreen:
        case property::WindowIsModal: return ObjectFacts::States;
        case property::NativeWindowHandle: return ObjectFacts::Parent | ObjectFacts::Extents | ObjectFacts::Role;
        case property::BoundingRectangle: return ObjectFacts::Extents;
        case property::IsControlElement:
        case property::IsContentElement: return ObjectFacts::Role | ObjectFacts::Name;
        case property::IsTextPatternAvailable:
        case property::IsTextPattern2Available: return ObjectFacts::Interfaces;
        default: return 0;
        }
    }

    CallResult<PropertyValue> stateValue(PropertyId id, ObjectFacts& facts) {
        auto states = facts.states();
        if (states.failed()) return states.error();
        const atspi::StateSet& s = states.value();
        switch (id) {
        case property::HasKeyboardFocus:
            return PropertyValue(s.has(ATSPI_STATE_FOCUSED) || focusedByItsEvents(facts) || ctx_->focusedThroughPart(ref_));
        case property::IsKeyboardFocusable: return PropertyValue(s.has(ATSPI_STATE_FOCUSABLE));
        case property::IsEnabled: return PropertyValue(atspi::isEnabledState(s));
        case property::IsOffscreen:
            return PropertyValue(!(s.has(ATSPI_STATE_SHOWING) && s.has(ATSPI_STATE_VISIBLE)));
        case property::WindowIsModal: return PropertyValue(s.has(ATSPI_STATE_MODAL));
        default: return PropertyValue();
        }
    }

    // A child of its application's root object: a top-level frame, dialog or window.
    bool isTopLevelFrame(ObjectFacts& facts) {
        auto parent = facts.parent();
        if (parent.failed() || parent.value().bus != ref_.bus || parent.value().path != kApplicationRootPath)
            return false;
        auto role = facts.role();
        return role.ok() && atspi::controlTypeOfRole(role.value()) == controltype::Window;
    }

    // An object that took the focus by its last focus event and whose focus follows its events: GTK
    // never marks its menu items focused, and marks its list box rows focused only after telling it.
    bool focusedByItsEvents(ObjectFacts& facts) {
        if (!ctx_->focusedByEvent(ref_)) return false;
        auto role = facts.role();
        return role.ok() && atspi::focusFollowsEvents(role.value());
    }

    template <class T>
    static CallResult<PropertyValue> value(CallResult<T> read) {
        if (read.failed()) return read.error();
        return PropertyValue(std::move(read).value());
    }

    CallResult<PropertyValue> read(PropertyId id, ObjectFacts& facts) {
        if (!ctx_->online()) return readEmptyDesktop(id);
        switch (id) {
        case property::RuntimeId: return PropertyValue(ctx_->runtimeIdOf(ref_));
        case property::Name: return nameOf(facts);
        case property::HelpText: return value(plainIfRich(readString(*ctx_, ref_, "Description")));
        case property::ControlType: {
            auto role = facts.role();
            if (role.failed()) return role.error();
            auto states = facts.states();
            if (states.failed()) return states.error();
            auto parent = parentRoleFor(role.value(), facts);
            if (parent.failed()) return parent.error();
            auto checkCell = atspi::isCheckCell(*ctx_, ref_, facts);
            if (checkCell.failed()) return checkCell.error();
            if (checkCell.value()) return PropertyValue(std::int32_t(controltype::CheckBox));
            bool hasName = true;
            if (role.value() == ATSPI_ROLE_PANEL) {
                auto name = facts.name();
                if (name.failed()) return name.error();
                hasName = !name.value().empty();
            }
            return PropertyValue(
                std::int32_t(atspi::controlTypeOfRole(role.value(), parent.value(), hasName, states.value())));
        }
        case property::LocalizedControlType: {
            // A submenu's item and a tree's row read as the item they are, not as the toolkit names them;
            // a password field as one (Qt names its role as a plain text's), a page tab as the other
            // toolkits name it (GTK 4 names its role "tab").
            auto role = facts.role();
            if (role.ok() && (role.value() == ATSPI_ROLE_PASSWORD_TEXT || role.value() == ATSPI_ROLE_PAGE_TAB))
                return roleNameAsToolkits(role.value());
            if (role.ok() && atspi::readsByParent(role.value())) {
                auto checkCell = atspi::isCheckCell(*ctx_, ref_, facts);
                if (checkCell.ok() && checkCell.value()) return roleNameAsToolkits(ATSPI_ROLE_CHECK_BOX);
                auto parent = parentRoleFor(role.value(), facts);
                if (parent.ok() && atspi::spokenRoleOf(role.value(), parent.value()) != role.value())
                    return roleNameAsToolkits(atspi::spokenRoleOf(role.value(), parent.value()));
            }
            return value(facts.localizedRoleName());
        }
        case property::HasKeyboardFocus:
        case property::IsKeyboardFocusable:
        case property::IsEnabled:
        case property::IsOffscreen:
        case property::WindowIsModal: return stateValue(id, facts);
        case property::BoundingRectangle: {
            auto rect = facts.extents();
            if (rect.error() == CallError::NotSupported) return PropertyValue();
            if (rect.ok() && ctx_->textQuirks(ref_.bus).windowCoordinates) {
                // Extents relative to the window (GTK 4): moved by the window's place on the screen.
                auto origin = atspi::windowOriginOf(*ctx_, ref_);
                if (origin.failed()) return origin.error();
                if (origin.value()) {
                    RectD r = rect.value();
                    r.left += origin.value()->x;
                    r.top += origin.value()->y;
                    return PropertyValue(r);
                }
            }
            return value(rect);
        }
        // No class names on this desktop but the terminal's (atspi_roles.h).
        case property::ClassName: {
            auto role = facts.role();
            if (role.failed()) return role.error();
            return PropertyValue(std::wstring(atspi::classNameOfRole(role.value())));
        }
        case property::NativeWindowHandle: {
            // Only an application's top-level frame has a window of its own.
            auto window = atspi::windowOfFrame(*ctx_, ref_, facts);
            if (window.failed()) return window.error();
            if (window.value() == 0 && isTopLevelFrame(facts)) {
                // A frame whose X11 window is not shown yet (a dialog that gives its button the focus
                // as it opens) is a window all the same: it reads a stand-in handle that names no X11
                // window, so that the readers still see where the focus landed.
                return PropertyValue(std::int32_t(kPendingWindowTag | ((ctx_->runtimeIdOf(ref_)[1] ^ ctx_->runtimeIdOf(ref_)[2]) & 0x0fffffff)));
            }
            return PropertyValue(std::int32_t(window.value()));
        }
        case property::ProcessId: return value(ctx_->processIdOf(ref_.bus));
        case property::IsControlElement:
        case property::IsContentElement: {
            auto role = facts.role();
            if (role.failed()) return role.error();
            bool hasName = false;
            if (role.value() == ATSPI_ROLE_FILLER) {
                auto name = facts.name();
                if (name.failed()) return name.error();
                hasName = !name.value().empty();
            }
            return PropertyValue(!atspi::isLayoutOnly(role.value(), hasName));
        }
        default:
            if (id != 0 && (id == ctx_->itemIndexId || id == ctx_->itemCountId)) return itemNumber(id, facts);
            return readPatternProperty(ctx_, ref_, id, facts);
        }
    }

    // The accessible name; for a button without one, the labels it holds (atspi_content_name.h); for a
    // page tab whose name tells it from no other, the name it means (atspi_tab_name.h); for
    // a control without one, the names of the labels it is labelled by
    // (a form field whose label stands beside it), or without such a relation the label beside it
    // (atspi_nearby_label.h). A combo box that a toolkit names by its choice
    // is named by its labels only (its choice is its value). Rich text reads as its plain text.
    // Read `now` (not for a snapshot of a walk, which would ask every nameless box), any other
    // object without a name (a list's row GTK 4 names by its class) is named by what labels it.
    CallResult<PropertyValue> nameOf(ObjectFacts& facts, bool now = false) {
        auto name = plainIfRich(facts.name());
        if (name.failed()) return value(name);
        auto role = facts.role();
        const bool namedByChoice = role.ok() && role.value() == ATSPI_ROLE_COMBO_BOX &&
                                   ctx_->comboBoxNameIsItsChoice(ref_.bus).valueOr(false);
        // A page tab whose name tells it from no other tab (atspi_tab_name.h).
        if (role.ok() && role.value() == ATSPI_ROLE_PAGE_TAB) return value(atspi::tabNameOf(*ctx_, ref_, name.value()));
        if (!name.value().empty() && !namedByChoice) {
            if (now && role.ok() && role.value() == ATSPI_ROLE_LABEL) return labelledLabel(std::move(name).value());
            return value(name);
        }
        // A button is named by the text it shows before any label beside it.
        if (role.ok() && atspi::isNamedByContentRole(role.value())) {
            auto shown = atspi::contentNameOf(*ctx_, ref_);
            if (shown.failed() && shown.error() == CallError::Timeout) return shown.error();
            if (shown.ok() && !shown.value().empty()) return PropertyValue(std::move(shown).value());
        }
        if (role.failed()) return value(name);
        const bool control = atspi::isLabelledControlRole(role.value());
        if (!control && !now) return value(name);
        auto labels = readRelationTargets(*ctx_, ref_, ATSPI_RELATION_LABELLED_BY);
        if (labels.failed()) return namedByChoice ? PropertyValue(std::wstring()) : value(name);
        if (labels.value().empty() && !control) return value(name);
        if (labels.value().empty()) {
            // No label named: the one it stands beside, unless another control names that one.
            auto nearby = atspi::nearbyLabelOf(*ctx_, ref_);
            if (nearby.failed()) return nearby.error() == CallError::Timeout ? CallResult<PropertyValue>(nearby.error())
                                                                             : PropertyValue(std::wstring());
            return PropertyValue(std::move(nearby).value());
        }
        std::wstring text;
        for (const ObjectRef& label : labels.value()) {
            if (label == ref_) continue;
            auto labelName = plainIfRich(readString(*ctx_, label, "Name"));
            if (labelName.failed() || labelName.value().empty()) continue;
            if (!text.empty()) text += L" ";
            text += labelName.value();
        }
        return PropertyValue(std::move(text));
    }

    // A text shown beside its own label ("Title:" beside a document's title) reads with that label
    // first.
    CallResult<PropertyValue> labelledLabel(std::wstring name) {
        auto labels = readRelationTargets(*ctx_, ref_, ATSPI_RELATION_LABELLED_BY);
        if (labels.failed()) return labels.error() == CallError::Timeout ? CallResult<PropertyValue>(labels.error())
                                                                        : PropertyValue(std::move(name));
        std::wstring text;
        for (const ObjectRef& label : labels.value()) {
            if (label == ref_) continue;
            auto labelName = plainIfRich(readString(*ctx_, label, "Name"));
            if (labelName.failed() || labelName.value().empty() || labelName.value() == name) continue;
            if (!text.empty()) text += L" ";
            text += labelName.value();
        }
        if (text.empty()) return PropertyValue(std::move(name));
        return PropertyValue(text + L" " + name);
    }

    // A role's name as the toolkits translate their role names (ATK's catalog).
    static PropertyValue roleNameAsToolkits(std::uint32_t role) {
        gchar* name = atspi_role_get_name(AtspiRole(role));
        std::wstring text = atspi::wide(name ? g_dgettext("atk10", name) : "");
        g_free(name);
        return PropertyValue(std::move(text));
    }

    // A nameless cell of a table or tree read now is named by its row's text cells (atspi_row_text.h).
    // Only a read made now: the snapshots of a walk over a table's rows do not ask every row's cells.
    CallResult<PropertyValue> withRowText(CallResult<PropertyValue> name, ObjectFacts& facts) {
        if (name.failed() || !ctx_->online()) return name;
        const auto* text = std::get_if<std::wstring>(&name.value());
        if (!text || !text->empty()) return name;
        auto role = facts.role();
        if (role.failed() || !atspi::mayBeTreeRow(role.value())) return name;
        auto row = atspi::rowTextOf(*ctx_, ref_);
        if (row.failed()) return row.error() == CallError::Timeout ? CallResult<PropertyValue>(row.error()) : name;
        return PropertyValue(std::move(row).value());
    }

    // A name or description as plain text, where the application may give rich text.
    CallResult<std::wstring> plainIfRich(CallResult<std::wstring> text) {
        if (text.failed() || text.value().empty() || !ctx_->namesMayBeRichText(ref_.bus).valueOr(false)) return text;
        return atspi::plainTextOf(text.value());
    }

    // The parent's role where the control type of `role` depends on it; 0 (no role) elsewhere.
    CallResult<std::uint32_t> parentRoleFor(std::uint32_t role, ObjectFacts& facts) {
        if (!atspi::readsByParent(role)) return std::uint32_t(0);
        auto parent = facts.parent();
        if (parent.failed()) return parent.error();
        if (parent.value().isNull()) return std::uint32_t(0);
        return readRole(*ctx_, parent.value());
    }

    // ItemIndex (1-based) and ItemCount from the "posinset" / "setsize" attributes; where the
    // application gives none, the place in a long list (atspi_item_places.h); no value otherwise.
    // `forItem`: the read is made on a container's item.
    CallResult<PropertyValue> itemNumber(PropertyId id, ObjectFacts& facts, bool forItem = false) {
        auto attributes = readAttributes(*ctx_, ref_);
        if (attributes.failed()) {
            if (attributes.error() == CallError::NotSupported) return PropertyValue();
            return attributes.error();
        }
        auto it = attributes.value().find(id == ctx_->itemIndexId ? "posinset" : "setsize");
        if (it == attributes.value().end()) {
            if (forItem) return PropertyValue();
            // AT-SPI2 puts the set size on the items, the program asks the container for it.
            if (id == ctx_->itemCountId) {
                auto first = readChildAt(*ctx_, ref_, 0);
                if (first.ok() && !first.value().isNull()) {
                    AtspiElement item(ctx_, first.value());
                    ObjectFacts itemFacts(*ctx_, first.value());
                    auto given = item.itemNumber(id, itemFacts, true);
                    if (given.failed() || !std::holds_alternative<std::monostate>(given.value())) return given;
                }
            }
            return itemNumberByPlace(id, facts);
        }
        char* end = nullptr;
        const long number = std::strtol(it->second.c_str(), &end, 10);
        if (end == it->second.c_str() || *end != '\0' || number < 0 || number > INT32_MAX) return PropertyValue();
        return PropertyValue(std::int32_t(number));
    }

    CallResult<PropertyValue> itemNumberByPlace(PropertyId id, ObjectFacts& facts) {
        auto role = facts.role();
        if (role.failed()) return role.error();
        CallResult<std::optional<std::int32_t>> number = std::optional<std::int32_t>();
        if (id == ctx_->itemCountId) {
            number = atspi::itemsOfLongList(*ctx_, ref_, role.value());
        } else {
            auto parent = facts.parent();
            if (parent.failed()) return parent.error();
            number = atspi::placeInLongList(*ctx_, ref_, role.value(), parent.value());
        }
        if (number.failed()) return number.error();
        if (!number.value()) return PropertyValue();
        return PropertyValue(*number.value());
    }

    std::shared_ptr<Context> ctx_;
    ObjectRef ref_;
    std::uint64_t generation_;
    bool cached_ = false;
    std::mutex parentMutex_;  // elements are shared between threads
    std::optional<ObjectRef> parent_;
    std::optional<std::uint32_t> role_;
    std::chrono::steady_clock::time_point parentReadAt_;
    std::map<PropertyId, CallResult<PropertyValue>> cache_;
    std::map<PatternId, CallResult<PatternPtr>> patterns_;
};

ElementPtr Context::element(const ObjectRef& ref) {
    return std::make_shared<AtspiElement>(shared_from_this(), ref);
}

const ObjectRef& refOf(const ElementPtr& element) {
    static const ObjectRef none;
    auto* e = dynamic_cast<AtspiElement*>(element.get());
    return e ? e->ref() : none;
}

ObjectRef Context::refOf(const ElementPtr& element) const { return platform::refOf(element); }

// One object read under one connection. The desktop is the registry's root on whichever bus is
// there: one taken before the bus came, or under an earlier bus, is the desktop of the bus today
// (readers climb to the root they took at their start).
bool sameObject(const ElementPtr& a, const ElementPtr& b) {
    auto* ea = dynamic_cast<AtspiElement*>(a.get());
    auto* eb = dynamic_cast<AtspiElement*>(b.get());
    if (!ea || !eb) return refOf(a) == refOf(b);
    if (ea->ref() != eb->ref()) return false;
    return ea->generation() == eb->generation() || ea->ref() == atspi::desktopRef();
}

class AtspiAutomation : public Automation {
public:
    explicit AtspiAutomation(int timeoutMs)
        : ctx_(std::make_shared<Context>()),
          hub_(AutomationEventHub::Hooks{
              [this](const ElementPtr& sender, const ElementPtr& element, TreeScope scope) {
                  return inScope(sender, element, scope);
              },
              [](const ElementPtr& a, const ElementPtr& b) { return sameObject(a, b); }},
               0) {
        // The connection is made while the program starts; its first use waits for it (the
        // routing of events too, on the lanes' threads).
        ctx_->bus.connectInBackground([this, timeoutMs, where = Bus::whereToConnect()] {
            return Bus::connect(
                timeoutMs, [this](const Bus::Event& event) { events_.onEvent(event); },
                [this](bool connected) { events_.onConnection(connected); }, where);
        });
    }
    ~AtspiAutomation() override {
        if (ctx_->bus) ctx_->bus->stopEvents();
        // The applications stop sending what nobody listens to any more.
        events_.releaseAll();
    }

    // What the event lanes did so far (tests and benchmarks reach it through atspiLaneCounts).
    EventLanes::Counts laneCounts() const { return events_.laneCounts(); }

    CallResult<ElementPtr> getRootElement(const CacheRequest* cache) override {
        // Also without a bus: it reads as an empty desktop until one comes.
        return make(atspi::desktopRef(), cache);
    }

    CallResult<ElementPtr> getFocusedElement(const CacheRequest* cache) override {
        if (!ctx_->online()) return ElementPtr();
        auto found = focusedObject();
        if (found.failed()) return found.error();
        if (found.value().isNull()) return ElementPtr();
        return make(found.value(), cache);
    }

    CallResult<ElementPtr> elementFromPoint(Point point, const CacheRequest* cache) override {
        if (!ctx_->online()) return ElementPtr();
        // The X11 window on top at the point tells the frame; without a match, the frames' extents.
        auto frame = atspi::frameAtPoint(*ctx_, point);
        if (frame.ok() && frame.value().isNull()) frame = frameAt(point);
        if (frame.failed()) return frame.error();
        ObjectRef at = frame.value();
        if (at.isNull()) return ElementPtr();
        for (int level = 0; level < kMaxPointDepth; ++level) {
            auto child = readRef(ctx_->bus->call(at, kComponent, "GetAccessibleAtPoint",
                                                 g_variant_new("(iiu)", point.x, point.y, ATSPI_COORD_TYPE_SCREEN),
                                                 "((so))"));
            if (child.failed() || child.value().isNull() || child.value() == at) break;
            at = child.value();
        }
        return make(at, cache);
    }

    CallResult<ElementPtr> elementFromHandle(NativeWindowHandle window, const CacheRequest* cache) override {
        if (!ctx_->online()) return ElementPtr();
        auto frame = atspi::frameOfWindow(*ctx_, window);
        if (frame.failed()) return frame.error();
        if (frame.value().isNull()) return ElementPtr();
        return make(frame.value(), cache);
    }

    CallResult<bool> compareElements(const ElementPtr& a, const ElementPtr& b) override {
        if (!a || !b) return CallError::InvalidArgument;
        auto* ea = dynamic_cast<AtspiElement*>(a.get());
        auto* eb = dynamic_cast<AtspiElement*>(b.get());
        if (!ea || !eb) return Automation::compareElements(a, b);
        if (sameObject(a, b)) return true;
        return ea->generation() == eb->generation() && atspi::sameTreeRow(*ctx_, ea->ref(), eb->ref()).valueOr(false);
    }

    CallStatus addFocusChangedEventHandler(const CacheRequest* cache,
                                       std::shared_ptr<FocusChangedEventHandler> handler) override {
        const void* key = handler.get();
        auto status = hub_.addFocusChanged(cache, std::move(handler));
        if (status.ok()) events_.wantFocus(key);
        return status;
    }
    CallStatus removeFocusChangedEventHandler(const std::shared_ptr<FocusChangedEventHandler>& handler) override {
        auto status = hub_.removeFocusChanged(handler);
        if (status.ok()) events_.releaseFocus(handler.get());
        return status;
    }
    CallStatus addAutomationEventHandler(EventId eventId, const ElementPtr& element, TreeScope scope,
                                     const CacheRequest* cache,
                                     std::shared_ptr<AutomationEventHandler> handler) override {
        const void* key = handler.get();
        auto status = hub_.addAutomationEvent(eventId, element, scope, cache, std::move(handler));
        if (status.ok()) events_.wantEvent(eventId, refOf(element), key);
        return status;
    }
    CallStatus removeAutomationEventHandler(EventId eventId, const ElementPtr& element,
                                        const std::shared_ptr<AutomationEventHandler>& handler) override {
        auto status = hub_.removeAutomationEvent(eventId, element, handler);
        if (status.ok()) events_.releaseEvent(eventId, refOf(element), handler.get());
        return status;
    }
    CallStatus addPropertyChangedEventHandler(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                                          std::shared_ptr<PropertyChangedEventHandler> handler,
                                          const std::vector<PropertyId>& properties) override {
        const void* key = handler.get();
        auto status = hub_.addPropertyChanged(element, scope, cache, std::move(handler), properties);
        if (status.ok()) events_.wantProperties(properties, refOf(element), key);
        return status;
    }
    CallStatus removePropertyChangedEventHandler(const ElementPtr& element,
                                             const std::shared_ptr<PropertyChangedEventHandler>& handler) override {
        auto status = hub_.removePropertyChanged(element, handler);
        if (status.ok()) events_.releaseProperties(refOf(element), handler.get());
        return status;
    }
    CallStatus addStructureChangedEventHandler(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                                           std::shared_ptr<StructureChangedEventHandler> handler) override {
        const void* key = handler.get();
        auto status = hub_.addStructureChanged(element, scope, cache, std::move(handler));
        if (status.ok()) events_.wantStructure(refOf(element), key);
        return status;
    }
    CallStatus removeStructureChangedEventHandler(const ElementPtr& element,
                                              const std::shared_ptr<StructureChangedEventHandler>& handler) override {
        auto status = hub_.removeStructureChanged(element, handler);
        if (status.ok()) events_.releaseStructure(refOf(element), handler.get());
        return status;
    }
    CallStatus removeAllEventHandlers() override {
        auto status = hub_.removeAll();
        if (status.ok()) events_.releaseAll();
        return status;
    }

    CallResult<PropertyId> registerProperty(const std::wstring& name, PropertyType) override {
        if (name.empty()) return CallError::InvalidArgument;
        std::lock_guard<std::mutex> lock(propertyMutex_);
        auto [it, added] = customProperties_.emplace(name, nextCustomProperty_);
        if (added) ++nextCustomProperty_;
        if (name == L"ItemIndex") ctx_->itemIndexId = it->second;
        if (name == L"ItemCount") ctx_->itemCountId = it->second;
        return it->second;
    }

    // A window's caret is the caret of the focused text inside the window's frame; the window's
    // other objects are its frame.
    CallResult<LegacyAccessiblePtr> legacyObjectFromWindow(NativeWindowHandle window, std::int32_t objectId) override {
        if (!ctx_->online()) return objectId == kObjectIdCaret ? atspi::makeLegacyCaret(ctx_, ObjectRef{})
                                                          : CallResult<LegacyAccessiblePtr>(CallError::ElementNotAvailable);
        auto frame = atspi::frameOfWindow(*ctx_, window);
        if (frame.failed()) return frame.error();
        if (objectId != kObjectIdCaret) {
            if (frame.value().isNull()) return CallError::ElementNotAvailable;
            return atspi::makeLegacyObject(ctx_, frame.value(), kChildIdSelf);
        }
        ObjectRef caretOf;
        if (!frame.value().isNull()) {
            auto focused = focusedObject();
            if (focused.failed()) return focused.error();
            if (focused.value().bus == frame.value().bus) {
                auto text = isText(focused.value());
                if (text.failed()) return text.error();
                if (text.value()) caretOf = focused.value();
            }
        }
        return atspi::makeLegacyCaret(ctx_, caretOf);
    }
    CallResult<LegacyAccessiblePtr> legacyObjectFromEvent(NativeWindowHandle window, std::int32_t objectId,
                                                      std::int32_t) override {
        return legacyObjectFromWindow(window, objectId);
    }
    CallResult<LegacyAccessiblePtr> legacyObjectFromPoint(Point point) override {
        auto element = elementFromPoint(point, nullptr);
        if (element.failed()) return element.error();
        if (!element.value()) return CallError::ElementNotAvailable;
        return atspi::makeLegacyObject(ctx_, refOf(element.value()), kChildIdSelf);
    }

private:
    // Whether the object offers Text: only a text has a caret, and asking any other object for one
    // makes GTK log a warning. The answer for the last object asked is kept, since the caret is
    // asked for often while the focus stays put.
    CallResult<bool> isText(const ObjectRef& ref) {
        {
            std::lock_guard<std::mutex> lock(textCheckMutex_);
            if (lastTextCheck_.first == ref) return lastTextCheck_.second;
        }
        atspi::ObjectFacts facts(*ctx_, ref);
        auto has = facts.has(atspi::kText);
        if (has.failed()) return has.error();
        std::lock_guard<std::mutex> lock(textCheckMutex_);
        lastTextCheck_ = {ref, has.value()};
        return has.value();
    }

    CallResult<ElementPtr> make(const ObjectRef& ref, const CacheRequest* cache) {
        auto element = std::make_shared<AtspiElement>(ctx_, ref);
        if (cache) element->fill(*cache);
        return ElementPtr(element);
    }

    // The object that has the focus: the last focus event's while it still has it, else found by a
    // bounded search of the active window, else the one held back by a keyboard grab.
    CallResult<ObjectRef> focusedObject() {
        // While our hot-key hold has the keyboard, what a toolkit marks focused is its answer to the
        // hold (its window, a box): the control focused before the hold keeps the focus.
        if (keyboardHold(std::chrono::milliseconds(0)).held) {
            const ObjectRef held = focusUnderGrab();
            if (!held.isNull()) return held;
        }
        const ObjectRef last = events_.lastFocus();
        if (!last.isNull()) {
            atspi::ObjectFacts facts(*ctx_, last);
            facts.prefetch(atspi::ObjectFacts::States | atspi::ObjectFacts::Role);
            auto states = facts.states();
            auto role = facts.role();
            // A menu item, a page tab or a list item has the focus while its focus gain was not followed
            // by a loss.
            if (states.ok() && (states.value().has(ATSPI_STATE_FOCUSED) || ctx_->focusedThroughPart(last) ||
                                (role.ok() && atspi::focusFollowsEvents(role.value()) && ctx_->focusedByEvent(last))))
                return last;
        }
        // A newer gain of a menu item, a page tab or a list item told already (a submenu's item as it
        // opens, whose gain waits behind the one routed now) names the focus while its states show
        // it: no walk of the whole desktop.
        const ObjectRef told = events_.newestToldGain();
        if (!told.isNull() && told != last) {
            atspi::ObjectFacts facts(*ctx_, told);
            facts.prefetch(atspi::ObjectFacts::States | atspi::ObjectFacts::Role);
            auto states = facts.states();
            auto role = facts.role();
            if (states.ok() && role.ok() && states.value().has(ATSPI_STATE_FOCUSED) &&
                atspi::focusFollowsEvents(role.value()))
                return told;
        }
        bool unanswered = false;
        auto found = searchFocus(unanswered);
        if (found.failed() || !found.value().isNull()) return found;
        const ObjectRef held = focusUnderGrab();
        if (!held.isNull()) return held;
        // Not found where an application did not answer in time (busy): where the focus is is not
        // known, rather than nowhere.
        if (unanswered) return CallError::Timeout;
        return held;
    }

    // While a program holds the keyboard (as ours does while a program key is down), toolkits take
    // the focus from their controls (GTK: its window no longer active, the control no longer
    // focused), although the window keeps the input focus. The control that had the focus last keeps
    // it then, as long as its application's window is still the active one and it is still shown.
    ObjectRef focusUnderGrab() {
        const ObjectRef last = events_.lastFocusGained();
        if (last.isNull()) return {};
        const std::int32_t shown = atspi::processOfWindow(atspi::activeClientWindow());
        if (!shown) return {};
        auto pid = ctx_->processIdOf(last.bus);
        if (pid.failed() || pid.value() != shown) return {};
        auto states = readStates(*ctx_, last);
        if (states.failed() || !states.value().has(ATSPI_STATE_SHOWING)) return {};
        return last;
    }

    // The focused object inside the active frame, found by a bounded walk; `unanswered` tells that a
    // call of the walk timed out.
    CallResult<ObjectRef> searchFocus(bool& unanswered) {
        auto apps = readChildren(*ctx_, atspi::desktopRef());
        if (apps.failed()) return apps.error();
        int budget = kMaxFocusSearch;
        const auto answered = [&unanswered](const auto& read) {
            if (read.failed() && read.error() == CallError::Timeout) unanswered = true;
            return read.ok();
        };
        for (const ObjectRef& app : apps.value()) {
            auto frames = readChildren(*ctx_, app);
            if (!answered(frames)) continue;
            for (const ObjectRef& frame : frames.value()) {
                auto states = readStates(*ctx_, frame);
                if (!answered(states) || !states.value().has(ATSPI_STATE_ACTIVE)) continue;
                std::vector<ObjectRef> stack{frame};
                while (!stack.empty() && budget-- > 0) {
                    ObjectRef at = stack.back();
                    stack.pop_back();
                    atspi::ObjectFacts facts(*ctx_, at);
                    facts.prefetch(atspi::ObjectFacts::States | atspi::ObjectFacts::Role);
                    auto s = facts.states();
                    if (!answered(s)) continue;
                    if (s.value().has(ATSPI_STATE_FOCUSED)) return at;
                    if (!s.value().has(ATSPI_STATE_SHOWING) && at != frame) continue;
                    auto role = facts.role();
                    auto children = role.ok() && mayBeLong(role.value()) ? childrenToSearch(*ctx_, at, budget)
                                                                         : readChildren(*ctx_, at);
                    if (!answered(children)) continue;
                    for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
                        stack.push_back(*it);
                }
            }
        }
        return ObjectRef{};
    }

    // The showing application frame that contains the point, the active one first.
    CallResult<ObjectRef> frameAt(Point point) {
        auto apps = readChildren(*ctx_, atspi::desktopRef());
        if (apps.failed()) return apps.error();
        ObjectRef fallback;
        for (const ObjectRef& app : apps.value()) {
            auto frames = readChildren(*ctx_, app);
            if (frames.failed()) continue;
            for (const ObjectRef& frame : frames.value()) {
                auto states = readStates(*ctx_, frame);
                if (states.failed() || !states.value().has(ATSPI_STATE_SHOWING)) continue;
                auto rect = readExtents(*ctx_, frame);
                if (rect.failed() || !contains(rect.value(), point)) continue;
                if (states.value().has(ATSPI_STATE_ACTIVE)) return frame;
                if (fallback.isNull()) fallback = frame;
            }
        }
        return fallback;
    }

    bool inScope(const ElementPtr& sender, const ElementPtr& element, TreeScope scope) {
        const ObjectRef& target = refOf(element);
        if (!element || target == atspi::desktopRef()) return true;
        ObjectRef at = refOf(sender);
        const auto bits = static_cast<std::int32_t>(scope);
        if ((bits & static_cast<std::int32_t>(TreeScope::Element)) &&
            (at == target || atspi::sameTreeRow(*ctx_, at, target).valueOr(false)))
            return true;
        if (!(bits & (static_cast<std::int32_t>(TreeScope::Children) | static_cast<std::int32_t>(TreeScope::Descendants))))
            return false;
        // Objects of another application never lie below the element: no call needed.
        if (at.bus != target.bus) return false;
        const int levels = (bits & static_cast<std::int32_t>(TreeScope::Descendants)) ? kMaxScopeLevels : 1;
        for (int i = 0; i < levels; ++i) {
            auto parent = readParent(*ctx_, at);
            if (parent.failed() || parent.value().isNull()) return false;
            if (parent.value() == target) return true;
            at = parent.value();
        }
        return false;
    }

    // The context outlives the hub and the router, whose lanes' threads call over the bus and raise
    // on the hub; the router goes first.
    std::shared_ptr<Context> ctx_;
    AutomationEventHub hub_;
    atspi::EventRouter events_{*ctx_, hub_};
    std::mutex propertyMutex_;
    std::map<std::wstring, PropertyId> customProperties_;
    std::mutex textCheckMutex_;
    std::pair<ObjectRef, bool> lastTextCheck_;
    PropertyId nextCustomProperty_ = 0x10000;
};

}  // namespace

std::shared_ptr<Automation> makeAtspiAutomation(int timeoutMs) {
    return std::make_shared<AtspiAutomation>(timeoutMs);
}

EventLanes::Counts atspiEventCounts(Automation& automation) {
    auto* atspi = dynamic_cast<AtspiAutomation*>(&automation);
    return atspi ? atspi->laneCounts() : EventLanes::Counts{};
}

}  // namespace platform
