/*
 * Answers the Automation interface from a scripted tree of nodes, so accessibility code can run
 * without a real desktop. The tree, focus, failure rules, call log and custom ids live in one
 * shared FakeTree under a recursive mutex, while the state of held calls has a mutex of its own.
 * Each Automation call asks enter() first for a scripted error, and only then hands out its
 * result, often a node wrapped as an element. Registrations and raised events go to the event hub,
 * which uses two hooks to ask about scope and identity.
 */
#include "platform/fake/fake_automation.h"

#include <functional>
#include <stdexcept>

#include "platform/fake/fake_automation_internal.h"

namespace platform {

using fakeautomation::FakeElement;
using fakeautomation::nodeOf;
using NodePtr = std::shared_ptr<FakeNode>;

namespace {

// The rectangle is half open: with left 10 and width 5, x = 10 is inside and x = 15 is not, so
// neighbours that share an edge never both claim a point. A failed read, or a value that is not a
// RectD, counts as a miss.
bool containsPoint(const FakeNode& node, Point p) {
    auto read = node.propertyLocked(property::BoundingRectangle);
    if (read.failed()) return false;
    const auto* r = std::get_if<RectD>(&read.value());
    return r && p.x >= r->left && p.x < r->left + r->width && p.y >= r->top && p.y < r->top + r->height;
}

// Only a bool that reads true hides a node; a failed read or a value of another type leaves it
// open to hits.
bool isOffscreen(const FakeNode& node) {
    auto read = node.propertyLocked(property::IsOffscreen);
    const bool* v = read.ok() ? std::get_if<bool>(&read.value()) : nullptr;
    return v && *v;
}

// Finds the deepest node under the point, or null when no child of `node` contains it; `node`
// itself is not tested. The first matching child wins where siblings overlap, and later ones are
// not tried. Skipping a child skips its whole subtree, so a node that sticks out of its parent's
// rectangle cannot be hit there.
NodePtr hitTest(const FakeNode& node, Point p) {
    for (const auto& c : node.childrenLocked()) {
        if (isOffscreen(*c) || !containsPoint(*c, p)) continue;
        NodePtr inner = hitTest(*c, p);
        return inner ? inner : c;
    }
    return nullptr;
}

}  // namespace

FakeAutomation::FakeAutomation() : FakeAutomation(Options{}) {}

FakeAutomation::FakeAutomation(Options options) : tree_(std::make_shared<FakeTree>()) {
    AutomationEventHub::Hooks hooks;
    // Captures the shared tree rather than `this`, so the tree lives as long as the hub keeps the
    // hook. Elements without a node are in no scope.
    hooks.inScope = [tree = tree_](const ElementPtr& sender, const ElementPtr& element, TreeScope scope) {
        NodePtr s = nodeOf(sender), e = nodeOf(element);
        if (!s || !e) return false;
        // The parent links read below may change on other threads. The mutex is recursive, so a
        // caller that already holds it can pass here too.
        std::lock_guard<std::recursive_mutex> lock(tree->mutex);
        const int bits = static_cast<int>(scope);
        if (s == e) return (bits & static_cast<int>(TreeScope::Element)) != 0;
        if (s->parentLocked() == e.get()) return (bits & static_cast<int>(TreeScope::Children)) != 0;
        return (bits & static_cast<int>(TreeScope::Descendants)) != 0 && s->isWithinLocked(e.get());
    };
    // Identity is that of the node, not of the handle: two handles on one node are the same
    // element. Elements without a node match nothing, not even each other.
    hooks.sameElement = [](const ElementPtr& a, const ElementPtr& b) {
        NodePtr na = nodeOf(a);
        return na && na == nodeOf(b);
    };
    hub_ = std::make_unique<AutomationEventHub>(std::move(hooks), options.deliveryThreads);
}

// Member order alone would also destroy hub_ before tree_; the explicit reset keeps that order if
// the members are ever rearranged.
FakeAutomation::~FakeAutomation() {
    hub_.reset();  // ends the delivery threads before the desktop goes
}

// A null node stands for a call that concerns no element. The operation strings passed in are the
// names that failCalls(), holdCalls() and countCalls() go by, so renaming one here detaches the
// scripts that use it. Any result but None must be returned by the caller before it does its own
// work.
CallError FakeAutomation::enter(const FakeNode* node, const char* operation, int arg) {
    return tree_->enter(node, operation, arg);
}

// --- The desktop ---

FakeNode& FakeAutomation::root() { return *tree_->root; }

// The returned pointer outlives the lock and does not own the node, so it does not keep the node
// in memory.
FakeNode* FakeAutomation::find(const std::wstring& key) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    // A std::function because the lambda calls itself by name.
    std::function<FakeNode*(FakeNode&)> search = [&](FakeNode& n) -> FakeNode* {
        if (n.key() == key) return &n;
        for (const auto& c : n.childrenLocked())
            if (FakeNode* found = search(*c)) return found;
        return nullptr;
    };
    return search(*tree_->root);
}

