// AT-SPI2 events to the layer's events.
#include "platform/real/atspi/atspi_events.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/automation/call_deadline.h"
#include "platform/automation/read_scope.h"
#include "platform/real/atspi/atspi_markup.h"
#include "platform/real/atspi/atspi_patterns.h"
#include "platform/real/atspi/atspi_row_text.h"
#include "platform/real/atspi/atspi_tab_name.h"
#include "platform/real/atspi/atspi_tree_rows.h"
#include "platform/real/atspi/atspi_x11_frames.h"
#include "platform/real/keyboard_hold.h"

namespace platform::atspi {

namespace {

constexpr const char* kStateFocused = "object:state-changed:focused";
constexpr const char* kCaretMoved = "object:text-caret-moved";
constexpr const char* kTextSelectionChanged = "object:text-selection-changed";
constexpr const char* kTextChanged = "object:text-changed";
constexpr const char* kStateShowing = "object:state-changed:showing";
constexpr const char* kSelectionChanged = "object:selection-changed";
constexpr const char* kStateSelected = "object:state-changed:selected";
constexpr const char* kNameChanged = "object:property-change:accessible-name";
constexpr const char* kStateChecked = "object:state-changed:checked";
// A push button's toggle, where its toolkit tells it so (atspi::pressedPushButtonsToggle).
constexpr const char* kStatePressed = "object:state-changed:pressed";
constexpr const char* kStateExpanded = "object:state-changed:expanded";
constexpr const char* kValueChanged = "object:property-change:accessible-value";
constexpr const char* kValueChangedNew = "object:value-changed";  // the newer name of the same event
constexpr const char* kChildrenChanged = "object:children-changed";
constexpr const char* kWindowActivated = "window:activate";
// The legacy focus event: a gain some programs tell without a change of the focused state.
constexpr const char* kLegacyFocus = "focus:";
// A table that keeps the focus tells its current cell so (a spreadsheet's sheet).
constexpr const char* kActiveDescendant = "object:active-descendant-changed";

bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isMenuRole(std::uint32_t role) { return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU; }

// Tables and trees (AT-SPI2 trees are tables whose rows are cells).
bool isTableRole(std::uint32_t role) {
    return role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TREE;
}

// An object that takes the focus itself and has it.
bool holdsOwnFocus(const StateSet& states) {
    return states.has(ATSPI_STATE_FOCUSABLE) && states.has(ATSPI_STATE_FOCUSED);
}

bool isLayoutBoxRole(std::uint32_t role) {
    return role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_SECTION ||
           role == ATSPI_ROLE_REDUNDANT_OBJECT || role == ATSPI_ROLE_UNKNOWN;
}

// Containers that toolkits hand the focus without a move of the user's: layout boxes while another
// program holds the keyboard, and (Qt) a list or tree right after its item took the focus. Unless
// they are marked focusable they take no input of their own.
bool isPassThroughRole(std::uint32_t role) {
    return isLayoutBoxRole(role) || role == ATSPI_ROLE_LIST ||
           role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_TREE_TABLE ||
           role == ATSPI_ROLE_TABLE;
}

// A state change of the object that gained the focus this long ago or less is part of that gain
// (toolkits check a radio button right after moving the focus onto it).
constexpr auto kFocusSettle = std::chrono::milliseconds(300);
// How long after a focus gain came the press that moved the focus may be noted, its hook thread busy.
constexpr auto kPressNotedLate = std::chrono::milliseconds(50);
// How long a table whose current cell moved while it was away waits for the new cell's event.
constexpr auto kMovedCellWait = std::chrono::milliseconds(300);
// How long a tab list that took the focus waits for its program to tell its shown tab (a program
// busy as the focus moves answers after the calls' own timeout on a loaded machine).
constexpr auto kShownTabWait = std::chrono::milliseconds(1000);

constexpr gint32 kMaxValueChars = 1024;  // of a text whose value changed

}  // namespace

// A window's activation names the application that the focus moves to, before its control's gain
// (and when it sends none: a window activated again).
std::vector<std::string> eventNamesForFocus() {
    return {kStateFocused, kWindowActivated, kActiveDescendant, kLegacyFocus};
}

std::vector<std::string> eventNamesForEvent(EventId eventId) {
    switch (eventId) {
    case eventid::TextSelectionChanged: return {kCaretMoved, kTextSelectionChanged};
    case eventid::TextChanged: return {kTextChanged};
    case eventid::MenuOpened: return {kStateShowing};
    case eventid::ElementSelected: return {kSelectionChanged};
    case eventid::ElementAddedToSelection: return {kStateSelected, kStateChecked};  // checked: radio buttons
    case eventid::ElementRemovedFromSelection: return {kStateSelected};
    default: return {};
    }
}

std::vector<std::string> eventNamesForProperty(PropertyId propertyId) {
    switch (propertyId) {
    case property::Name: return {kNameChanged};
    case property::ToggleState: return {kStateChecked, kStatePressed};
    case property::ExpandCollapseState: return {kStateExpanded};
    case property::ValueValue:
    case property::RangeValueValue: return {kValueChanged, kValueChangedNew};
    default: return {};
    }
}

std::vector<std::string> eventNamesForStructure() { return {kChildrenChanged}; }

namespace {

template <class K>
std::uint32_t bitsOf(std::initializer_list<K> kinds) {
    std::uint32_t bits = 0;
    for (K kind : kinds) bits |= 1u << kind;
    return bits;
}

}  // namespace

void EventRouter::want(Need need) {
    std::vector<std::string> fresh;
    {
        std::lock_guard<std::mutex> lock(registerMutex_);
        wanted_.fetch_or(need.kinds);
        if (backend_.bus)
            for (const std::string& name : need.names)
                if (registered_.insert(name).second) fresh.push_back(name);
        needs_.push_back(std::move(need));
        narrowToNeeds();
    }
    // Asked outside the lock (the registry is another process); the bus asks a later bus again.
    for (const std::string& name : fresh) backend_.bus->registerEvent(name);
}

constexpr int kWithdrawDelayMs = 1000;

template <class Match>
void EventRouter::release(Match matches, bool now) {
    std::lock_guard<std::mutex> lock(registerMutex_);
    needs_.erase(std::remove_if(needs_.begin(), needs_.end(), matches), needs_.end());
    std::uint32_t kinds = 0;
    for (const Need& need : needs_) kinds |= need.kinds;
    wanted_.store(kinds);
    narrowToNeeds();
    if (now || !backend_.bus) {
        withdrawUnneeded();
    } else if (!withdrawalPlanned_) {
        withdrawalPlanned_ = true;
        backend_.bus->runLater(kWithdrawDelayMs, [this] {
            std::lock_guard<std::mutex> later(registerMutex_);
            withdrawalPlanned_ = false;
            withdrawUnneeded();
        });
    }
}

void EventRouter::narrowToNeeds() {
    if (!backend_.bus) return;
    // Per event name: the applications its registrations sit in. A registration on the desktop (or
    // on no element) needs every application's focus gains (the focus moves to another one) and
    // structure changes (subtitles of a player in the background), and of its other kinds only those
    // of the application that holds the focus: another one's flood of shows and hides then costs
    // nothing. While no focus is known yet, every application's.
    // A registration on another element takes all its application's events while that application
    // holds the focus (the element's descendants' too), and only the element's own while another one
    // does: the handlers on the focus an application lost are released only a moment later (much
    // later when their release waits behind that application's flood of renames and text changes).
    std::map<std::string, std::set<std::string>> senders;
    std::map<std::string, std::vector<ObjectRef>> objects;
    std::set<std::string> everywhere;
    for (const Need& need : needs_)
        for (const std::string& name : need.names) {
            if (!startsWith(name.c_str(), "object:")) continue;  // window events: the bus's own rule
            if (!need.element.isNull() && need.element.bus != desktopRef().bus) {
                if (focusApplication_.empty() || need.element.bus == focusApplication_)
                    senders[name].insert(need.element.bus);
                else
                    objects[name].push_back(need.element);
            } else if (need.what == kFocusTag || need.what == kStructureTag || focusApplication_.empty())
                everywhere.insert(name);
            else
                senders[name].insert(focusApplication_);
        }
    {
        // Events sent before the bus had the new rules are dropped on arrival by the same measure.
        std::lock_guard<std::mutex> lock(senderMutex_);
        // Focus gains, active cells and structure changes are taken from every application by their
        // own rules (fromWantedSender lets them through): they make no other sender wanted.
        fromEverySender_ = false;
        for (const std::string& name : everywhere)
            fromEverySender_ |= name != kStateFocused && name != kActiveDescendant && name != kChildrenChanged;
        senders_.clear();
        for (const auto& entry : senders) senders_.insert(entry.second.begin(), entry.second.end());
        objects_.clear();
        for (const auto& entry : objects) objects_.insert(objects_.end(), entry.second.begin(), entry.second.end());
    }
    std::set<std::string> rules;
    for (const std::string& name : everywhere) rules.insert(Bus::objectEventRule(name, ""));
    for (const auto& entry : senders)
        if (!everywhere.count(entry.first))
            for (const std::string& sender : entry.second) rules.insert(Bus::objectEventRule(entry.first, sender));
    for (const auto& entry : objects)
        if (!everywhere.count(entry.first))
            for (const ObjectRef& object : entry.second)
                rules.insert(Bus::objectEventRule(entry.first, object.bus, object.path));
    backend_.bus->setObjectEventRules(std::move(rules));
}

namespace {

std::mutex probeMutex;
std::function<void(const std::string&, const std::string&)> probeFunction;
std::atomic<bool> probeSet{false};

std::function<void(const std::string&, const std::string&)> routingProbe() {
    if (!probeSet.load()) return {};
    std::lock_guard<std::mutex> lock(probeMutex);
    return probeFunction;
}

}  // namespace

void setRoutingProbe(std::function<void(const std::string& what, const std::string& path)> probe) {
    std::lock_guard<std::mutex> lock(probeMutex);
    probeSet.store(bool(probe));
    probeFunction = std::move(probe);
}

namespace {
// The order in which the focus gain being routed on this thread came, among gains and activations.
thread_local std::uint64_t routedGainOrder = 0;
// The gain routed on this thread is a text field's whose inner text took the focus: the field holds
// the focus by that gain, as a combo box by its part's, though its states never show it.
thread_local bool routedThroughInnerText = false;
// The gain routed on this thread was dropped because its routing's time ran out before it was told.
thread_local bool routedGainDropped = false;
// The gain routed on this thread was no move yet: its object's states did not show the focus it told.
thread_local bool routedGainTooEarly = false;
// The gain routed on this thread is of the shown tab a tab list (or the box that holds it) was read
// for: the list's gain, not the tab's own.
thread_local bool routedForHolder = false;
}  // namespace

constexpr std::size_t kMaxLateApplications = 64;

bool EventRouter::followFocus(const std::string& application, std::uint64_t order, bool activation) {
    std::string current;
    bool late = false;
    {
        std::lock_guard<std::mutex> lock(registerMutex_);
        // A gain routed after a newer window activation came: the activation tells where the focus is.
        if (order < focusOrder_) return false;
        if (application.empty() || application == focusApplication_) {
            focusOrder_ = order;
            return true;
        }
        current = focusApplication_;
        late = lateApplications_.count(application) > 0;
    }
    // An application's activation, and the gains after an activation of it found late, are taken
    // only where X does not show the keyboard still with the application followed now (asked
    // outside the lock: X and the bus answer).
    if (!current.empty() && (activation || late) && keyboardStaysWith(current, application)) {
        if (activation) {
            std::lock_guard<std::mutex> lock(registerMutex_);
            if (lateApplications_.size() >= kMaxLateApplications) lateApplications_.clear();
            lateApplications_.insert(application);
        }
        return false;
    }
    std::lock_guard<std::mutex> lock(registerMutex_);
    if (order < focusOrder_) return false;
    focusOrder_ = order;
    lateApplications_.erase(application);
    if (application == focusApplication_) return true;
    focusApplication_ = application;
    narrowToNeeds();
    return true;
}

bool EventRouter::keyboardStaysWith(const std::string& current, const std::string& application) {
    const std::int32_t shown = processOfWindow(keyboardClientWindow());
    if (!shown) return false;  // X cannot tell: no window has the keyboard, or it names no process
    auto pid = backend_.processIdOf(application);
    if (pid.failed() || pid.value() == shown) return false;
    // A process X knows nothing of as the followed one (a sandboxed program seen through a proxy)
    // may still be where the keyboard is: only the followed application's own window tells.
    auto currentPid = backend_.processIdOf(current);
    return currentPid.ok() && currentPid.value() == shown;
}

bool EventRouter::fromWantedSender(const Bus::Event& event) {
    // Wanted from every application when wanted at all (wanted(Focus), wanted(Children) tell).
    if (std::strcmp(event.member, "ActiveDescendantChanged") == 0 || std::strcmp(event.member, "ChildrenChanged") == 0)
        return true;
    if (std::strcmp(event.member, "StateChanged") == 0) {
        const gchar* detail = nullptr;
        g_variant_get_child(event.args, 0, "&s", &detail);
        if (detail && std::strcmp(detail, "focused") == 0) return true;  // wanted from every application
    }
    std::lock_guard<std::mutex> lock(senderMutex_);
    return fromEverySender_ || senders_.count(event.source.bus) > 0 ||
           std::find(objects_.begin(), objects_.end(), event.source) != objects_.end();
}

void EventRouter::withdrawUnneeded() {
    std::set<std::string> needed;
    for (const Need& need : needs_) needed.insert(need.names.begin(), need.names.end());
    for (auto it = registered_.begin(); it != registered_.end();) {
        // A withdrawal that fails leaves the name as registered: its events are dropped on arrival.
        if (!needed.count(*it) && backend_.bus && backend_.bus->deregisterEvent(*it).ok())
            it = registered_.erase(it);
        else
            ++it;
    }
}

void EventRouter::wantFocus(const void* handler) {
    want({handler, ObjectRef{}, kFocusTag, bitsOf({Focus}), eventNamesForFocus()});
}

void EventRouter::wantEvent(EventId eventId, const ObjectRef& element, const void* handler) {
    std::uint32_t kinds = 0;
    switch (eventId) {
    case eventid::TextSelectionChanged: kinds = bitsOf({Caret, TextSelection}); break;
    case eventid::TextChanged: kinds = bitsOf({TextChange}); break;
    case eventid::MenuOpened: kinds = bitsOf({MenuShown}); break;
    case eventid::ElementSelected: kinds = bitsOf({Selection}); break;
    case eventid::ElementAddedToSelection:
    case eventid::ElementRemovedFromSelection: kinds = bitsOf({Selected}); break;
    default: return;
    }
    want({handler, element, int(eventId), kinds, eventNamesForEvent(eventId)});
}

void EventRouter::wantProperties(const std::vector<PropertyId>& properties, const ObjectRef& element,
                                 const void* handler) {
    Need need{handler, element, kPropertyTag, 0, {}};
    for (PropertyId id : properties) {
        switch (id) {
        case property::Name: need.kinds |= bitsOf({Name}); break;
        case property::ToggleState: need.kinds |= bitsOf({Checked}); break;
        case property::ExpandCollapseState: need.kinds |= bitsOf({Expanded}); break;
        case property::ValueValue:
        case property::RangeValueValue: need.kinds |= bitsOf({Value}); break;
        default: continue;
        }
        for (std::string& name : eventNamesForProperty(id)) need.names.push_back(std::move(name));
    }
    want(std::move(need));
}

void EventRouter::wantStructure(const ObjectRef& element, const void* handler) {
    want({handler, element, kStructureTag, bitsOf({Children}), eventNamesForStructure()});
}

void EventRouter::releaseFocus(const void* handler) {
    release([&](const Need& n) { return n.what == kFocusTag && n.handler == handler; });
}

void EventRouter::releaseEvent(EventId eventId, const ObjectRef& element, const void* handler) {
    release([&](const Need& n) { return n.what == int(eventId) && n.handler == handler && n.element == element; });
}

void EventRouter::releaseProperties(const ObjectRef& element, const void* handler) {
    release([&](const Need& n) { return n.what == kPropertyTag && n.handler == handler && n.element == element; });
}

void EventRouter::releaseStructure(const ObjectRef& element, const void* handler) {
    release([&](const Need& n) { return n.what == kStructureTag && n.handler == handler && n.element == element; });
}

void EventRouter::releaseAll() {
    release([](const Need&) { return true; }, true);
}

ObjectRef EventRouter::lastFocus() const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return focusLost_ ? ObjectRef{} : lastFocus_;
}

