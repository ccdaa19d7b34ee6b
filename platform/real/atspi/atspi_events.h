// The applications' AT-SPI2 events turned into the layer's events (automation_events.h gives the
// mapping), raised on an event hub that calls the handlers on the thread that raises them.
//
// The bus's event thread only decodes an event and queues it (event_lanes.h): on the lane of the
// application that sent it, or, for focus gains and losses, on the one focus lane, where a newer
// gain supersedes what is queued and cuts short the one being routed (unless it comes from behind
// the window that has the keyboard: then it waits its turn). Whatever needs a call to an
// application (is this gain a move of the user's focus, which menu opened, the scope tests and the
// handlers themselves) runs on the lanes' threads, so that a hung or flooding application holds up
// only its own lane. Bursts of one kind of event from one object are read once, as their newest.
//
// Applications send an event kind only once some listener asked the registry for it: a kind is
// asked for when the first handler that needs it is registered, never before. Events of kinds no
// handler wants are dropped on arrival without a call to the application. The bus sends only the
// events of the applications some registration sits in; a registration on the desktop takes focus
// gains and window activations from every application, and its other kinds from the one that holds
// the focus only, so that applications in the background cost nothing however much they send. Which
// application holds the focus the activations and gains tell, in the order they come; X's keyboard
// window overrules an activation that comes late.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/automation_events.h"
#include "platform/automation/event_lanes.h"
#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The AT-SPI2 event names ("object:text-changed") that the layer's events need.
std::vector<std::string> eventNamesForFocus();
std::vector<std::string> eventNamesForEvent(EventId eventId);
std::vector<std::string> eventNamesForProperty(PropertyId propertyId);
std::vector<std::string> eventNamesForStructure();

// Tests only: called on a lane's thread as the routing of a focus gain begins ("gain") and as a
// checked state's event is routed ("checked"), with the object's path, so that a test can hold one
// back and order the lanes' work as a busy machine may. Empty: nothing is called.
void setRoutingProbe(std::function<void(const std::string& what, const std::string& path)> probe);

class EventRouter {
public:
    EventRouter(Backend& backend, AutomationEventHub& hub);
    // Ends the lanes' threads (what is queued is dropped).
    ~EventRouter();

    // Asks the applications for the event kinds a new registration needs; `handler` and `element`
    // name the registration.
    void wantFocus(const void* handler);
    void wantEvent(EventId eventId, const ObjectRef& element, const void* handler);
    void wantProperties(const std::vector<PropertyId>& properties, const ObjectRef& element, const void* handler);
    void wantStructure(const ObjectRef& element, const void* handler);

    // A registration was removed: the kinds no other registration needs are withdrawn, a moment
    // later (handlers move from element to element with each focus change: a kind needed again by
    // then stays asked for). releaseAll withdraws at once.
    void releaseFocus(const void* handler);
    void releaseEvent(EventId eventId, const ObjectRef& element, const void* handler);
    void releaseProperties(const ObjectRef& element, const void* handler);
    void releaseStructure(const ObjectRef& element, const void* handler);
    void releaseAll();

    // One event from the bus (its event thread): decoded and queued, or dropped when no handler
    // wants its kind.
    void onEvent(const Bus::Event& event);
    // The bus connection came or went (its event thread): what was known of the last connection's
    // objects is forgotten.
    void onConnection(bool connected);
    // What the lanes did so far (tests, benchmarks).
    EventLanes::Counts laneCounts() const { return lanes_.counts(); }
    // Waits until the queued events have been routed (tests); true when they were.
    bool waitRouted(std::chrono::milliseconds timeout) { return lanes_.waitIdle(timeout); }