FakeNode& FakeAutomation::node(const std::wstring& key) {
    FakeNode* n = find(key);
    if (!n) throw std::out_of_range("FakeAutomation::node: no node with that key");
    return *n;
}

// The node must be owned by a shared_ptr, as those of the tree are; shared_from_this() throws
// std::bad_weak_ptr otherwise.
ElementPtr FakeAutomation::elementFor(FakeNode& node, const CacheRequest* cache) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return FakeElement::makeLocked(tree_, node.shared_from_this(), cache);
}

void FakeAutomation::setFocus(FakeNode* node, bool raiseEvent) {
    {
        std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
        // Held weakly, so having the focus does not keep a node in memory.
        tree_->focus = node ? node->weak_from_this() : std::weak_ptr<FakeNode>();
    }
    // Raised after the block above has released the lock, so the hub is not entered with the tree
    // locked by this method. Another thread may move the focus in between; the event still names
    // `node`.
    if (node && raiseEvent) raiseFocusChanged(*node);
}

FakeNode* FakeAutomation::focus() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    auto f = tree_->focus.lock();
    // Locking the weak pointer is not enough: a node taken off the desktop can still be owned by
    // someone, so it is asked whether it is alive. Both cases give null.
    return f && f->aliveLocked() ? f.get() : nullptr;
}

// --- Events ---

void FakeAutomation::raiseFocusChanged(FakeNode& sender) { hub_->raiseFocusChanged(elementFor(sender)); }

// The argument is built first: elementFor() takes and releases the tree's lock before the hub is
// entered. The other raise methods work the same way.
void FakeAutomation::raiseAutomationEvent(FakeNode& sender, EventId eventId) {
    hub_->raiseAutomationEvent(elementFor(sender), eventId);
}

void FakeAutomation::raiseCaretMoved(FakeNode& sender, int caretOffset) {
    hub_->raiseCaretMoved(elementFor(sender), eventid::TextSelectionChanged, caretOffset);
}

void FakeAutomation::raisePropertyChanged(FakeNode& sender, PropertyId propertyId, const PropertyValue& newValue) {
    hub_->raisePropertyChanged(elementFor(sender), propertyId, newValue);
}

// The value is stored before the event goes out, so a handler that reads the property back does
// not find the old one. The two steps share no lock: if another thread sets the property in
// between, the event still carries `newValue`.
void FakeAutomation::changeProperty(FakeNode& sender, PropertyId propertyId, const PropertyValue& newValue) {
    sender.set(propertyId, newValue);
    raisePropertyChanged(sender, propertyId, newValue);
}

void FakeAutomation::raiseStructureChanged(FakeNode& sender, StructureChangeType changeType) {
    hub_->raiseStructureChanged(elementFor(sender), changeType, {42, sender.serial()});
}

void FakeAutomation::waitForEvents() { hub_->waitIdle(); }

std::size_t FakeAutomation::handlerCount() const { return hub_->registrationCount(); }

// --- Failures and the call log ---