ObjectRef EventRouter::lastFocusGained() const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return lastFocus_;
}

ObjectRef EventRouter::newestToldGain() const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return queuedGain_;
}

namespace {

constexpr const char* kFocusLane = "\x01" "focus";  // no bus name starts so
constexpr std::size_t kMaxKeptRoles = 4096;

// How long the routing of one event may take: in all, and waiting for answers that do not come.
// Generous: each call has its own timeout, and a loaded machine answers slowly; a hung application
// is cut short sooner by a focus gain elsewhere.
constexpr auto kRouteBudget = std::chrono::milliseconds(10000);
constexpr auto kRouteUnanswered = std::chrono::milliseconds(2000);
// A focus gain elsewhere lets the one under way finish in this time (an application that answers
// does; browsers send gains from two processes at once), and cuts it short after.
constexpr auto kSupersededGrace = std::chrono::milliseconds(300);
// A gain whose routing ran out of time is tried again after this delay. While its application does
// not answer (busy for seconds on a loaded machine), each try asks it once for the object's role, with
// the short timeout, until this long after the gain came: a hung one is given up then. Tries whose
// routing ran and still ran out of time (the application answers slowly, or the object does not show
// the focus yet) are counted: this many at most.
constexpr int kGainRetryDelayMs = 250;
constexpr auto kGainAwaited = std::chrono::milliseconds(12000);
constexpr int kGainRetries = 8;

EventLanes::Options laneOptions() {
    EventLanes::Options options;
    options.threads = 4;
    options.laneLimit = 256;
    options.totalLimit = 1024;
    options.budget = kRouteBudget;
    options.unanswered = kRouteUnanswered;
    options.supersededGrace = kSupersededGrace;
    return options;
}

std::string keyOf(const char* kind, const std::string& detail, const ObjectRef& source) {
    return std::string(kind) + '\n' + detail + '\n' + source.path;
}

}  // namespace

EventRouter::EventRouter(Backend& backend, AutomationEventHub& hub)
    : backend_(backend), hub_(hub), lanes_(laneOptions()) {}

EventRouter::~EventRouter() = default;

bool EventRouter::stillCurrent() {
    CallDeadline* deadline = CallDeadline::current();
    return !deadline || !deadline->expired();
}

void EventRouter::onConnection(bool) {
    // Bus names of a new bus are given out afresh: nothing known of the last one's objects holds.
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        lastFocus_ = ObjectRef{};
        focusChecked_.reset();
        toldFocus_ = ToldFocus{};
        queuedGain_ = ObjectRef{};
        priorGain_ = ObjectRef{};
        waitingGain_ = ObjectRef{};
        lastToldGain_ = ObjectRef{};
        activatedApplication_.clear();
        focusLost_ = false;
        lastFocusShown_ = true;
        lastFocusToldItself_ = true;
        routing_ = ObjectRef{};
        routingLost_ = false;
        activeTable_ = activeCell_ = ObjectRef{};
        focusBeforeMenu_ = ObjectRef{};
        toldItemContainer_ = toldItem_ = ObjectRef{};
        foundRowTable_ = ObjectRef{};
        foundRowText_.clear();
    }
    heldFocus_.clear();
    {
        std::lock_guard<std::mutex> lock(menuMutex_);
        openMenu_ = ObjectRef{};
    }
    {
        std::lock_guard<std::mutex> lock(spinMutex_);
        spin_ = ObjectRef{};
        spinValue_.reset();
    }
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        roles_.clear();
    }
    backend_.noteFocus(ObjectRef{}, true);
    backend_.toldStates.forget();
    backend_.forgetBusNames();
    // The rules naming the last connection's applications stay until the first focus gain on this
    // one (told by every application) names the new ones: registerMutex_ is not taken here, its
    // holders may wait for this connection.
}