    // The object the last focus event named, while no loss of focus followed; null otherwise.
    ObjectRef lastFocus() const;
    // The object the last focus gain named, lost since or not; null before any.
    ObjectRef lastFocusGained() const;
    // The object of the newest gain the bus told, while no loss of it followed (its routing may not
    // have begun yet); null otherwise.
    ObjectRef newestToldGain() const;

private:
    enum Kind : std::size_t {
        Focus, Caret, TextSelection, TextChange, MenuShown, Selection, Selected, Name, Checked, Expanded, Value,
        Children, KindCount
    };
    // What one registration needs. `what` tells registrations of one handler and element apart: the
    // event id, or one of the tags below.
    static constexpr int kFocusTag = -1, kPropertyTag = -2, kStructureTag = -3;
    struct Need {
        const void* handler;
        ObjectRef element;
        int what;
        std::uint32_t kinds;
        std::vector<std::string> names;
    };
    void want(Need need);
    // Drops the needs `matches` picks and withdraws the kinds and names nothing needs any more.
    template <class Match>
    void release(Match matches, bool now = false);
    void withdrawUnneeded();  // under registerMutex_
    // Has the bus send only the events some registration needs, from the applications it needs
    // them from (a registration on one application's element needs none of another's, and only the
    // element's own while another application holds the focus, so a flooding application costs
    // nothing while the focus is elsewhere); under registerMutex_.
    void narrowToNeeds();
    // The focus moved to `application` (a window of it was activated, or a gain in it was routed as
    // a move of the user's focus): narrows again when that is another one. `order` tells when the
    // activation or gain came (eventOrder_). An application's news of the focus may come late (one
    // that floods the bus sends it behind its flood, after the user moved on): an activation X
    // shows as stale is not followed, nor are that application's gains while X still shows so.
    // Not under registerMutex_. True when the focus is followed to `application`.
    bool followFocus(const std::string& application, std::uint64_t order, bool activation);
    // A window of `application` was activated and the focus followed it: a gain of another
    // application being routed stops waiting for that one.
    void noteActivation(const std::string& application);
    // True when X's keyboard window is one of `current`'s process and not of `application`'s; false
    // when X cannot tell.
    bool keyboardStaysWith(const std::string& current, const std::string& application);
    // False for an event of an application whose events of that kind no rule asks for any more
    // (sent before the bus had the new rules); the bus's event thread.
    bool fromWantedSender(const Bus::Event& event);
    bool wanted(Kind kind) const { return (wanted_.load() >> kind) & 1u; }

    // An event as the bus thread decodes it: what routing needs, without calls.
    struct Decoded {
        std::string member;
        ObjectRef source;
        std::string detail;
        std::int32_t detail1 = 0;
        std::wstring name;  // accessible-name changes: the new name
        ObjectRef child;    // children-changed: the child
        // Checked events: whether the source is the object of the newest gain told, what its own
        // events told of its checked state before this one since that gain came, and whether a key
        // or a button went down since that gain came.
        bool ofToldFocus = false;
        std::optional<bool> toldBefore;
        bool pressSinceGain = false;
    };
    void route(const Decoded& event);  // on a lane's thread
    // Queues a focus gain on the focus lane, where it supersedes what is queued; a loss is noted at
    // once (it needs no call), so that a gain that follows it is told again.
    void queueFocus(const ObjectRef& source, bool gained);
    // Whether the object's role, as kept from an earlier routing (no call), is a layout box's.
    bool isKeptLayoutBox(const ObjectRef& ref) const;
    // Pushes a queued gain (the `order` it came in, at `came`) onto the focus lane; `tries` counts the
    // times it was routed before and ran out of time.
    void pushGain(const ObjectRef& source, std::uint64_t order, int tries, std::chrono::steady_clock::time_point came);
    // Pushes it again a moment later, unless it was routed often enough, its application has not
    // answered for too long since it came (it hangs), or a newer gain came.
    void retryGain(const ObjectRef& source, std::uint64_t order, int tries, std::chrono::steady_clock::time_point came);
    // The order a gain's retry goes on under: a newer one where its application's window was
    // activated right after it (lastToldGain_); `order` otherwise.
    std::uint64_t renewedOrder(const ObjectRef& source, std::uint64_t order) const;
    // A table that keeps the focus told its current cell (a spreadsheet): queued as a focus gain of
    // the cell, on the focus lane.
    void queueActiveCell(const ObjectRef& table, const ObjectRef& cell);
    void onActiveCell(const ObjectRef& table, const ObjectRef& cell);
    // The current row of a table without the focus moved while a text field of its application has
    // it (a search or filter field typed into): the row it landed on is told as selected, once for
    // each text it shows; the focus stays in the field.
    void onRowFoundFromText(const ObjectRef& table, const ObjectRef& cell);
    // The cell a table (not a tree) told last, when `table` is that table and the cell still has the
    // focus: the table's gain is read as that cell. `movedOn` tells a cell told that has lost the
    // focus since (the table's current cell moved while the table was away).
    ObjectRef activeCellOf(const ObjectRef& table, bool* movedOn = nullptr);
    // An item that cannot show the focus itself, told current by its focused container: it holds the
    // focus while the container does (noteLoss), whatever the container's own state says then.
    void noteToldItem(const ObjectRef& container, const ObjectRef& item, const StateSet& states);
    bool focusIsToldItemOf(const ObjectRef& container) const;
    // Waits, at most `within`, for a focus newer than `source` to be queued (or this routing to be cut
    // short): true when one came.
    bool newerFocusComes(const ObjectRef& source, std::chrono::milliseconds within);
    // Focus events that come while our hot-key hold has the keyboard are held back (event thread):
    // once the hold is over, a gain of an object other than the one focused before it is queued;
    // the rest were the toolkit's answer to the hold and are dropped.
    // True when the event was held back; else what was held is settled first.
    bool holdingFocusEvents(const ObjectRef& source, bool gained);
    void settleHeldFocus();
    void planHeldCheck();
    // The role of an object, read once and kept (roles do not change); bounded.
    CallResult<std::uint32_t> roleOf(const ObjectRef& ref);
    // True while the routing of the current event may go on (a newer focus has not cut it short).
    static bool stillCurrent();