void FakeAutomation::failCalls(const std::wstring& element, const std::string& operation, int arg, int times,
                               CallError error) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    // Rules add up: a further call appends one instead of replacing the last. An error of None
    // would mean success, so it is stored as Failed.
    tree_->failures.push_back(FakeTree::Failure{element, operation, arg, times,
                                                error == CallError::None ? CallError::Failed : error});
}

void FakeAutomation::clearFailures() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    tree_->failures.clear();
}

void FakeAutomation::holdCalls(const std::wstring& element, const std::string& operation, int arg,
                               std::chrono::milliseconds timeout) {
    // Takes holdMutex, not the tree's mutex: a held call keeps the latter, and this thread would
    // then wait for the very call it wants to control.
    std::lock_guard<std::mutex> guard(tree_->holdMutex);
    // There is one hold at a time, so a second holdCalls() overwrites the first. The counters
    // `waiting` and `held` are left as they are.
    tree_->hold.active = true;
    tree_->hold.element = element;
    tree_->hold.operation = operation;
    tree_->hold.arg = arg;
    tree_->hold.timeout = timeout;
}

void FakeAutomation::releaseCalls() {
    std::lock_guard<std::mutex> guard(tree_->holdMutex);
    // Cleared under the mutex before the notification, so a waiter that wakes finds the hold
    // already ended.
    tree_->hold.active = false;
    tree_->holdChanged.notify_all();
}

bool FakeAutomation::waitForHeldCall(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(tree_->holdMutex);
    // A call that is already waiting gives true at once, so it does not matter which thread gets
    // there first. The condition variable also signals releases, hence the predicate decides what
    // a wakeup means.
    return tree_->holdChanged.wait_for(lock, timeout, [&] { return tree_->hold.waiting > 0; });
}

bool FakeAutomation::waitForNoHeldCall(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(tree_->holdMutex);
    // Also true at once when no call has reached the hold yet, so it proves that a call has ended
    // only after waitForHeldCall() has seen it start.
    return tree_->holdChanged.wait_for(lock, timeout, [&] { return tree_->hold.waiting == 0; });
}

int FakeAutomation::heldCalls() const {
    std::lock_guard<std::mutex> guard(tree_->holdMutex);
    return tree_->hold.held;
}

std::vector<FakeCall> FakeAutomation::calls() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return tree_->calls;
}

// An empty `element` turns the filter off. With "parent" logged on a, b and a, asking for a gives
// 2 and asking for the empty key gives 3.
int FakeAutomation::countCalls(const std::string& operation, const std::wstring& element) const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    int n = 0;
    for (const auto& c : tree_->calls)
        if (c.operation == operation && (element.empty() || c.element == element)) ++n;
    return n;
}

void FakeAutomation::clearCalls() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    tree_->calls.clear();
}

// --- Automation: elements ---

CallResult<ElementPtr> FakeAutomation::getRootElement(const CacheRequest* cache) {
    // Held from enter() until the element is made, so the scripted outcome and the result belong
    // to one state of the tree. The element calls below do the same.
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = enter(nullptr, "rootElement"); e != CallError::None) return e;
    return FakeElement::makeLocked(tree_, tree_->root, cache);
}

CallResult<ElementPtr> FakeAutomation::getFocusedElement(const CacheRequest* cache) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = enter(nullptr, "focusedElement"); e != CallError::None) return e;
    auto f = tree_->focus.lock();
    // Having no focus is a success with a null element, not an error, so callers must check the
    // pointer as well as the status. A focused node that was removed counts as no focus.
    if (!f || !f->aliveLocked()) return ElementPtr();
    return FakeElement::makeLocked(tree_, f, cache);
}

CallResult<ElementPtr> FakeAutomation::elementFromPoint(Point point, const CacheRequest* cache) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = enter(nullptr, "elementFromPoint"); e != CallError::None) return e;
    // Never made from a null node: a point outside every child falls back to the root. The call
    // was entered without an element, so a rule for this operation cannot be aimed at the node
    // that is hit.
    return FakeElement::makeLocked(tree_, nodeAtPointLocked(point), cache);
}