CallResult<std::uint32_t> EventRouter::roleOf(const ObjectRef& ref) {
    const std::string key = ref.bus + '\n' + ref.path;
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        if (auto it = roles_.find(key); it != roles_.end()) return it->second;
    }
    auto role = readRole(backend_, ref);
    if (role.ok()) {
        std::lock_guard<std::mutex> lock(roleMutex_);
        if (roles_.size() >= kMaxKeptRoles) roles_.clear();
        roles_[key] = role.value();
    }
    return role;
}

bool EventRouter::isKeptLayoutBox(const ObjectRef& ref) const {
    std::lock_guard<std::mutex> lock(roleMutex_);
    auto it = roles_.find(ref.bus + '\n' + ref.path);
    if (it == roles_.end()) return false;
    return it->second == ATSPI_ROLE_PANEL || it->second == ATSPI_ROLE_FILLER;
}

void EventRouter::queueFocus(const ObjectRef& source, bool gained) {
    ObjectRef waiting;
    // A layout box that took the focus itself (a browser's content panel), as kept from its routing.
    const bool keptBox = gained && isKeptLayoutBox(source);
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (!gained) {
            if (source == queuedGain_) queuedGain_ = ObjectRef{};
            if (source == priorGain_) priorGain_ = ObjectRef{};
        } else {
            if (source == queuedGain_ && !(source == lastFocus_ && !lastFocusShown_)) return;
            waiting = waitingGain_;
            // A layout box told again while it never lost the focus (read last, or told just before
            // the gain under way) is no move: it does not cut short or replace the gain of the other
            // object told after it (a browser's content process tells its panel focused again after
            // its window's control took the focus). A control told again is the toolkit's word that
            // the focus is back on it (a tree's cursor cell told focused while a field has it).
            const bool toldBefore = source == priorGain_ || (source == lastFocus_ && !focusLost_ && lastFocusShown_);
            if (keptBox && toldBefore && !waiting.isNull() && waiting != source) return;
        }
    }
    if (!gained) {
        onFocus(source, false);
        return;
    }
    // A gain told by an application whose window has not the keyboard while a gain of the one whose
    // window has it waits (a process list refreshing behind the window the user went to) is no move
    // of the user's: it waits behind that gain instead of pushing it off the lane, and is routed
    // only should the keyboard have gone to its window by then.
    const bool background = !waiting.isNull() && waiting.bus != source.bus && keyboardStaysWith(waiting.bus, source.bus);
    const std::uint64_t order = ++eventOrder_;
    if (background) {
        lanes_.push(kFocusLane, [this, source, order, active = waiting.bus] {
            if (keyboardStaysWith(active, source.bus)) return;
            const ReadScope scope;
            routedGainOrder = order;
            onFocus(source, true);
        }, source.bus, true, false);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (queuedGain_ != source) priorGain_ = queuedGain_;
        queuedGain_ = source;
        waitingGain_ = source;
        waitingGainOrder_ = order;
        lastToldGain_ = source;
        lastToldGainOrder_ = order;
        // A gain waiting for another application gives way to this one at once.
        if (patience_ && patience_->application() != source.bus) patience_->giveWay();
    }
    noteToldGain(source);
    // A gain in another application cuts short the one under way after a short grace (that
    // application may hang); a gain in the same one lets it finish (Qt focuses an item, then its list: the list's gain is
    // read knowing the item's).
    pushGain(source, order, 0, std::chrono::steady_clock::now());
}

void EventRouter::pushGain(const ObjectRef& source, std::uint64_t toldOrder, int tries,
                           std::chrono::steady_clock::time_point came) {
    lanes_.push(kFocusLane, [this, source, toldOrder, tries, came] {
        const std::uint64_t order = tries > 0 ? renewedOrder(source, toldOrder) : toldOrder;
        // A newer gain or window activation came before this retry: the focus moved on.
        if (tries > 0 && eventOrder_ != order) return;
        // A retry asks first whether the application answers again: routed while it is still busy,
        // its calls would fail at once and tell the gain without what it holds (a list's item). Still
        // busy: asked again a moment later, the try not counted.
        if (tries > 0) {
            auto role = readRole(backend_, source);
            if (role.failed() && role.error() == CallError::Timeout) {
                retryGain(source, order, tries, came);
                return;
            }
        }
        // The application that told the gain runs: calls to it wait for it within the routing's
        // budgets (one busy catching up, just resumed, answers late), unless it let such a wait run
        // out since it last answered or told a gain (the bus keeps that); calls to any other one keep
        // the short timeout. Only the application whose window was activated last is waited for (a
        // busy one behind it tells gains of its own), and only while no other application's gain or
        // window activation comes: one that does ends the wait at once.
        auto patience = std::make_shared<Bus::Patience>(source.bus);
        {
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (!activatedApplication_.empty() && activatedApplication_ != source.bus) patience->giveWay();
            patience_ = patience;
        }
        {
            const Bus::WaitingFor waitingFor(patience);
            const ReadScope scope;  // the routing and the handlers read the object once
            routedGainOrder = order;
            routedGainDropped = false;
            onFocus(source, true);
        }
        // The routing's time ran out while the application did not answer (busy for seconds on a
        // loaded machine), or the object was not served yet, and nothing newer came (but its own
        // window's activation): the gain is routed again a moment later, when the application may
        // answer, rather than left unread (retryGain tells how long).
        const bool again = routedGainDropped && eventOrder_ == renewedOrder(source, order);
        routedGainDropped = false;
        {
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (patience_ == patience) patience_.reset();
            if (waitingGainOrder_ == order) waitingGain_ = ObjectRef{};
        }
        if (again) retryGain(source, renewedOrder(source, order), tries + 1, came);
    }, source.bus, true, true);
}

void EventRouter::retryGain(const ObjectRef& source, std::uint64_t order, int tries,
                            std::chrono::steady_clock::time_point came) {
    if (tries > kGainRetries || !backend_.bus) return;
    if (std::chrono::steady_clock::now() - came >= kGainAwaited) return;
    backend_.bus->runLater(kGainRetryDelayMs, [this, source, order, tries, came] {
        if (eventOrder_ == renewedOrder(source, order)) pushGain(source, order, tries, came);
    });
}

std::uint64_t EventRouter::renewedOrder(const ObjectRef& source, std::uint64_t order) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return source == lastToldGain_ && lastToldGainOrder_ > order ? lastToldGainOrder_ : order;
}

void EventRouter::noteActivation(const std::string& application) {
    std::lock_guard<std::mutex> lock(focusMutex_);
    activatedApplication_ = application;
    if (patience_ && patience_->application() != application) patience_->giveWay();
}

namespace {

// How long after our hold ended the toolkits' answer to it may still come, and how often the focus
// events held back meanwhile are looked at.
constexpr auto kHoldSettle = std::chrono::milliseconds(1000);
constexpr int kHeldCheckMs = 50;
constexpr std::size_t kMaxHeldFocus = 64;

}  // namespace

bool EventRouter::holdingFocusEvents(const ObjectRef& source, bool gained) {
    const KeyboardHold hold = keyboardHold(kHoldSettle);
    if (hold.recent && (hold.held || settledHold_ != hold.serial)) {
        // The focus back where it was once the hold is over: the toolkit's answer is complete.
        if (!hold.held && gained) {
            ObjectRef before;
            {
                std::lock_guard<std::mutex> lock(focusMutex_);
                before = lastFocus_;
            }
            if (source == before) {
                heldFocus_.clear();
                settledHold_ = hold.serial;
                return true;
            }
        }
        if (heldFocus_.size() < kMaxHeldFocus) heldFocus_.push_back({source, gained});
        planHeldCheck();
        return true;
    }
    settleHeldFocus();
    return false;
}

void EventRouter::planHeldCheck() {
    if (heldCheckPlanned_ || !backend_.bus) return;
    heldCheckPlanned_ = true;
    backend_.bus->runLater(kHeldCheckMs, [this] {
        heldCheckPlanned_ = false;
        if (keyboardHold(kHoldSettle).recent)
            planHeldCheck();
        else
            settleHeldFocus();
    });
}

void EventRouter::settleHeldFocus() {
    if (heldFocus_.empty()) return;
    std::vector<HeldFocus> held;
    held.swap(heldFocus_);
    ObjectRef before;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        before = lastFocus_;
    }
    ObjectRef gain;
    for (const HeldFocus& h : held)
        if (h.gained) gain = h.source;
    if (!gain.isNull() && gain != before) {
        // The focus moved on during the hold (a window the hot-key opened).
        queueFocus(gain, true);
    } else if (gain.isNull() && !held.back().gained && held.back().source == before) {
        // The focus went and has not come back yet: its loss stands.
        queueFocus(before, false);
    }
}

void EventRouter::queueActiveCell(const ObjectRef& table, const ObjectRef& cell) {
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (cell == queuedGain_) return;
        // The cursor of a table in an application other than the one that told the last gain (a
        // process list that refreshes itself behind another window) is not the focus: it does not
        // push that gain off the focus lane.
        if (!queuedGain_.isNull() && queuedGain_.bus != cell.bus) return;
        queuedGain_ = cell;
    }
    noteToldGain(cell);
    lanes_.push(kFocusLane, [this, table, cell] {
        const ReadScope scope;
        onActiveCell(table, cell);
    }, cell.bus, true, true);
}

namespace {

// Whether the current item a focused container told holds the focus: it shows the focus, or it cannot
// show it (LibreOffice's icon views give their items neither the focusable nor the focused state:
// the container's word, and the item still selected, is all there is).
bool holdsToldFocus(const StateSet& item) {
    if (item.has(ATSPI_STATE_FOCUSED)) return true;
    return !item.has(ATSPI_STATE_FOCUSABLE) && item.has(ATSPI_STATE_SELECTED) && !item.has(ATSPI_STATE_DEFUNCT);
}

}  // namespace

// The current cell of a table is read as the focus while the table has it (the user moves through
// the cells, the table keeps the focus).
void EventRouter::onActiveCell(const ObjectRef& table, const ObjectRef& cell) {
    auto states = readStates(backend_, table);
    if (states.failed()) return;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        activeTable_ = table;
        activeCell_ = cell;
    }
    if (!stillCurrent()) return;
    if (!states.value().has(ATSPI_STATE_FOCUSED) && !focusIsToldItemOf(table)) {
        if (states.value().has(ATSPI_STATE_SHOWING)) onRowFoundFromText(table, cell);
        return;
    }
    // A cell the table has moved on from already (it tells the cell left, then the new one).
    auto cellStates = readStates(backend_, cell);
    if (cellStates.ok() && !holdsToldFocus(cellStates.value())) return;
    if (cellStates.ok()) noteToldItem(table, cell, cellStates.value());
    onFocus(cell, true);
}

