// Event handlers of the accessibility layer and the dispatcher the back ends share.
//
// The program registers handler objects with the Automation service (automation.h). As on the
// platform the program was designed for, handlers are called on the layer's own threads, never on
// the registering thread, possibly while other handlers run. The layer keeps a reference to each
// registered handler until it is removed. Removing a handler waits until the calls of it that
// are running on other threads have returned (a handler may remove itself or others from inside
// a call without waiting for itself); no call of it starts after the removal returned. Do not hold a
// lock that a handler takes while removing it.
//
// The sender handed to a handler is fetched with the cache request given at registration (when that
// fetch fails, the handler gets the sender as raised, whose cached reads then fail).
//
// AT-SPI2 mapping: focus <- object:state-changed:focused (true; duplicates dropped); focus returned
// <- object:text-caret-moved or object:text-changed of a focused text while a closed menu or a
// window's root pane is the focus told last (a toolkit that tells nothing as its menu closes);
// TextSelectionChanged (20014) <- object:text-caret-moved (with the offset it tells, through
// handleCaretMovedEvent) and object:text-selection-changed;
// TextChanged (20015) <- object:text-changed:insert / delete; MenuOpened (20003) <- a menu's
// object:state-changed:showing (true); ElementSelected (20012) <- object:selection-changed on the
// container, sent for the newly selected child; added / removed to selection (20010 / 20011) <-
// object:state-changed:selected of a child in a multiple-selection container; property changes
// <- object:property-change:accessible-name (Name), object:state-changed:checked (ToggleState),
// object:state-changed:expanded (ExpandCollapseState), object:value-changed (RangeValue.Value, or
// Value.Value for text); structure changes <- object:children-changed:add / remove.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/automation/automation_cache.h"
#include "platform/automation/automation_element.h"
#include "platform/automation/automation_types.h"

namespace platform {

class AutomationEventHandler {
public:
    virtual ~AutomationEventHandler() = default;
    virtual void handleAutomationEvent(const ElementPtr& sender, EventId eventId) = 0;
    // A caret move whose event told where the caret went: `caretOffset`, in characters of the
    // sender's text. A handler that does not look at the offset gets the plain event.
    virtual void handleCaretMovedEvent(const ElementPtr& sender, EventId eventId, int caretOffset) {
        (void)caretOffset;
        handleAutomationEvent(sender, eventId);
    }
};

class FocusChangedEventHandler {
public:
    virtual ~FocusChangedEventHandler() = default;
    virtual void handleFocusChangedEvent(const ElementPtr& sender) = 0;
    // The focus went to `sender`, which takes no part in the focus changes told (an unnamed box): a
    // handler that drops a gain of the element it told last tells the next one again.
    virtual void handleFocusLeftEvent(const ElementPtr& sender) { (void)sender; }
    // The focus is back on `sender` without a gain the toolkit told (a menu closed, and the caret
    // moved or text changed in the text that kept the focus): what follows the focus follows it,
    // nothing is read.
    virtual void handleFocusReturnedEvent(const ElementPtr& sender) { (void)sender; }
};

class PropertyChangedEventHandler {
public:
    virtual ~PropertyChangedEventHandler() = default;
    virtual void handlePropertyChangedEvent(const ElementPtr& sender, PropertyId propertyId,
                                            const PropertyValue& newValue) = 0;
};

class StructureChangedEventHandler {
public:
    virtual ~StructureChangedEventHandler() = default;
    virtual void handleStructureChangedEvent(const ElementPtr& sender, StructureChangeType changeType,
                                             const std::vector<std::int32_t>& runtimeId) = 0;
};

// The registrations and the delivery threads of one Automation back end. The back end raises
// events; the hub picks the registrations they concern (event id, property id, element and scope)
// and calls the handlers on its delivery threads, in the order the events were raised when it has
// one delivery thread. A hub made with no delivery threads calls the handlers on the thread that
// raises the event, before raise returns (a back end whose own threads already keep events apart).
class AutomationEventHub {
public:
    struct Hooks {
        // True when `sender` lies inside `scope` of `element`.
        std::function<bool(const ElementPtr& sender, const ElementPtr& element, TreeScope scope)> inScope;
        // True when both handles name one element.
        std::function<bool(const ElementPtr& a, const ElementPtr& b)> sameElement;
    };