CallResult<ElementPtr> FakeAutomation::elementFromHandle(NativeWindowHandle window, const CacheRequest* cache) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    // Looked up before enter(), so failure rules and the log can go by the window's node. For an
    // unknown window enter() gets null, and a scripted error still wins over InvalidArgument.
    NodePtr node = nodeForWindowLocked(window);
    if (CallError e = enter(node.get(), "elementFromHandle"); e != CallError::None) return e;
    if (!node) return CallError::InvalidArgument;
    return FakeElement::makeLocked(tree_, node, cache);
}

CallResult<bool> FakeAutomation::compareElements(const ElementPtr& a, const ElementPtr& b) {
    NodePtr na = nodeOf(a), nb = nodeOf(b);
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = enter(na.get(), "compareElements"); e != CallError::None) return e;
    if (!na || !nb) return CallError::InvalidArgument;
    // Compares nodes, so two handles made at different times for one node are equal. Whether the
    // nodes are still on the desktop is not asked.
    return na == nb;
}

// The root is returned without testing its own rectangle, so callers need no null check.
NodePtr FakeAutomation::nodeAtPointLocked(Point point) {
    NodePtr hit = hitTest(*tree_->root, point);
    return hit ? hit : tree_->root;
}

NodePtr FakeAutomation::nodeForWindowLocked(NativeWindowHandle window) {
    // Without this, a node whose handle property reads 0 would pass for the window.
    if (window == 0) return nullptr;
    // Property values are equal only when both type and number agree, so the handle is cast to
    // std::int32_t first. A node that stores the same number as another type is not found.
    const PropertyValue wanted = static_cast<std::int32_t>(window);
    // Tests a node before its children, so an outer node wins over an inner one with the same
    // handle.
    std::function<NodePtr(const NodePtr&)> search = [&](const NodePtr& n) -> NodePtr {
        auto read = n->propertyLocked(property::NativeWindowHandle);
        if (read.ok() && read.value() == wanted) return n;
        for (const auto& c : n->childrenLocked())
            if (NodePtr found = search(c)) return found;
        return nullptr;
    };
    return search(tree_->root);
}

// --- Automation: walkers, conditions, cache requests ---

CallResult<TreeWalkerPtr> FakeAutomation::rawViewWalker() {
    // The base class builds the walker; this override only adds the scripted failure and the log
    // entry. The other walker, condition and cache request methods follow the same pattern.
    if (CallError e = enter(nullptr, "rawViewWalker"); e != CallError::None) return e;
    return Automation::rawViewWalker();
}

CallResult<TreeWalkerPtr> FakeAutomation::controlViewWalker() {
    if (CallError e = enter(nullptr, "controlViewWalker"); e != CallError::None) return e;
    return Automation::controlViewWalker();
}

CallResult<TreeWalkerPtr> FakeAutomation::contentViewWalker() {
    if (CallError e = enter(nullptr, "contentViewWalker"); e != CallError::None) return e;
    return Automation::contentViewWalker();
}

CallResult<TreeWalkerPtr> FakeAutomation::createTreeWalker(ConditionPtr condition) {
    if (CallError e = enter(nullptr, "createTreeWalker"); e != CallError::None) return e;
    return Automation::createTreeWalker(std::move(condition));
}

CallResult<ConditionPtr> FakeAutomation::createTrueCondition() {
    // The three condition makers share one operation name, so a rule without an id argument
    // affects all of them and countCalls() adds them up.
    if (CallError e = enter(nullptr, "createCondition"); e != CallError::None) return e;
    return Automation::createTrueCondition();
}

CallResult<ConditionPtr> FakeAutomation::createPropertyCondition(PropertyId id, PropertyValue value) {
    // Passes the property id, so a rule can single out conditions on one property; the other two
    // makers pass the default -1.
    if (CallError e = enter(nullptr, "createCondition", id); e != CallError::None) return e;
    return Automation::createPropertyCondition(id, std::move(value));
}