void EventRouter::noteToldItem(const ObjectRef& container, const ObjectRef& item, const StateSet& states) {
    if (states.has(ATSPI_STATE_FOCUSABLE)) return;
    std::lock_guard<std::mutex> lock(focusMutex_);
    toldItemContainer_ = container;
    toldItem_ = item;
}

bool EventRouter::focusIsToldItemOf(const ObjectRef& container) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return !focusLost_ && !lastFocus_.isNull() && lastFocus_ == toldItem_ && container == toldItemContainer_;
}

void EventRouter::onRowFoundFromText(const ObjectRef& table, const ObjectRef& cell) {
    if (!wanted(Selection)) return;
    ObjectRef field;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (focusLost_ || lastFocus_.isNull() || lastFocus_.bus != table.bus || lastFocus_ == table) return;
        field = lastFocus_;
    }
    ObjectFacts fieldFacts(backend_, field), cellFacts(backend_, cell);
    fieldFacts.prefetch(ObjectFacts::Role | ObjectFacts::States);
    auto fieldRole = fieldFacts.role();
    auto fieldStates = fieldFacts.states();
    // The field keeps the focus its gain told, not lost since, also while its states leave the focus
    // out (GTK does while its window is not told active, for seconds on a loaded machine).
    if (fieldRole.failed() || fieldStates.failed() || !fieldStates.value().has(ATSPI_STATE_EDITABLE) ||
        (fieldRole.value() != ATSPI_ROLE_TEXT && fieldRole.value() != ATSPI_ROLE_ENTRY))
        return;
    // The row the table's cursor is on (a cell of a row being taken away is gone, or not selected).
    auto cellStates = cellFacts.states();
    if (cellStates.failed() || !cellStates.value().has(ATSPI_STATE_SELECTED) ||
        cellStates.value().has(ATSPI_STATE_DEFUNCT))
        return;
    // Each letter typed filters the rows again, and the same row comes back as a new cell.
    auto text = rowTextOf(backend_, cell);
    if (text.failed() || !stillCurrent()) return;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (lastFocus_ != field || focusLost_) return;
        if (!text.value().empty() && table == foundRowTable_ && text.value() == foundRowText_) return;
        foundRowTable_ = table;
        foundRowText_ = text.value();
    }
    hub_.raiseAutomationEvent(backend_.element(cell), eventid::ElementSelected);
}

ObjectRef EventRouter::activeCellOf(const ObjectRef& table, bool* movedOn) {
    ObjectRef cell;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (table != activeTable_) return {};
        cell = activeCell_;
    }
    auto role = roleOf(table);
    if (role.failed()) return {};
    auto states = readStates(backend_, cell);
    // A tree (GTK's tree views tell their cursor so too) reads as itself when it takes the focus; the
    // current item of another container, when the item cannot show the focus itself.
    if (role.value() != ATSPI_ROLE_TABLE) {
        if (states.failed() || states.value().has(ATSPI_STATE_FOCUSABLE) || !holdsToldFocus(states.value())) return {};
        noteToldItem(table, cell, states.value());
        return cell;
    }
    // A cell no longer focused: the table is read (a new cell it tells right after is read too).
    if (states.ok() && states.value().has(ATSPI_STATE_FOCUSED)) return cell;
    if (movedOn && states.ok()) *movedOn = true;
    return {};
}

bool EventRouter::newerFocusComes(const ObjectRef& source, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (queuedGain_ != source) return true;
        }
        if (!stillCurrent()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void EventRouter::onEvent(const Bus::Event& event) {
    if (std::strcmp(event.interfaceName, "org.a11y.atspi.Event.Window") == 0) {
        if (std::strcmp(event.member, "Activate") == 0) {
            const std::uint64_t order = ++eventOrder_;
            {
                // The activation of the window of the gain told right before it keeps that gain
                // current, should its routing be tried again (told before its object was served).
                std::lock_guard<std::mutex> lock(focusMutex_);
                if (!lastToldGain_.isNull() && lastToldGain_.bus == event.source.bus && lastToldGainOrder_ + 1 == order)
                    lastToldGainOrder_ = order;
            }
            if (followFocus(event.source.bus, order, true)) noteActivation(event.source.bus);
        }
        return;
    }
    if (std::strcmp(event.interfaceName, "org.a11y.atspi.Event.Focus") == 0) {
        // A gain as the legacy event tells it: the same gain told again by its state is dropped as such
        // (queueFocus), and so is this one after that.
        if (wanted(Focus) && std::strcmp(event.member, "Focus") == 0 && !holdingFocusEvents(event.source, true))
            queueFocus(event.source, true);
        return;
    }
    if (std::strcmp(event.interfaceName, "org.a11y.atspi.Event.Object") != 0) return;
    if (!fromWantedSender(event)) return;
    const gchar* detail = nullptr;
    gint32 detail1 = 0;
    g_variant_get_child(event.args, 0, "&s", &detail);
    g_variant_get_child(event.args, 1, "i", &detail1);
    if (!detail) detail = "";
    const char* member = event.member;

    Decoded decoded{member, event.source, detail, detail1, {}, {}, false, std::nullopt, false};
    const char* kind = nullptr;  // the coalescing kind; null: the event is not wanted
    if (std::strcmp(member, "StateChanged") == 0) {
        if (std::strcmp(detail, "focused") == 0) {
            const bool gained = detail1 != 0;
            if (holdingFocusEvents(event.source, gained)) return;
            const bool innerTextGain = !gained && mayBeInnerTextGain(event.source);
            queueFocus(event.source, gained);
            if (innerTextGain) queueInnerTextGain(event.source);
            return;
        }
        backend_.toldStates.note(event.source, detail, detail1 != 0);
        const bool checked = std::strcmp(detail, "checked") == 0, pressed = std::strcmp(detail, "pressed") == 0;
        if (checked || pressed) {
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (event.source == toldFocus_.object) {
                std::optional<bool>& told = checked ? toldFocus_.checked : toldFocus_.pressed;
                decoded.ofToldFocus = true;
                decoded.toldBefore = told;
                decoded.pressSinceGain = pressSinceToldGain();
                told = detail1 != 0;
            }
        }
        const bool want = (checked && (wanted(Checked) || wanted(Selected))) || (pressed && wanted(Checked)) ||
                          (std::strcmp(detail, "expanded") == 0 && wanted(Expanded)) ||
                          (std::strcmp(detail, "showing") == 0 && wanted(MenuShown)) ||
                          (std::strcmp(detail, "selected") == 0 && wanted(Selected));
        if (want) kind = "state";
    } else if (std::strcmp(member, "ActiveDescendantChanged") == 0) {
        if (!wanted(Focus)) return;
        GVariant* boxed = g_variant_get_child_value(event.args, 3);
        GVariant* child = g_variant_get_variant(boxed);
        const ObjectRef cell = g_variant_is_of_type(child, G_VARIANT_TYPE("(so)")) ? refFromVariant(child) : ObjectRef{};
        g_variant_unref(child);
        g_variant_unref(boxed);
        if (cell.isNull() || cell == event.source || holdingFocusEvents(cell, true)) return;
        queueActiveCell(event.source, cell);
        return;
    } else if (std::strcmp(member, "TextCaretMoved") == 0) {
        if (wanted(Caret)) kind = "caret";
    } else if (std::strcmp(member, "TextSelectionChanged") == 0) {
        if (wanted(TextSelection)) kind = "text-selection";
    } else if (std::strcmp(member, "TextChanged") == 0) {
        if (wanted(TextChange) && (startsWith(detail, "insert") || startsWith(detail, "delete"))) {
            kind = "text";
            decoded.detail.clear();  // inserts and deletes of one text are read as one change
        }
    } else if (std::strcmp(member, "SelectionChanged") == 0) {
        if (wanted(Selection)) kind = "selection";
    } else if (std::strcmp(member, "PropertyChange") == 0) {
        if (std::strcmp(detail, "accessible-name") == 0 && wanted(Name)) {
            kind = "name";
            GVariant* boxed = g_variant_get_child_value(event.args, 3);
            GVariant* value = g_variant_get_variant(boxed);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                decoded.name = wide(g_variant_get_string(value, nullptr));
            g_variant_unref(value);
            g_variant_unref(boxed);
        } else if (std::strcmp(detail, "accessible-value") == 0 && wanted(Value)) {
            kind = "value";
        }
    } else if (std::strcmp(member, "ValueChanged") == 0) {
        if (wanted(Value)) kind = "value";
    } else if (std::strcmp(member, "ChildrenChanged") == 0) {
        if (wanted(Children)) {
            kind = "children";
            GVariant* boxed = g_variant_get_child_value(event.args, 3);
            GVariant* child = g_variant_get_variant(boxed);
            decoded.child = refFromVariant(child);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
    }
    if (!kind) return;
    const std::string key = keyOf(kind, decoded.detail, event.source);
    lanes_.push(event.source.bus, [this, decoded = std::move(decoded)] {
        const ReadScope scope;
        route(decoded);
    }, key);
}

void EventRouter::route(const Decoded& event) {
    const std::string& member = event.member;
    const char* detail = event.detail.c_str();
    if (member == "StateChanged") {
        onStateChanged(event);
    } else if (member == "TextCaretMoved") {
        focusBackToCaretText(event.source);
        // The event tells the caret's new offset: some applications answer the caret with -1 for a
        // while (LibreOffice's paragraphs), and the reader then takes the told one. It is told where
        // the application counts in characters; one counting UTF-16 units (Qt) would need its whole
        // text read on every caret move to convert it.
        auto utf16 = backend_.countsUtf16(event.source.bus);
        if (event.detail1 >= 0 && utf16.ok() && !utf16.value())
            hub_.raiseCaretMoved(backend_.element(event.source), eventid::TextSelectionChanged, event.detail1);
        else
            hub_.raiseAutomationEvent(backend_.element(event.source), eventid::TextSelectionChanged);
    } else if (member == "TextSelectionChanged") {
        hub_.raiseAutomationEvent(backend_.element(event.source), eventid::TextSelectionChanged);
    } else if (member == "TextChanged") {
        // Typed text is told before the caret that moves with it: the text takes the focus back
        // first, so that the handlers on the focus take the change.
        focusBackToCaretText(event.source);
        hub_.raiseAutomationEvent(backend_.element(event.source), eventid::TextChanged);
        onSpinTextChanged(event.source);
    } else if (member == "SelectionChanged") {
        onSelectionChanged(event.source);
    } else if (member == "PropertyChange") {
        if (std::strcmp(detail, "accessible-name") == 0)
            onNameChanged(event.source, event.name);
        else
            onValueChanged(event.source);
    } else if (member == "ValueChanged") {
        onValueChanged(event.source);
    } else if (member == "ChildrenChanged") {
        onChildrenChanged(event.source, event.detail, event.child);
    }
}

void EventRouter::focusBackToCaretText(const ObjectRef& text) {
    ObjectRef holder;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (focusLost_ || lastFocus_.isNull() || lastFocus_ == text || lastFocus_.bus != text.bus) return;
        holder = lastFocus_;
    }
    auto role = roleOf(holder);
    if (role.failed() || !mayStayNamedAsFocusRole(role.value())) return;
    if (role.value() != ATSPI_ROLE_ROOT_PANE) {
        // A menu still shown is where the keys go: a caret moved behind it is not the user's.
        auto holderStates = readStates(backend_, holder);
        if (holderStates.failed() || holderStates.value().has(ATSPI_STATE_SHOWING)) return;
    }
    auto states = readStates(backend_, text);
    if (states.failed() || !states.value().has(ATSPI_STATE_FOCUSED)) return;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (lastFocus_ != holder || focusLost_) return;  // a gain or a loss came meanwhile
        lastFocus_ = text;
        focusChecked_ = states.value().has(ATSPI_STATE_CHECKED);
        lastFocusShown_ = true;
        backend_.noteFocus(text, true);
    }
    // The hub calls the handlers on this thread: what they registered on the focus has moved to the
    // text before its caret event is raised, which is then theirs.
    if (wanted(Focus)) hub_.raiseFocusReturned(backend_.element(text));
}

