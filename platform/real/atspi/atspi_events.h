// The applications' AT-SPI2 events turned into the layer's events (automation_events.h gives the
// mapping), raised on an event hub whose delivery threads call the handlers.
//
// Applications send an event kind only once some listener asked the registry for it: a kind is
// asked for when the first handler that needs it is registered, never before. Events of kinds no
// handler wants are dropped on arrival without a call to the application.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/automation_events.h"
#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The AT-SPI2 event names ("object:text-changed") that the layer's events need.
std::vector<std::string> eventNamesForFocus();
std::vector<std::string> eventNamesForEvent(EventId eventId);
std::vector<std::string> eventNamesForProperty(PropertyId propertyId);
std::vector<std::string> eventNamesForStructure();

class EventRouter {
public:
    EventRouter(Backend& backend, AutomationEventHub& hub) : backend_(backend), hub_(hub) {}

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

    // One event from the bus (its event thread).
    void onEvent(const Bus::Event& event);

    // The object the last focus event named, while no loss of focus followed; null otherwise.
    ObjectRef lastFocus() const;
    // The object the last focus gain named, lost since or not; null before any.
    ObjectRef lastFocusGained() const;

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
    bool wanted(Kind kind) const { return (wanted_.load() >> kind) & 1u; }

    void onStateChanged(const ObjectRef& source, const std::string& state, bool on);
    bool isFocusMove(const ObjectRef& source);
    bool childJustFocused(const ObjectRef& container);
    bool lastFocusInside(const ObjectRef& container);
    // The focused item of a list, tree or table that took the focus itself; null when there is none.
    ObjectRef focusedItemOf(const ObjectRef& container);
    // True when an object of `application` (a bus name) gained the focus a moment ago.
    bool focusJustMovedIn(const std::string& application) const;
    // True when `source` has had the focus for longer than a focus gain's own state changes take.
    bool focusedForAWhile(const ObjectRef& source) const;
    void onFocus(const ObjectRef& source, bool gained);
    void onShowing(const ObjectRef& source, bool shown);
    void onSelectionChanged(const ObjectRef& container);
    void onValueChanged(const ObjectRef& source);
    bool comboValueChanged(const ObjectRef& list, const ObjectRef& chosen);
    void onChildrenChanged(const ObjectRef& parent, const std::string& detail, GVariant* child);

    Backend& backend_;
    AutomationEventHub& hub_;
    std::atomic<std::uint32_t> wanted_{0};  // one bit per Kind
    std::mutex registerMutex_;
    std::set<std::string> registered_;
    std::vector<Need> needs_;
    bool withdrawalPlanned_ = false;
    mutable std::mutex focusMutex_;
    ObjectRef lastFocus_;
    bool focusLost_ = false;
    std::chrono::steady_clock::time_point focusGainedAt_;
    std::mutex menuMutex_;
    ObjectRef openMenu_;  // the menu whose opening was reported last, until it closes
};

}  // namespace platform::atspi