    explicit AutomationEventHub(Hooks hooks, int deliveryThreads = 1);  // 0: on the raising thread
    // Ends the delivery threads; events not yet delivered are dropped.
    ~AutomationEventHub();
    AutomationEventHub(const AutomationEventHub&) = delete;
    AutomationEventHub& operator=(const AutomationEventHub&) = delete;

    CallStatus addFocusChanged(const CacheRequest* cache, std::shared_ptr<FocusChangedEventHandler> handler);
    CallStatus removeFocusChanged(const std::shared_ptr<FocusChangedEventHandler>& handler);
    CallStatus addAutomationEvent(EventId eventId, const ElementPtr& element, TreeScope scope,
                              const CacheRequest* cache, std::shared_ptr<AutomationEventHandler> handler);
    CallStatus removeAutomationEvent(EventId eventId, const ElementPtr& element,
                                 const std::shared_ptr<AutomationEventHandler>& handler);
    CallStatus addPropertyChanged(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                              std::shared_ptr<PropertyChangedEventHandler> handler,
                              std::vector<PropertyId> properties);
    CallStatus removePropertyChanged(const ElementPtr& element,
                                 const std::shared_ptr<PropertyChangedEventHandler>& handler);
    CallStatus addStructureChanged(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                               std::shared_ptr<StructureChangedEventHandler> handler);
    CallStatus removeStructureChanged(const ElementPtr& element,
                                  const std::shared_ptr<StructureChangedEventHandler>& handler);
    CallStatus removeAll();

    void raiseFocusChanged(const ElementPtr& sender);
    void raiseFocusLeft(const ElementPtr& sender);
    void raiseFocusReturned(const ElementPtr& sender);
    void raiseAutomationEvent(const ElementPtr& sender, EventId eventId);
    // A caret move that tells the caret's new offset (handleCaretMovedEvent).
    void raiseCaretMoved(const ElementPtr& sender, EventId eventId, int caretOffset);
    void raisePropertyChanged(const ElementPtr& sender, PropertyId propertyId, const PropertyValue& newValue);
    void raiseStructureChanged(const ElementPtr& sender, StructureChangeType changeType,
                               const std::vector<std::int32_t>& runtimeId);

    // Waits until every event raised so far has been delivered (or dropped).
    void waitIdle();
    std::size_t registrationCount() const;

private:
    enum class Kind { Focus, Automation, Property, Structure };
    struct Registration;
    using RegistrationPtr = std::shared_ptr<Registration>;
    struct Delivery {
        RegistrationPtr registration;
        ElementPtr sender;
        std::function<void(Registration&, const ElementPtr&)> call;
    };

    static RegistrationPtr newRegistration(Kind kind, const ElementPtr& element, TreeScope scope,
                                           const CacheRequest* cache, const void* handlerKey);
    CallStatus add(RegistrationPtr registration);
    CallStatus remove(Kind kind, EventId eventId, const ElementPtr& element, const void* handler);
    void raise(const ElementPtr& sender, const std::function<bool(const Registration&)>& wanted,
               std::function<void(Registration&, const ElementPtr&)> call);
    void retire(std::unique_lock<std::mutex>& lock, const std::vector<RegistrationPtr>& removed);
    void deliveryLoop();
    // Runs one delivery (the lock held on entry and on return, not during the handler's call).
    void deliver(std::unique_lock<std::mutex>& lock, Delivery d);

    Hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RegistrationPtr> registrations_;
    std::deque<Delivery> pending_;
    int busy_ = 0;  // deliveries taken from pending_ and not yet finished
    bool stopping_ = false;
    bool inline_ = false;  // no delivery threads: handlers run on the raising thread
    std::vector<std::thread> threads_;
};

}  // namespace platform