void EventRouter::onStateChanged(const Decoded& event) {
    const ObjectRef& source = event.source;
    const std::string& state = event.detail;
    const bool on = event.detail1 != 0;
    if (state == "focused") {
        onFocus(source, on);
    } else if (state == "checked" || state == "pressed") {
        if (!wanted(Checked) && !wanted(Selected)) return;
        auto role = roleOf(source);
        if (role.failed()) return;
        // Pressed: only a push button whose toolkit tells its toggles so (others are pressed while
        // held down, or tell "checked" too).
        if (state == "pressed" && (role.value() != ATSPI_ROLE_PUSH_BUTTON ||
                                   !backend_.pressedPushButtonsToggle(source.bus).valueOr(false)))
            return;
        if (isRadioRole(role.value())) {
            // A radio button has no toggle state: being checked is being chosen. It is told when the
            // button had the focus already (Space); a focus move that chooses it (arrow keys; toolkits
            // send the two in either order) is read by its focus gain.
            if (on && wanted(Selected) && focusedForAWhile(source))
                hub_.raiseAutomationEvent(backend_.element(source), eventid::ElementAddedToSelection);
            return;
        }
        if (!wanted(Checked)) return;
        if (auto probe = routingProbe()) probe("checked", source.path);
        if (!checkedChanges(event, on)) return;
        const auto value = on ? ToggleState::On : ToggleState::Off;
        hub_.raisePropertyChanged(backend_.element(source), property::ToggleState,
                                  PropertyValue(static_cast<std::int32_t>(value)));
    } else if (state == "expanded") {
        if (!wanted(Expanded)) return;
        const auto value = on ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
        hub_.raisePropertyChanged(backend_.element(source), property::ExpandCollapseState,
                                  PropertyValue(static_cast<std::int32_t>(value)));
    } else if (state == "showing") {
        if (wanted(MenuShown)) onShowing(source, on);
    } else if (state == "selected") {
        // Added to or removed from the selection of a container that allows several.
        if (!wanted(Selected)) return;
        auto parent = readParent(backend_, source);
        if (parent.failed() || parent.value().isNull()) return;
        // A tab chosen beside the focus read last, told only so by some toolkits: a focus move.
        if (on && wanted(Focus) && tabChosenBesideFocus(parent.value(), source)) {
            queueFocus(source, true);
            return;
        }
        auto states = readStates(backend_, parent.value());
        if (states.failed() || !states.value().has(ATSPI_STATE_MULTISELECTABLE)) return;
        hub_.raiseAutomationEvent(backend_.element(source),
                                  on ? eventid::ElementAddedToSelection : eventid::ElementRemovedFromSelection);
    }
}

void EventRouter::onFocus(const ObjectRef& told, bool gained) {
    // A part of a combo box takes the focus for it: the gain (found by calls, on a lane) and the
    // loss (on the bus thread, without calls) are the combo box's.
    ObjectRef source = told;
    if (gained) {
        source = ownerOfFocusPart(told);
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (source != told) {
            focusPart_ = told;
            focusPartOwner_ = source;
        }
    } else {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (!focusPart_.isNull() && told == focusPart_) source = focusPartOwner_;
    }
    const ObjectRef part = source != told ? told : ObjectRef{};
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (!gained) {
            // The loss of the object whose gain is being routed follows the gain: the handlers find
            // the object focused, in the order the application told it.
            if (!routing_.isNull() && source == routing_) {
                routingLost_ = true;
                return;
            }
            noteLoss(source);
            return;
        }
        // Applications send each gain more than once: it is delivered once, unless the object did
        // not show the focus yet when it was.
        if (source == lastFocus_ && !focusLost_ && lastFocusShown_) return;
        if (routingLost_) noteLoss(routing_);  // of a container whose item is routed now
        routing_ = source;
        routingLost_ = false;
    }
    routeGain(source, part);
    std::lock_guard<std::mutex> lock(focusMutex_);
    if (routing_ != source) return;  // a gain inside it was routed: its own end came
    routing_ = ObjectRef{};
    if (routingLost_) noteLoss(source);
}

// A loss told for another object of the application whose focused object just lost the focus: the
// focus of a text field's inner text, told as the field's loss (atspi::tellsInnerTextFocusAsLoss).
// Only bookkeeping here, on the bus thread; the field's toolkit and kind are asked on the focus lane.
// A loss told by an application other than the one that told the last gain (a process tree still
// catching up behind the window the user went to) is none: its check would push that gain off the
// focus lane before it is routed.
bool EventRouter::mayBeInnerTextGain(const ObjectRef& source) {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return focusLost_ && !lastFocus_.isNull() && source != lastFocus_ && source.bus == lastFocus_.bus &&
           (queuedGain_.isNull() || queuedGain_.bus == source.bus) &&
           std::chrono::steady_clock::now() - focusLostAt_ < kFocusSettle;
}

void EventRouter::queueInnerTextGain(const ObjectRef& source) {
    lanes_.push(kFocusLane, [this, source, order = ++eventOrder_] {
        const ReadScope scope;
        if (!backend_.tellsInnerTextFocusAsLoss(source.bus).valueOr(false)) return;
        ObjectFacts facts(backend_, source);
        facts.prefetch(ObjectFacts::Role | ObjectFacts::States);
        auto role = facts.role();
        auto states = facts.states();
        const bool field = role.ok() && states.ok() && states.value().has(ATSPI_STATE_EDITABLE) &&
                           !states.value().has(ATSPI_STATE_FOCUSED) &&
                           (role.value() == ATSPI_ROLE_TEXT || role.value() == ATSPI_ROLE_ENTRY ||
                            role.value() == ATSPI_ROLE_PASSWORD_TEXT);
        {
            // A gain told meanwhile (the field left again at once) stands.
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (!field || !focusLost_) return;
        }
        routedGainOrder = order;
        routedThroughInnerText = true;
        onFocus(source, true);
        routedThroughInnerText = false;
    }, source.bus, true, true);
}

void EventRouter::noteLoss(const ObjectRef& source) {
    // The container of an item that holds the focus by the container's word loses it with the item.
    if (source == lastFocus_ || (source == toldItemContainer_ && lastFocus_ == toldItem_)) {
        focusLost_ = true;
        focusLostAt_ = std::chrono::steady_clock::now();
    }
    backend_.noteFocus(source, false);
}

ObjectRef EventRouter::ownerOfFocusPart(const ObjectRef& source) {
    auto role = roleOf(source);
    if (role.failed() || !mayBeFocusPartRole(role.value())) return source;
    ObjectRef at = source;
    for (int level = 0; level < kFocusPartDepth; ++level) {
        auto parent = readParent(backend_, at);
        if (parent.failed() || parent.value().isNull() || parent.value().bus != source.bus) return source;
        auto parentRole = roleOf(parent.value());
        if (parentRole.failed()) return source;
        if (ownsFocusPartsRole(parentRole.value())) return parent.value();
        if (!isLayoutBoxRole(parentRole.value())) return source;
        at = parent.value();
    }
    return source;
}