CallResult<ConditionPtr> FakeAutomation::createNotCondition(ConditionPtr condition) {
    if (CallError e = enter(nullptr, "createCondition"); e != CallError::None) return e;
    return Automation::createNotCondition(std::move(condition));
}

CallResult<CacheRequestPtr> FakeAutomation::createCacheRequest() {
    if (CallError e = enter(nullptr, "createCacheRequest"); e != CallError::None) return e;
    return Automation::createCacheRequest();
}

// --- Automation: events ---

// An element of this desktop that is still on it; anything else cannot take a registration.
CallStatus FakeAutomation::checkElement(const ElementPtr& element) const {
    NodePtr node = nodeOf(element);
    // The tree is compared too, because an element of another FakeAutomation has a valid node that
    // this hub must not register.
    if (!node || node->tree() != tree_.get()) return CallError::InvalidArgument;
    // Uses alive(), not aliveLocked(), since no lock is held here. The node may still be removed
    // between this check and the registration.
    if (!node->alive()) return CallError::ElementNotAvailable;
    return {};
}

CallStatus FakeAutomation::addFocusChangedEventHandler(const CacheRequest* cache,
                                                   std::shared_ptr<FocusChangedEventHandler> handler) {
    // Focus events are registered for the whole desktop, so there is no element to check.
    if (CallError e = enter(nullptr, "addFocusChangedEventHandler"); e != CallError::None) return e;
    return hub_->addFocusChanged(cache, std::move(handler));
}

CallStatus FakeAutomation::removeFocusChangedEventHandler(const std::shared_ptr<FocusChangedEventHandler>& handler) {
    if (CallError e = enter(nullptr, "removeFocusChangedEventHandler"); e != CallError::None) return e;
    return hub_->removeFocusChanged(handler);
}

CallStatus FakeAutomation::addAutomationEventHandler(EventId eventId, const ElementPtr& element, TreeScope scope,
                                                 const CacheRequest* cache,
                                                 std::shared_ptr<AutomationEventHandler> handler) {
    // Comes before checkElement(), so a scripted error wins: with a Timeout rule, a removed
    // element gives Timeout, not ElementNotAvailable. The temporary from nodeOf() lives until
    // enter() returns, which keeps the raw pointer valid.
    if (CallError e = enter(nodeOf(element).get(), "addAutomationEventHandler", eventId); e != CallError::None)
        return e;
    if (CallStatus s = checkElement(element); s.failed()) return s;
    return hub_->addAutomationEvent(eventId, element, scope, cache, std::move(handler));
}

CallStatus FakeAutomation::removeAutomationEventHandler(EventId eventId, const ElementPtr& element,
                                                    const std::shared_ptr<AutomationEventHandler>& handler) {
    // No checkElement() here or in the other remove methods: a handler must remain removable after
    // its element has left the desktop.
    if (CallError e = enter(nodeOf(element).get(), "removeAutomationEventHandler", eventId); e != CallError::None)
        return e;
    return hub_->removeAutomationEvent(eventId, element, handler);
}

CallStatus FakeAutomation::addPropertyChangedEventHandler(const ElementPtr& element, TreeScope scope,
                                                      const CacheRequest* cache,
                                                      std::shared_ptr<PropertyChangedEventHandler> handler,
                                                      const std::vector<PropertyId>& properties) {
    // The property list is not passed to enter(), so a rule can be aimed at the element but not at
    // one of the properties.
    if (CallError e = enter(nodeOf(element).get(), "addPropertyChangedEventHandler"); e != CallError::None) return e;
    if (CallStatus s = checkElement(element); s.failed()) return s;
    return hub_->addPropertyChanged(element, scope, cache, std::move(handler), properties);
}

CallStatus FakeAutomation::removePropertyChangedEventHandler(const ElementPtr& element,
                                                         const std::shared_ptr<PropertyChangedEventHandler>& handler) {
    if (CallError e = enter(nodeOf(element).get(), "removePropertyChangedEventHandler"); e != CallError::None)
        return e;
    return hub_->removePropertyChanged(element, handler);
}