    // A caret moved, or text changed, in a focused text while an object the toolkit leaves named as
    // the focus holds it (mayStayNamedAsFocusRole; a menu only once closed): the text has the focus
    // back. The handlers are told so, to be followed without a reading, before the event is raised.
    void focusBackToCaretText(const ObjectRef& text);
    void onStateChanged(const Decoded& event);
    // `shown`, when given: false for a list item whose states do not show the focus yet. `checked`,
    // when given: whether the source was checked as its states were read (nothing when not read).
    bool isFocusMove(const ObjectRef& source, bool* shown = nullptr, std::optional<bool>* checked = nullptr);
    // Whether a "checked" or "pressed" event changes what its object was known to be before it: GTK 4 tells a
    // control's checked state again, unchanged, as it takes the focus. Known before is what the
    // focus's own events told, or its state as its gain's routing read it while no key or button had
    // gone down since the gain came; a read made after a press may already hold its toggle.
    bool checkedChanges(const Decoded& event, bool on);
    bool childJustFocused(const ObjectRef& container);
    bool parentJustFocused(const ObjectRef& source);
    bool lastFocusInside(const ObjectRef& container);
    // The last focus, another object of the same application, was not lost and still shows the focus.
    bool focusKeptBesides(const ObjectRef& container);
    // True when the focus is moving to `item` of `list`: the list's focused item lost the focus a
    // moment ago, no gain followed, and `item` is another item that takes the focus.
    bool focusMovingToItem(const ObjectRef& list, const ObjectRef& item, ObjectFacts& itemFacts);
    // The focused item of a list, tree or table that took the focus itself; null when there is none.
    ObjectRef focusedItemOf(const ObjectRef& container);
    // The shown tab of a tab list, or of a nameless box that takes the focus for the tab list it
    // holds (GTK 4's notebook); null for any other object.
    ObjectRef shownTabOf(const ObjectRef& source);
    // A root pane that took the focus as a menu closed (LibreOffice): the focus read before the menu,
    // when it still shows the focus; null otherwise.
    ObjectRef focusBackFromMenu(const ObjectRef& rootPane);
    // Keeps the focus read before a menu took it (`previous`, the gain before `source`'s).
    void noteFocusBeforeMenu(const ObjectRef& previous, const ObjectRef& source);
    // A table or list that took the focus in a popup window (an opened drop-down list): its selected
    // cell, which holds the choice (a cell it tells current afterwards is read as its focus); null
    // otherwise.
    ObjectRef choiceInPopup(const ObjectRef& container);
    // The tab list a nameless focusable box holds a level or two down, when the box is one that
    // takes the focus for it (its role a layout box's); null otherwise.
    ObjectRef tabListOfFocusBox(const ObjectRef& source);
    // A tab chosen in a tab list that does not hold the focus itself while the focus read last is
    // another of its tabs (read for the box around the list that holds the focus): a focus move.
    bool tabChosenBesideFocus(const ObjectRef& list, const ObjectRef& tab);
    bool isListRole(const ObjectRef& source);
    // True when an object of `application` (a bus name) gained the focus a moment ago.
    bool focusJustMovedIn(const std::string& application) const;
    // True when `source` has had the focus for longer than a focus gain's own state changes take.
    bool focusedForAWhile(const ObjectRef& source) const;
    void onFocus(const ObjectRef& source, bool gained);
    void routeGain(const ObjectRef& source, const ObjectRef& part);  // of onFocus
    // The combo box a control that took the focus is part of (atspi_roles.h); the control itself
    // when it is no such part.
    ObjectRef ownerOfFocusPart(const ObjectRef& source);
    // A combo box that has the focus, itself or through its part.
    bool isFocusedComboBox(const ObjectRef& ref);
    // A gain dropped as no move of the user's, of a box (or of a menu opened again) that took the
    // focus from what was read last: told, so that the next gain of that is read again.
    void tellFocusLeft(const ObjectRef& source);
    void noteLoss(const ObjectRef& source);   // under focusMutex_
    void onShowing(const ObjectRef& source, bool shown);
    void onSelectionChanged(const ObjectRef& container);
    void onValueChanged(const ObjectRef& source);
    // A spin button's value as seen last: at its focus gain, and as each change was told. GTK 4 tells
    // a new value only by the text that shows it, replaced: a text change of a spin button whose
    // value differs from the one seen is told as the value's change. Typed text that leaves the
    // value as it is (GTK takes it as the value only once entered) is no change of it.
    void noteSpinValue(const ObjectRef& source);
    void onSpinTextChanged(const ObjectRef& source);
    // True when `value` is the value seen last of `spin`; else it is noted as seen.
    bool spinValueSeen(const ObjectRef& spin, double value);
    bool comboValueChanged(const ObjectRef& list, const ObjectRef& chosen);
    void onNameChanged(const ObjectRef& source, const std::wstring& name);
    bool mayBeInnerTextGain(const ObjectRef& source);
    void queueInnerTextGain(const ObjectRef& source);
    void onChildrenChanged(const ObjectRef& parent, const std::string& detail, const ObjectRef& child);