void EventRouter::routeGain(const ObjectRef& source, const ObjectRef& part) {
    if (auto probe = routingProbe()) probe("gain", source.path);
    bool shown = true;
    std::optional<bool> checked;
    routedGainTooEarly = false;
    const bool move = isFocusMove(source, &shown, &checked);
    // A state read after a key or a button went down may hold what it did (a busy machine routes the
    // gain after the user's Space or click): it is no state from before the press.
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (source != toldFocus_.object || pressSinceToldGain()) checked.reset();
    }
    // A newer focus came meanwhile and cut this one short, or the time ran out: it is not told.
    if (!stillCurrent()) {
        routedGainDropped = true;
        return;
    }
    // A list or tree handed the focus back reads its focused item (Qt 5 tells the list after a menu
    // closed); a list moved to does too (Qt 6 tells only the list each time the focus comes back to it).
    // A tree moved to reads as the tree (GTK focuses the tree, its row only as it moves).
    ObjectRef item = !move || isListRole(source) ? focusedItemOf(source) : ObjectRef{};
    // A tab list moved to reads its shown tab: the list is named by that tab or not at all, and the
    // tab's own gain, told right after it (GTK, LibreOffice) or never (Qt), is that same reading.
    ObjectRef shownTab;
    if (move && item.isNull()) item = shownTab = shownTabOf(source);
    // A table that keeps the focus while the user moves through its cells reads its current cell.
    // One whose cell moved on while it was away (Calc's Tab or Return out of a cell's editing) tells
    // the new cell right after its own gain: the table is read with that cell, not alone before it.
    bool cellMovedOn = false;
    if (move && item.isNull()) item = activeCellOf(source, &cellMovedOn);
    if (cellMovedOn && newerFocusComes(source, kMovedCellWait)) return;
    // A window's root pane told focused as a menu closed is the return to what had the focus before.
    if (move && item.isNull()) item = focusBackFromMenu(source);
    // An opened drop-down list reads its choice, not itself.
    if (move && item.isNull()) item = choiceInPopup(source);
    if (!item.isNull() && item != source) {
        if (!stillCurrent()) {
            routedGainDropped = true;
            return;
        }
        if (item == shownTab) {
            // A tab told focused on its own and read, then its list taking the focus (a dialog's first
            // focus told for the tab of a list that did not hold the focus yet, which the next Tab
            // gives it): the focus left the tab for the list, read as that tab again.
            bool again = false;
            {
                std::lock_guard<std::mutex> lock(focusMutex_);
                again = item == lastFocus_ && !focusLost_ && lastFocusToldItself_;
                if (again) noteLoss(item);
            }
            if (again && wanted(Focus)) hub_.raiseFocusLeft(backend_.element(source));
        }
        routedForHolder = item == shownTab;
        onFocus(item, true);
        routedForHolder = false;
        return;
    }
    if (!move) {
        // Asked again a moment later (pushGain), as a gain whose time ran out.
        if (routedGainTooEarly) {
            routedGainTooEarly = false;
            routedGainDropped = true;
            return;
        }
        tellFocusLeft(source);
        return;
    }
    ObjectRef previous;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        previous = lastFocus_;
        lastFocus_ = source;
        focusLost_ = false;
        lastFocusShown_ = shown;
        lastFocusToldItself_ = !routedForHolder;
        foundRowTable_ = ObjectRef{};
        foundRowText_.clear();
        focusChecked_ = checked;
        focusGainedAt_ = std::chrono::steady_clock::now();
        backend_.noteFocus(source, true, !part.isNull() || routedThroughInnerText);
    }
    followFocus(source.bus, routedGainOrder, false);
    if (wanted(Focus)) hub_.raiseFocusChanged(backend_.element(source));
    noteFocusBeforeMenu(previous, source);
    noteSpinValue(source);
}

void EventRouter::noteFocusBeforeMenu(const ObjectRef& previous, const ObjectRef& source) {
    // Roles as kept from the routing of each gain: no call for a gain read before.
    auto role = roleOf(source);
    if (role.failed()) return;
    if (!isMenuItemRole(role.value())) {
        std::lock_guard<std::mutex> lock(focusMutex_);
        focusBeforeMenu_ = ObjectRef{};
        return;
    }
    if (previous.isNull() || previous.bus != source.bus) return;
    auto previousRole = roleOf(previous);
    if (previousRole.failed() || isMenuItemRole(previousRole.value())) return;  // a move inside the menus
    std::lock_guard<std::mutex> lock(focusMutex_);
    focusBeforeMenu_ = previous;
}

ObjectRef EventRouter::focusBackFromMenu(const ObjectRef& rootPane) {
    auto role = roleOf(rootPane);
    if (role.failed() || role.value() != ATSPI_ROLE_ROOT_PANE) return {};
    ObjectRef before, last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        before = focusBeforeMenu_;
        last = lastFocus_;
    }
    if (before.isNull() || last.isNull() || before.bus != rootPane.bus) return {};
    auto lastRole = roleOf(last);
    if (lastRole.failed() || !isMenuItemRole(lastRole.value())) return {};
    // The document (or its object) the menu was opened over keeps its focused state meanwhile.
    auto states = readStates(backend_, before);
    if (states.failed() || !states.value().has(ATSPI_STATE_FOCUSED) || states.value().has(ATSPI_STATE_DEFUNCT))
        return {};
    return before;
}

namespace {
// How far above a table its window may be looked for.
constexpr int kPopupWindowDepth = 6;
}  // namespace

ObjectRef EventRouter::choiceInPopup(const ObjectRef& container) {
    auto role = roleOf(container);
    if (role.failed() || (role.value() != ATSPI_ROLE_TABLE && role.value() != ATSPI_ROLE_TREE_TABLE &&
                          role.value() != ATSPI_ROLE_LIST && role.value() != ATSPI_ROLE_LIST_BOX))
        return {};
    // Its window is a popup (a plain window, not a frame or a dialog).
    ObjectRef at = container;
    bool popup = false;
    for (int level = 0; level < kPopupWindowDepth && !popup; ++level) {
        auto parent = readParent(backend_, at);
        if (parent.failed() || parent.value().isNull() || parent.value().bus != container.bus) return {};
        auto parentRole = roleOf(parent.value());
        if (parentRole.failed() || parentRole.value() == ATSPI_ROLE_FRAME || parentRole.value() == ATSPI_ROLE_DIALOG ||
            parentRole.value() == ATSPI_ROLE_APPLICATION)
            return {};
        popup = parentRole.value() == ATSPI_ROLE_WINDOW;
        at = parent.value();
    }
    if (!popup) return {};
    auto chosen = readRef(backend_.bus->call(container, kSelection, "GetSelectedChild", g_variant_new("(i)", 0),
                                             "((so))"));
    if (chosen.failed() || chosen.value().isNull() || chosen.value() == container) return {};
    return chosen.value();
}

void EventRouter::tellFocusLeft(const ObjectRef& source) {
    if (!wanted(Focus) || !stillCurrent()) return;
    auto role = roleOf(source);
    if (role.failed()) return;
    // A menu whose submenu is shown (LibreOffice's menu bar menu as it opens, its first submenu
    // highlighted): a menu opened again, whose closing was never told, takes the focus from the
    // item read last, and that item is read again when it takes the focus again.
    const bool menu = role.value() == ATSPI_ROLE_MENU;
    if (!isLayoutBoxRole(role.value()) && !menu) return;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (source == lastFocus_) return;
    }
    if (menu) {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (!lastFocus_.isNull()) noteLoss(lastFocus_);
    } else if (lastFocusInside(source)) {
        // A box that holds the focused control (Qt tells the box after its control) took nothing from it.
        return;
    }
    hub_.raiseFocusLeft(backend_.element(source));
}

// Gains that are no move of the user's focus: a container that takes no input (see
// isPassThroughRole), a link inside a label (GTK), and a menu whose submenu item is highlighted (GTK
// gives its menu the focus for a moment when a submenu opens).
bool EventRouter::isFocusMove(const ObjectRef& source, bool* shown, std::optional<bool>* checked) {
    ObjectFacts facts(backend_, source);
    facts.prefetch(ObjectFacts::Role | ObjectFacts::States | ObjectFacts::Name);
    auto role = facts.role();
    auto states = facts.states();
    if (checked && states.ok()) *checked = toggleStateOf(states.value()) == ToggleState::On;
    // An object its application does not serve yet (GTK 4 tells a new window's first focus before it
    // serves the window's objects, whose calls then fail as unknown): asked again a moment later
    // (pushGain). Every object answers its role once served.
    if (role.failed() && (role.error() == CallError::ElementNotAvailable || role.error() == CallError::NotSupported)) {
        routedGainTooEarly = true;
        return false;
    }
    if (role.failed() || states.failed()) return true;
    // Only a list item's gain is told again (GTK's list box tells its row's gain before the row has
    // the focus): other objects told before their states show the focus (a file chooser's list) are
    // read by the focus found inside them, and once is enough.
    if (shown) *shown = states.value().has(ATSPI_STATE_FOCUSED) || role.value() != ATSPI_ROLE_LIST_ITEM;
    if (isPassThroughRole(role.value()) && !states.value().has(ATSPI_STATE_FOCUSABLE)) return false;
    // An object hidden and disabled that tells a gain while the focus read last keeps its focused state
    // (a notebook's hidden tab as a toggle beside it is pressed): the focus stays where it is. Hidden
    // alone is not enough: a menu's first item takes the focus before its menu shows (Qt), while the
    // control the menu opened over keeps its state.
    if (!states.value().has(ATSPI_STATE_SHOWING) && !states.value().has(ATSPI_STATE_SENSITIVE) &&
        focusKeptBesides(source))
        return false;
    // GTK's tree views tell their cursor's cell focused also while the focus is elsewhere (a process
    // list refreshing itself, or filtered by its search field): a cell that does not show the focus,
    // in a table that does not have it either, takes none.
    if (mayBeTreeRow(role.value()) && !states.value().has(ATSPI_STATE_FOCUSED)) {
        auto table = facts.parent();
        auto tableStates = table.ok() && !table.value().isNull() ? readStates(backend_, table.value())
                                                                  : CallResult<StateSet>(CallError::Failed);
        if (tableStates.ok() && !tableStates.value().has(ATSPI_STATE_FOCUSED)) return false;
    }
    // A nameless box that takes the focus itself and holds nothing is a control whose kind the
    // toolkit does not tell (qterminal's terminal): its role and window are all there is to read.
    // A count not answered in time (a GTK 4 terminal shown for the first time keeps its program
    // busy for seconds on a loaded machine) does not make it a box to pass over: it told its own focus.
    if (role.value() == ATSPI_ROLE_FILLER && states.value().has(ATSPI_STATE_FOCUSED)) {
        auto children = readChildCount(backend_, source);
        if (children.failed() ? children.error() == CallError::Timeout : children.value() == 0) return true;
    }
    // An unnamed box has nothing to read (Firefox focuses one while another program holds the keyboard),
    // unless it takes the focus itself and has it: then it is where the user is, whatever it holds (a
    // spreadsheet's sheet, a panel a closed dialog gives the focus back to).
    if (isLayoutBoxRole(role.value()) && facts.name().valueOr(L"x").empty() &&
        !states.value().has(ATSPI_STATE_EDITABLE) && !holdsOwnFocus(states.value())) {
        // One that takes the focus and told it before its states show it (GTK, as the window it is in
        // becomes active again) is asked again a moment later.
        if (states.value().has(ATSPI_STATE_FOCUSABLE)) routedGainTooEarly = true;
        return false;
    }
    if (isPassThroughRole(role.value()) && childJustFocused(source)) return false;
    // LibreOffice tells its window's root pane focused after its document took the focus back (as a
    // keyboard grab ends): the control inside keeps the focus.
    if (role.value() == ATSPI_ROLE_ROOT_PANE && focusKeptBesides(source)) return false;
    // A tab list reads its shown tab: the tab's own gain right after it (LibreOffice) is read already.
    if (role.value() == ATSPI_ROLE_PAGE_TAB && parentJustFocused(source)) return false;
    // A link inside a label (GTK) is focused together with its label, which reads it.
    if (role.value() == ATSPI_ROLE_LINK) {
        auto parent = readParent(backend_, source);
        if (parent.ok() && !parent.value().isNull()) {
            auto parentRole = roleOf(parent.value());
            if (parentRole.ok() && parentRole.value() == ATSPI_ROLE_LABEL) return false;
        }
    }
    if (role.value() == ATSPI_ROLE_MENU) {
        auto child = readRef(backend_.bus->call(source, kSelection, "GetSelectedChild", g_variant_new("(i)", 0),
                                                "((so))"));
        if (child.ok() && !child.value().isNull() && child.value() != source) {
            auto childRole = readRole(backend_, child.value());
            if (childRole.ok() && childRole.value() == ATSPI_ROLE_MENU) return false;
        }
    }
    return true;
}