CallStatus FakeAutomation::addStructureChangedEventHandler(const ElementPtr& element, TreeScope scope,
                                                       const CacheRequest* cache,
                                                       std::shared_ptr<StructureChangedEventHandler> handler) {
    if (CallError e = enter(nodeOf(element).get(), "addStructureChangedEventHandler"); e != CallError::None)
        return e;
    if (CallStatus s = checkElement(element); s.failed()) return s;
    return hub_->addStructureChanged(element, scope, cache, std::move(handler));
}

CallStatus FakeAutomation::removeStructureChangedEventHandler(const ElementPtr& element,
                                                          const std::shared_ptr<StructureChangedEventHandler>& handler) {
    if (CallError e = enter(nodeOf(element).get(), "removeStructureChangedEventHandler"); e != CallError::None)
        return e;
    return hub_->removeStructureChanged(element, handler);
}

CallStatus FakeAutomation::removeAllEventHandlers() {
    if (CallError e = enter(nullptr, "removeAllEventHandlers"); e != CallError::None) return e;
    return hub_->removeAll();
}

// --- Automation: custom properties ---

CallResult<PropertyId> FakeAutomation::registerProperty(const std::wstring& programmaticName, PropertyType) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = enter(nullptr, "registerProperty"); e != CallError::None) return e;
    if (programmaticName.empty()) return CallError::InvalidArgument;
    auto it = tree_->customIds.find(programmaticName);
    // Registering a name again gives its first id, whatever type is passed this time.
    if (it != tree_->customIds.end()) return it->second;
    // The map's size serves as the counter: the first name gets kFirstCustomPropertyId, the second
    // that plus 1. It must be read before the insertion below, and names must never be erased, or
    // an id would be handed out twice.
    const PropertyId id = FakeTree::kFirstCustomPropertyId + static_cast<PropertyId>(tree_->customIds.size());
    tree_->customIds[programmaticName] = id;
    // Both maps must change together, as one is the reverse of the other.
    tree_->customNames[id] = programmaticName;
    return id;
}

// --- Automation: legacy objects ---

CallResult<LegacyAccessiblePtr> FakeAutomation::legacyObjectFromWindow(NativeWindowHandle window, std::int32_t objectId) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    NodePtr node = nodeForWindowLocked(window);
    if (CallError e = enter(node.get(), "legacyFromWindow", objectId); e != CallError::None) return e;
    if (!node) return CallError::InvalidArgument;
    // Only kObjectIdCaret asks for the caret's object; every other object id gives the object of
    // the window's node itself.
    return fakeautomation::makeLegacyObject(tree_, node, objectId == kObjectIdCaret, kChildIdSelf);
}

CallResult<LegacyAccessiblePtr> FakeAutomation::legacyObjectFromEvent(NativeWindowHandle window, std::int32_t objectId,
                                                                  std::int32_t childId) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    NodePtr node = nodeForWindowLocked(window);
    if (CallError e = enter(node.get(), "legacyFromEvent", objectId); e != CallError::None) return e;
    if (!node) return CallError::InvalidArgument;
    // Differs from legacyObjectFromWindow() in passing on the caller's child id, which is not
    // checked here.
    return fakeautomation::makeLegacyObject(tree_, node, objectId == kObjectIdCaret, childId);
}

CallResult<LegacyAccessiblePtr> FakeAutomation::legacyObjectFromPoint(Point point) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    // Unlike elementFromPoint(), this finds the node first and enters the call with it, so rules
    // can name the node that is hit. The root fallback makes a null check needless.
    NodePtr node = nodeAtPointLocked(point);
    if (CallError e = enter(node.get(), "legacyFromPoint"); e != CallError::None) return e;
    return fakeautomation::makeLegacyObject(tree_, node, false, kChildIdSelf);
}

}  // namespace platform