    Backend& backend_;
    AutomationEventHub& hub_;
    mutable std::mutex roleMutex_;
    std::map<std::string, std::uint32_t> roles_;  // by bus name and path
    std::atomic<std::uint32_t> wanted_{0};  // one bit per Kind
    std::mutex registerMutex_;
    std::set<std::string> registered_;
    std::vector<Need> needs_;
    // The application that holds the focus, as the newest window activation or focus gain told;
    // empty before any. Under registerMutex_.
    std::string focusApplication_;
    // Applications whose last window activation came while X showed the keyboard with the followed
    // one, until one of theirs is followed. Under registerMutex_.
    std::set<std::string> lateApplications_;
    // The senders the rules name, or every one; set with the rules.
    std::mutex senderMutex_;
    std::set<std::string> senders_;
    std::vector<ObjectRef> objects_;  // objects the rules name by themselves (of other senders)
    bool fromEverySender_ = true;
    std::uint64_t focusOrder_ = 0;              // of what told focusApplication_; under registerMutex_
    std::atomic<std::uint64_t> eventOrder_{0};  // counts the gains queued and the activations
    bool withdrawalPlanned_ = false;
    mutable std::mutex focusMutex_;
    ObjectRef lastFocus_;
    bool focusLost_ = false;
    // False when the object of the last gain was a list item that did not show the focus in its
    // states when the gain was told (GTK's list box tells a gain as it moves its cursor and again
    // once the row has the focus: the first finds the row not focused yet, the second is read).
    bool lastFocusShown_ = true;
    // Whether the gain of lastFocus_ was told for it, not for the tab list or box it was read for.
    bool lastFocusToldItself_ = true;
    // Whether lastFocus_ is checked, as its gain's routing read it before any key or button went down
    // since the gain came; nothing when not read so.
    std::optional<bool> focusChecked_;
    // The newest gain as the bus told it, in the order events came (event thread, under
    // focusMutex_): its object, the presses counted when it came and when that was, and the checked
    // state that object's events told since.
    struct ToldFocus {
        ObjectRef object;
        std::uint64_t presses = 0;
        std::chrono::steady_clock::time_point at;
        std::optional<bool> checked, pressed;  // told by its "checked" and "pressed" events
    };
    ToldFocus toldFocus_;
    // Notes a gain as the bus told it (event thread).
    void noteToldGain(const ObjectRef& source);
    // Whether a key or a button went down since toldFocus_ came (under focusMutex_).
    bool pressSinceToldGain() const;
    // The object of the newest gain queued, until a loss of it: a repeated gain is not queued again
    // (it would cut short the one under way, which then counts as told).
    ObjectRef queuedGain_;
    // The object of the gain queued before queuedGain_, until a loss of it.
    ObjectRef priorGain_;
    // The newest gain queued that may push others off the focus lane, until its routing ended (or
    // a newer one took its place), and the order it came in.
    ObjectRef waitingGain_;
    std::uint64_t waitingGainOrder_ = 0;
    // The gain queued last and the order it is current under: the activation of its own
    // application's window right after it keeps it current (GTK 4 tells a new window's first focus
    // before it serves the window's objects, then the window's activation). Under focusMutex_.
    ObjectRef lastToldGain_;
    std::uint64_t lastToldGainOrder_ = 0;
    // The patience of the gain being routed with its application (see queueFocus), while it is.
    std::shared_ptr<Bus::Patience> patience_;
    // The application whose window activation was followed last; empty before any.
    std::string activatedApplication_;
    std::chrono::steady_clock::time_point focusGainedAt_;
    std::chrono::steady_clock::time_point focusLostAt_;  // of lastFocus_, when focusLost_
    // The object whose gain is being routed, and whether its loss came meanwhile (held back until
    // the gain is told).
    ObjectRef routing_;
    bool routingLost_ = false;
    // The part whose gain was told as its owner's, and that owner: the part's loss is the owner's.
    ObjectRef focusPart_;
    ObjectRef focusPartOwner_;
    // The focus read last before a menu of its application took it, until a gain outside menus.
    ObjectRef focusBeforeMenu_;
    // The table that told its current cell last, and that cell.
    ObjectRef activeTable_, activeCell_;
    // The item that holds the focus by its container's word, and that container.
    ObjectRef toldItemContainer_, toldItem_;
    // The row told last as found from a text field (its table and text), until the focus moves.
    ObjectRef foundRowTable_;
    std::wstring foundRowText_;
    // Focus events held back during our hot-key hold (event thread only).
    struct HeldFocus {
        ObjectRef source;
        bool gained;
    };
    std::vector<HeldFocus> heldFocus_;
    bool heldCheckPlanned_ = false;
    std::uint64_t settledHold_ = 0;  // the hold whose focus came back already
    std::mutex spinMutex_;
    ObjectRef spin_;  // the spin button whose value was seen last, and that value
    std::optional<double> spinValue_;
    std::mutex menuMutex_;
    ObjectRef openMenu_;  // the menu whose opening was reported last, until it closes
    EventLanes lanes_;    // last: its threads end before the state they use goes
};

}  // namespace platform::atspi