bool EventRouter::focusKeptBesides(const ObjectRef& container) {
    ObjectRef last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (focusLost_) return false;
        last = lastFocus_;
    }
    if (last.isNull() || last == container || last.bus != container.bus) return false;
    // A menu keeps its focused state after it closed (LibreOffice): the root pane's gain is the
    // return from it.
    auto role = roleOf(last);
    if (role.failed() || focusFollowsEvents(role.value())) return false;
    auto states = readStates(backend_, last);
    return states.ok() && states.value().has(ATSPI_STATE_FOCUSED);
}

ObjectRef EventRouter::shownTabOf(const ObjectRef& source) {
    // The role as kept from the list's earlier events: a busy program may not answer it now.
    auto role = roleOf(source);
    if (role.failed()) return {};
    ObjectRef list = source;
    if (role.value() != ATSPI_ROLE_PAGE_TAB_LIST) {
        list = tabListOfFocusBox(source);
        if (list.isNull()) return {};
    }
    // Its tab is waited for, not the list read in its place; a gain elsewhere still cuts the wait short.
    const CallDeadline patient(kShownTabWait, kShownTabWait, true);
    auto tab = readShownTab(backend_, list);
    if (tab.failed() || tab.value().isNull()) return {};
    // A nameless tab (LibreOffice's that holds a page of tabs of its own) tells less than its list,
    // unless it stands for the tab chosen in a second row of tabs (atspi_tab_name.h).
    auto name = readString(backend_, tab.value(), "Name");
    if (name.ok() && name.value().empty()) name = tabNameOf(backend_, tab.value(), name.value());
    return name.ok() && !name.value().empty() ? tab.value() : ObjectRef{};
}

namespace {
constexpr std::int32_t kMaxFocusBoxParts = 4;  // a notebook's box: its tabs' row and its pages
constexpr int kFocusBoxLevels = 2;             // the box, the row that holds the tab list
}  // namespace

ObjectRef EventRouter::tabListOfFocusBox(const ObjectRef& source) {
    ObjectFacts facts(backend_, source);
    facts.prefetch(ObjectFacts::Role | ObjectFacts::States | ObjectFacts::Name);
    auto role = facts.role();
    auto states = facts.states();
    if (role.failed() || states.failed() || !isLayoutBoxRole(role.value()) || !holdsOwnFocus(states.value()) ||
        !facts.name().valueOr(L"x").empty())
        return {};
    std::vector<ObjectRef> level{source};
    for (int depth = 0; depth < kFocusBoxLevels && !level.empty(); ++depth) {
        std::vector<ObjectRef> next;
        for (const ObjectRef& box : level) {
            auto children = readFirstChildren(backend_, box, kMaxFocusBoxParts);
            if (children.failed()) return {};
            for (const ObjectRef& child : children.value()) {
                auto childRole = roleOf(child);
                if (childRole.failed()) continue;
                if (childRole.value() == ATSPI_ROLE_PAGE_TAB_LIST) return child;
                if (isLayoutBoxRole(childRole.value())) next.push_back(child);
            }
        }
        level.swap(next);
    }
    return {};
}

bool EventRouter::tabChosenBesideFocus(const ObjectRef& list, const ObjectRef& tab) {
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (focusLost_ || lastFocus_.isNull() || lastFocus_ == tab || lastFocus_.bus != list.bus) return false;
    }
    auto listRole = roleOf(list);
    auto tabRole = roleOf(tab);
    return listRole.ok() && listRole.value() == ATSPI_ROLE_PAGE_TAB_LIST && tabRole.ok() &&
           tabRole.value() == ATSPI_ROLE_PAGE_TAB && lastFocusInside(list);
}

bool EventRouter::isListRole(const ObjectRef& source) {
    auto role = readRole(backend_, source);
    return role.ok() && (role.value() == ATSPI_ROLE_LIST || role.value() == ATSPI_ROLE_LIST_BOX);
}

ObjectRef EventRouter::focusedItemOf(const ObjectRef& container) {
    auto role = readRole(backend_, container);
    if (role.failed() || (role.value() != ATSPI_ROLE_LIST && role.value() != ATSPI_ROLE_LIST_BOX &&
                          role.value() != ATSPI_ROLE_TREE && role.value() != ATSPI_ROLE_TREE_TABLE &&
                          role.value() != ATSPI_ROLE_TABLE))
        return {};
    if (lastFocusInside(container)) return {};
    auto child = readFocusedItem(backend_, container);
    if (child.failed() || child.value().isNull()) return {};
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (child.value() == lastFocus_) return {};  // read already
    }
    return child.value();
}

// The last focus gain was an item of this container: read already (Qt hands a list or tree the focus
// right after its item; a Qt 5 tree names the same cell anew in each call, so the item found inside
// may not be the same object).
bool EventRouter::lastFocusInside(const ObjectRef& container) {
    ObjectRef last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        last = lastFocus_;
    }
    if (last.isNull() || last.bus != container.bus) return false;
    auto parent = readParent(backend_, last);
    return parent.ok() && parent.value() == container;
}

bool EventRouter::focusMovingToItem(const ObjectRef& list, const ObjectRef& item, ObjectFacts& itemFacts) {
    ObjectRef last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (!focusLost_ || std::chrono::steady_clock::now() - focusLostAt_ >= kFocusSettle) return false;
        last = lastFocus_;
    }
    if (last.isNull() || last == item || last.bus != list.bus) return false;
    auto parent = readParent(backend_, last);
    if (parent.failed() || parent.value() != list) return false;
    itemFacts.prefetch(ObjectFacts::Role | ObjectFacts::States);
    auto listRole = roleOf(list);
    auto itemRole = itemFacts.role();
    auto itemStates = itemFacts.states();
    return listRole.ok() && (listRole.value() == ATSPI_ROLE_LIST || listRole.value() == ATSPI_ROLE_LIST_BOX) &&
           itemRole.ok() && itemRole.value() == ATSPI_ROLE_LIST_ITEM && itemStates.ok() &&
           itemStates.value().has(ATSPI_STATE_FOCUSABLE);
}

// Qt hands a list or a tree the focus right after the item inside it took it.
bool EventRouter::childJustFocused(const ObjectRef& container) {
    ObjectRef last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (std::chrono::steady_clock::now() - focusGainedAt_ >= kFocusSettle) return false;
        last = lastFocus_;
    }
    if (last.isNull() || last.bus != container.bus) return false;
    auto parent = readParent(backend_, last);
    return parent.ok() && parent.value() == container;
}

// The last focus gain, a moment ago, was the object's parent.
bool EventRouter::parentJustFocused(const ObjectRef& source) {
    ObjectRef last;
    {
        std::lock_guard<std::mutex> lock(focusMutex_);
        if (focusLost_ || std::chrono::steady_clock::now() - focusGainedAt_ >= kFocusSettle) return false;
        last = lastFocus_;
    }
    if (last.isNull() || last.bus != source.bus) return false;
    auto parent = readParent(backend_, source);
    return parent.ok() && parent.value() == last;
}

bool EventRouter::focusJustMovedIn(const std::string& application) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return lastFocus_.bus == application && std::chrono::steady_clock::now() - focusGainedAt_ < kFocusSettle;
}

bool EventRouter::checkedChanges(const Decoded& event, bool on) {
    if (!event.ofToldFocus) return true;
    if (event.toldBefore) return *event.toldBefore != on;
    std::lock_guard<std::mutex> lock(focusMutex_);
    if (event.source == lastFocus_ && focusChecked_) return *focusChecked_ != on;
    // Nothing known from before: after a key or a click it is the press's doing; before any, it came
    // with the gain, whose reading tells the state.
    return event.pressSinceGain;
}

void EventRouter::noteToldGain(const ObjectRef& source) {
    std::lock_guard<std::mutex> lock(focusMutex_);
    // A gain told again (with or without a loss between) goes on with what was told since the first.
    if (source == toldFocus_.object) return;
    toldFocus_ = {source, presses().count, std::chrono::steady_clock::now(), std::nullopt, std::nullopt};
}

bool EventRouter::pressSinceToldGain() const {
    const Presses now = presses();
    if (now.count == toldFocus_.presses) return false;
    // One press noted right after the gain came is the one that moved the focus, noted late by a
    // busy hook thread: a press of the user's after the focus moved comes later than that.
    return now.count > toldFocus_.presses + 1 || now.lastAt > toldFocus_.at + kPressNotedLate;
}

bool EventRouter::focusedForAWhile(const ObjectRef& source) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return source == lastFocus_ && !focusLost_ && std::chrono::steady_clock::now() - focusGainedAt_ >= kFocusSettle;
}

// A menu opened: a popup menu became visible. One opening is reported once, with the menu as the
// sender. A menu that takes the focus as it opens (GTK's menus, whose items are shown inside the
// menu item) is read by its focus gain; menus that a window shows as it starts (a menu bar's menus,
// shown without being opened) are no opening.
void EventRouter::onShowing(const ObjectRef& source, bool shown) {
    auto role = roleOf(source);
    if (role.failed()) return;
    ObjectRef menu;
    if (role.value() == ATSPI_ROLE_POPUP_MENU) {
        menu = source;
    } else if (isMenuItemRole(role.value())) {
        auto parent = readParent(backend_, source);
        if (parent.failed() || parent.value().isNull()) return;
        auto parentRole = roleOf(parent.value());
        if (parentRole.failed() || !isMenuRole(parentRole.value())) return;
        menu = parent.value();
    } else {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(menuMutex_);
        if (!shown) {
            if (menu == openMenu_) openMenu_ = ObjectRef{};
            return;
        }
        if (menu == openMenu_) return;
        openMenu_ = menu;
    }
    // A menu inside a menu bar or a menu is an item that takes the focus as it opens (GTK): read by
    // its focus gain, which comes a moment after its items are shown.
    if (menu != source) return;
    auto states = readStates(backend_, menu);
    if (states.failed() || states.value().has(ATSPI_STATE_FOCUSED)) return;
    // A popup that opens with a focus move in its application (Qt focuses the menu bar's item, then
    // the popup's first item): the focus readings tell it, also when its showing is routed after
    // the focus is on one of its items (a busy machine).
    if (focusJustMovedIn(menu.bus) || lastFocusInside(menu)) return;
    // The menu holds the keys while it is open, though it tells no focus: the focus read last has
    // left, and its gain as the menu closes is read again.
    if (wanted(Focus)) {
        bool left = false;
        {
            std::lock_guard<std::mutex> lock(focusMutex_);
            if (!lastFocus_.isNull() && !focusLost_ && lastFocus_.bus == menu.bus) {
                noteLoss(lastFocus_);
                if (queuedGain_ == lastFocus_) queuedGain_ = ObjectRef{};
                left = true;
            }
        }
        if (left) hub_.raiseFocusLeft(backend_.element(menu));
    }
    hub_.raiseAutomationEvent(backend_.element(menu), eventid::MenuOpened);
}

// The container's selection changed: the newly selected child is the sender. Only a selection that
// moves inside the focused container is told: a child that takes the focus itself is a focus gain,
// and a selection elsewhere (a side list of places, a list a dialog fills as it opens, a menu a page
// builds) is not where the user is.
void EventRouter::onSelectionChanged(const ObjectRef& container) {
    auto child = readRef(backend_.bus->call(container, kSelection, "GetSelectedChild", g_variant_new("(i)", 0),
                                            "((so))"));
    if (child.failed() || child.value().isNull()) return;
    ObjectFacts containerFacts(backend_, container), childFacts(backend_, child.value());
    // GTK's list box tells a row's gain only after the row is drawn: in a long list the focus may move
    // on before that, and the row's gain never comes. The selection, moved at once, tells it; looked
    // at first, as the application is busy and each call waits for it.
    if (focusMovingToItem(container, child.value(), childFacts)) {
        queueFocus(child.value(), true);
        return;
    }
    if (wanted(Value) && comboValueChanged(container, child.value())) return;
    auto containerStates = containerFacts.states();
    auto childStates = childFacts.states();
    if (containerStates.failed() || childStates.failed()) return;
    if (childStates.value().has(ATSPI_STATE_FOCUSED)) {
        // A row of a table that has no focus itself is not where the user is: a file chooser selects
        // the first row of its list, marked focused, before its window takes the focus.
        auto containerRole = containerFacts.role();
        if (containerRole.ok() && isTableRole(containerRole.value()) &&
            !containerStates.value().has(ATSPI_STATE_FOCUSED))
            return;
        // The newly selected child has the focus: a focus gain, whether or not the toolkit tells it
        // (GTK's tree views move the focus between rows without a focus event at first; a gain told
        // afterwards is the same one and is dropped). It goes the way of every focus gain.
        queueFocus(child.value(), true);
        return;
    }
    if (!containerStates.value().has(ATSPI_STATE_FOCUSED)) {
        // A tab chosen in the list of a box that holds the focus for it (GTK 4's notebook).
        if (tabChosenBesideFocus(container, child.value())) queueFocus(child.value(), true);
        return;
    }
    // A table's rows take the focus as the user moves through them (above): a row selected without
    // it was selected by the program (a file chooser selects its first row as its list fills, after
    // the list took the focus, and again as it closes).
    auto containerRole = containerFacts.role();
    if (containerRole.ok() && isTableRole(containerRole.value())) return;
    // A tab chosen in the focused tab list takes the focus (GTK tells the choice and the tab's gain,
    // in either order): one focus gain, read once.
    auto childRole = childFacts.role();
    if (childRole.ok() && childRole.value() == ATSPI_ROLE_PAGE_TAB) {
        queueFocus(child.value(), true);
        return;
    }
    hub_.raiseAutomationEvent(backend_.element(child.value()), eventid::ElementSelected);
}

// A choice moved inside the list of a focused combo box (a web page's select changed by the arrow
// keys): the combo box's value changed. True when it was told so.
// The combo box may be the container itself (GTK3's, whose selection is its menu's chosen item).
// A toolkit that tells a new choice by a change of the combo box's name (Qt) is read by that.
bool EventRouter::comboValueChanged(const ObjectRef& list, const ObjectRef& chosen) {
    ObjectRef combo = list;
    if (!isFocusedComboBox(list)) {
        auto parent = readParent(backend_, list);
        if (parent.failed() || parent.value().isNull() || !isFocusedComboBox(parent.value())) return false;
        combo = parent.value();
    } else if (backend_.comboBoxNameIsItsChoice(list.bus).valueOr(false)) {
        return true;
    }
    auto name = readString(backend_, chosen, "Name");
    if (name.failed()) return false;
    hub_.raisePropertyChanged(backend_.element(combo), property::ValueValue, PropertyValue(name.value()));
    return true;
}

bool EventRouter::isFocusedComboBox(const ObjectRef& ref) {
    ObjectFacts facts(backend_, ref);
    facts.prefetch(ObjectFacts::Role | ObjectFacts::States);
    auto role = facts.role();
    auto states = facts.states();
    return role.ok() && states.ok() && role.value() == ATSPI_ROLE_COMBO_BOX &&
           (states.value().has(ATSPI_STATE_FOCUSED) || backend_.focusedThroughPart(ref));
}

// A name changed. A toolkit that names a combo box by its choice (Qt) tells a new choice so: the
// combo box's value changed. Rich text is told as its plain text; the name is told as the toolkit
// means it, as it is read (GTK 4: a class name is no name, a doubled label the label once).
void EventRouter::onNameChanged(const ObjectRef& source, const std::wstring& toldName) {
    const std::wstring name = backend_.nameAsMeant(source.bus, CallResult<std::wstring>(toldName)).valueOr(toldName);
    const bool rich = backend_.namesMayBeRichText(source.bus).valueOr(false);
    if (backend_.comboBoxNameIsItsChoice(source.bus).valueOr(false)) {
        auto role = roleOf(source);
        if (role.ok() && role.value() == ATSPI_ROLE_COMBO_BOX) {
            if (wanted(Value))
                hub_.raisePropertyChanged(backend_.element(source), property::ValueValue,
                                          PropertyValue(rich ? plainTextOf(name) : name));
            return;
        }
    }
    hub_.raisePropertyChanged(backend_.element(source), property::Name, PropertyValue(rich ? plainTextOf(name) : name));
}

// A value changed: a range's number, or the text of an element that has no range.
void EventRouter::onValueChanged(const ObjectRef& source) {
    auto number = readDoubleProperty(backend_, source, kValue, "CurrentValue");
    if (number.ok()) {
        // A spin button's change told already by its text (which some toolkits tell first).
        auto role = roleOf(source);
        if (role.ok() && role.value() == ATSPI_ROLE_SPIN_BUTTON && spinValueSeen(source, number.value())) return;
        hub_.raisePropertyChanged(backend_.element(source), property::RangeValueValue, PropertyValue(number.value()));
        return;
    }
    if (number.error() != CallError::NotSupported) return;
    // The text's start only: a terminal's or a document's whole text would cost a long transfer, and
    // the handlers read what they need from the sender.
    auto text = backend_.bus->call(source, kText, "GetText", g_variant_new("(ii)", 0, kMaxValueChars), "(s)");
    if (text.failed()) return;
    const gchar* value = nullptr;
    g_variant_get(text.value().get(), "(&s)", &value);
    hub_.raisePropertyChanged(backend_.element(source), property::ValueValue, PropertyValue(wide(value)));
}

// A child was added (the child is the sender) or removed (the parent is, with the child's id).
void EventRouter::onChildrenChanged(const ObjectRef& parent, const std::string& detail, const ObjectRef& child) {
    if (startsWith(detail.c_str(), "add")) {
        if (child.isNull()) return;
        ElementPtr added = backend_.element(child);
        auto id = added->runtimeId();
        hub_.raiseStructureChanged(added, StructureChangeType::ChildAdded, id.valueOr({}));
    } else if (startsWith(detail.c_str(), "remove")) {
        std::vector<std::int32_t> id;
        if (!child.isNull()) id = backend_.element(child)->runtimeId().valueOr({});
        hub_.raiseStructureChanged(backend_.element(parent), StructureChangeType::ChildRemoved, id);
    }
}

void EventRouter::noteSpinValue(const ObjectRef& source) {
    auto role = roleOf(source);
    if (role.failed() || role.value() != ATSPI_ROLE_SPIN_BUTTON) return;
    auto number = readDoubleProperty(backend_, source, kValue, "CurrentValue");
    if (number.ok()) spinValueSeen(source, number.value());
}

void EventRouter::onSpinTextChanged(const ObjectRef& source) {
    if (!wanted(Value)) return;
    auto role = roleOf(source);
    if (role.failed() || role.value() != ATSPI_ROLE_SPIN_BUTTON) return;
    auto number = readDoubleProperty(backend_, source, kValue, "CurrentValue");
    if (number.failed() || spinValueSeen(source, number.value())) return;
    hub_.raisePropertyChanged(backend_.element(source), property::RangeValueValue, PropertyValue(number.value()));
}

bool EventRouter::spinValueSeen(const ObjectRef& spin, double value) {
    std::lock_guard<std::mutex> lock(spinMutex_);
    if (spin == spin_ && spinValue_ && *spinValue_ == value) return true;
    spin_ = spin;
    spinValue_ = value;
    return false;
}

}  // namespace platform::atspi
