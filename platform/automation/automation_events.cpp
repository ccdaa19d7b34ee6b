/*
 * Keeps the handler registrations and turns each raised event into calls on the handlers it
 * concerns. A raise copies the list under the mutex, filters the copy without it, and then either
 * queues the deliveries for the threads or runs them at once. Both routes end in deliver, which
 * calls the handler with the mutex released and records which thread is inside the call. Removal
 * relies on that record to wait for running calls, so both sides must change it under the same
 * mutex. One condition variable serves new work, finished calls and shutdown.
 */
#include "platform/automation/automation_events.h"

#include <algorithm>

namespace platform {

// Apart from `removed` and `runningOn`, which change under the mutex, the fields are filled in
// before add() publishes the registration and stay as they are, so raise and deliver may read them
// unlocked. Only the handler pointer that fits `kind` is set.
struct AutomationEventHub::Registration {
    Kind kind = Kind::Focus;
    EventId eventId = 0;
    ElementPtr element;  // null for focus registrations
    TreeScope scope = TreeScope::Subtree;
    CacheRequestPtr cache;
    // Address of the handler seen through the interface type of its kind, so it is compared only
    // together with `kind`.
    const void* handlerKey = nullptr;
    std::shared_ptr<FocusChangedEventHandler> focus;
    std::shared_ptr<AutomationEventHandler> automation;
    std::shared_ptr<PropertyChangedEventHandler> property;
    std::shared_ptr<StructureChangedEventHandler> structure;
    std::vector<PropertyId> properties;
    bool removed = false;
    // A thread can be listed twice: without delivery threads, a handler may raise an event that
    // leads back to its own registration.
    std::vector<std::thread::id> runningOn;  // threads inside a call of this registration
};

// `inline_` is settled before the first thread starts, and the members the loop uses are declared
// ahead of `threads_`, so they exist by then. A negative count works like 0.
AutomationEventHub::AutomationEventHub(Hooks hooks, int deliveryThreads) : hooks_(std::move(hooks)) {
    inline_ = deliveryThreads <= 0;
    if (inline_) return;
    for (int i = 0; i < deliveryThreads; ++i) threads_.emplace_back([this] { deliveryLoop(); });
}

AutomationEventHub::~AutomationEventHub() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a delivery thread between testing its wait condition and
        // falling asleep cannot miss the wake-up below.
        stopping_ = true;
        pending_.clear();
    }
    changed_.notify_all();
    for (auto& t : threads_) {
        // The last owner may let go of the hub from inside a handler call.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

CallStatus AutomationEventHub::add(RegistrationPtr registration) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Duplicates are kept: a handler added twice for the same event is called twice, and one
    // removal takes out both. A raise that has already copied the list does not reach the
    // newcomer.
    registrations_.push_back(std::move(registration));
    return {};
}

AutomationEventHub::RegistrationPtr AutomationEventHub::newRegistration(Kind kind, const ElementPtr& element,
                                                                        TreeScope scope, const CacheRequest* cache,
                                                                        const void* handlerKey) {
    auto r = std::make_shared<Registration>();
    r->kind = kind;
    r->element = element;
    r->scope = scope;
    // With no request the cache stays null, and deliver passes the sender on as it was raised.
    r->cache = cache ? cache->clone() : nullptr;
    r->handlerKey = handlerKey;
    return r;
}

CallStatus AutomationEventHub::addFocusChanged(const CacheRequest* cache,
                                           std::shared_ptr<FocusChangedEventHandler> handler) {
    if (!handler) return CallError::InvalidArgument;
    // The key is read from `handler` before the next line moves it away.
    auto r = newRegistration(Kind::Focus, nullptr, TreeScope::Subtree, cache, handler.get());
    r->focus = std::move(handler);
    return add(std::move(r));
}

CallStatus AutomationEventHub::addAutomationEvent(EventId eventId, const ElementPtr& element, TreeScope scope,
                                              const CacheRequest* cache,
                                              std::shared_ptr<AutomationEventHandler> handler) {
    if (!handler || !element) return CallError::InvalidArgument;
    auto r = newRegistration(Kind::Automation, element, scope, cache, handler.get());
    r->eventId = eventId;
    r->automation = std::move(handler);
    return add(std::move(r));
}

CallStatus AutomationEventHub::addPropertyChanged(const ElementPtr& element, TreeScope scope,
                                              const CacheRequest* cache,
                                              std::shared_ptr<PropertyChangedEventHandler> handler,
                                              std::vector<PropertyId> properties) {
    if (!handler || !element) return CallError::InvalidArgument;
    auto r = newRegistration(Kind::Property, element, scope, cache, handler.get());
    r->property = std::move(handler);
    // An empty list is accepted, but then no property id matches and the handler is not called.
    r->properties = std::move(properties);
    return add(std::move(r));
}

CallStatus AutomationEventHub::addStructureChanged(const ElementPtr& element, TreeScope scope,
                                               const CacheRequest* cache,
                                               std::shared_ptr<StructureChangedEventHandler> handler) {
    if (!handler || !element) return CallError::InvalidArgument;
    auto r = newRegistration(Kind::Structure, element, scope, cache, handler.get());
    r->structure = std::move(handler);
    return add(std::move(r));
}

CallStatus AutomationEventHub::removeFocusChanged(const std::shared_ptr<FocusChangedEventHandler>& handler) {
    return remove(Kind::Focus, 0, nullptr, handler.get());
}

CallStatus AutomationEventHub::removeAutomationEvent(EventId eventId, const ElementPtr& element,
                                                 const std::shared_ptr<AutomationEventHandler>& handler) {
    return remove(Kind::Automation, eventId, element, handler.get());
}

CallStatus AutomationEventHub::removePropertyChanged(const ElementPtr& element,
                                                 const std::shared_ptr<PropertyChangedEventHandler>& handler) {
    // Scope and property list are not compared, so one call takes out every property registration
    // of this handler on the element.
    return remove(Kind::Property, 0, element, handler.get());
}

CallStatus AutomationEventHub::removeStructureChanged(const ElementPtr& element,
                                                  const std::shared_ptr<StructureChangedEventHandler>& handler) {
    return remove(Kind::Structure, 0, element, handler.get());
}

CallStatus AutomationEventHub::remove(Kind kind, EventId eventId, const ElementPtr& element,
                                  const void* handler) {
    if (!handler) return CallError::InvalidArgument;
    std::vector<RegistrationPtr> candidates;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& r : registrations_)
            if (r->kind == kind && r->handlerKey == handler && (kind != Kind::Automation || r->eventId == eventId))
                candidates.push_back(r);
    }
    // The element comparison may ask the back end: done outside the lock.
    std::vector<RegistrationPtr> removed;
    // Focus registrations hold no element and match by handler alone. The other kinds need a
    // non-null `element` and the sameElement hook; without either nothing matches, and the result
    // is InvalidArgument, as for a handler already removed.
    for (const auto& r : candidates)
        if (kind == Kind::Focus || (element && hooks_.sameElement && hooks_.sameElement(r->element, element)))
            removed.push_back(r);
    if (removed.empty()) return CallError::InvalidArgument;

    // Declared after both vectors, so the mutex is released before they drop their references.
    std::unique_lock<std::mutex> lock(mutex_);
    retire(lock, removed);
    return {};
}

CallStatus AutomationEventHub::removeAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A copy, because retire erases from `registrations_` while it walks the list it is given.
    std::vector<RegistrationPtr> all = registrations_;
    retire(lock, all);
    return {};
}

// Takes the registrations out, then waits until no other thread is inside one of their calls.
void AutomationEventHub::retire(std::unique_lock<std::mutex>& lock, const std::vector<RegistrationPtr>& removed) {
    for (const auto& r : removed) {
        // Both steps must precede the wait, which releases the mutex. Erasing keeps the
        // registration out of later snapshots; the flag stops deliveries already chosen or queued,
        // since deliver tests it.
        r->removed = true;
        registrations_.erase(std::remove(registrations_.begin(), registrations_.end(), r), registrations_.end());
    }
    const auto self = std::this_thread::get_id();
    // The calling thread is left out because its own call cannot end while it waits here. If a
    // registration runs on threads A and B and the handler on A removes it, only B is waited for.
    changed_.wait(lock, [&] {
        for (const auto& r : removed)
            for (const auto& id : r->runningOn)
                if (id != self) return false;
        return true;
    });
}

void AutomationEventHub::raise(const ElementPtr& sender, const std::function<bool(const Registration&)>& wanted,
                               std::function<void(Registration&, const ElementPtr&)> call) {
    if (!sender) return;
    std::vector<RegistrationPtr> snapshot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        snapshot = registrations_;
    }
    // Scope tests may ask the back end: done outside the lock.
    std::vector<RegistrationPtr> chosen;
    for (const auto& r : snapshot) {
        if (!wanted(*r)) continue;
        // Focus registrations skip the scope test, having no element. Without an inScope hook no
        // other kind is chosen.
        if (r->kind != Kind::Focus &&
            !(hooks_.inScope && hooks_.inScope(sender, r->element, r->scope)))
            continue;
        chosen.push_back(r);
    }
    if (chosen.empty()) return;
    if (inline_) {
        // deliver needs the mutex held but releases it around the handler, so a handler may raise
        // events or add registrations itself.
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto& r : chosen) {
            if (stopping_) return;
            deliver(lock, Delivery{r, sender, call});
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        for (auto& r : chosen) pending_.push_back(Delivery{r, sender, call});
    }
    // Waiters in retire and waitIdle share this condition variable, so waking just one could miss
    // the delivery threads.
    changed_.notify_all();
}

void AutomationEventHub::raiseFocusChanged(const ElementPtr& sender) {
    raise(sender, [](const Registration& r) { return r.kind == Kind::Focus; },
          [](Registration& r, const ElementPtr& s) { r.focus->handleFocusChangedEvent(s); });
}

void AutomationEventHub::raiseFocusLeft(const ElementPtr& sender) {
    raise(sender, [](const Registration& r) { return r.kind == Kind::Focus; },
          [](Registration& r, const ElementPtr& s) { r.focus->handleFocusLeftEvent(s); });
}

void AutomationEventHub::raiseFocusReturned(const ElementPtr& sender) {
    raise(sender, [](const Registration& r) { return r.kind == Kind::Focus; },
          [](Registration& r, const ElementPtr& s) { r.focus->handleFocusReturnedEvent(s); });
}

void AutomationEventHub::raiseAutomationEvent(const ElementPtr& sender, EventId eventId) {
    raise(sender, [eventId](const Registration& r) { return r.kind == Kind::Automation && r.eventId == eventId; },
          [eventId](Registration& r, const ElementPtr& s) { r.automation->handleAutomationEvent(s, eventId); });
}

// Selects the same registrations as raiseAutomationEvent: event 20014 with offset 7 reaches each
// handler registered for 20014 in scope, and one that does not override handleCaretMovedEvent gets
// the plain event.
void AutomationEventHub::raiseCaretMoved(const ElementPtr& sender, EventId eventId, int caretOffset) {
    raise(sender, [eventId](const Registration& r) { return r.kind == Kind::Automation && r.eventId == eventId; },
          [eventId, caretOffset](Registration& r, const ElementPtr& s) {
              r.automation->handleCaretMovedEvent(s, eventId, caretOffset);
          });
}

void AutomationEventHub::raisePropertyChanged(const ElementPtr& sender, PropertyId propertyId,
                                              const PropertyValue& newValue) {
    // The new value is captured by copy because delivery may come after this call has returned. It
    // dates from the raise, whereas the sender's cache is built at delivery and may be newer.
    raise(sender,
          [propertyId](const Registration& r) {
              return r.kind == Kind::Property &&
                     std::find(r.properties.begin(), r.properties.end(), propertyId) != r.properties.end();
          },
          [propertyId, newValue](Registration& r, const ElementPtr& s) {
              r.property->handlePropertyChangedEvent(s, propertyId, newValue);
          });
}

void AutomationEventHub::raiseStructureChanged(const ElementPtr& sender, StructureChangeType changeType,
                                               const std::vector<std::int32_t>& runtimeId) {
    raise(sender, [](const Registration& r) { return r.kind == Kind::Structure; },
          [changeType, runtimeId](Registration& r, const ElementPtr& s) {
              r.structure->handleStructureChangedEvent(s, changeType, runtimeId);
          });
}

// Not for use inside a handler: that call is itself counted in `busy_`, so the wait would be for
// itself.
void AutomationEventHub::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (pending_.empty() && busy_ == 0); });
}

// Registrations being removed are no longer counted, even while their last calls still run.
std::size_t AutomationEventHub::registrationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_.size();
}

void AutomationEventHub::deliveryLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        // The mutex stays held from here until deliver has counted the call, so waitIdle never
        // sees a delivery that is neither queued nor busy.
        Delivery d = std::move(pending_.front());
        pending_.pop_front();
        deliver(lock, std::move(d));
    }
}

void AutomationEventHub::deliver(std::unique_lock<std::mutex>& lock, Delivery d) {
    const auto self = std::this_thread::get_id();
    RegistrationPtr registration = d.registration;
    // Tested under the same mutex that retire holds when setting the flag: either the delivery is
    // dropped here, or its entry in `runningOn` makes retire wait.
    if (registration->removed) {
        lock.unlock();
        d = Delivery{};
        registration.reset();  // a handler's destructor never runs under the hub's lock
        lock.lock();
        // A dropped delivery may have been the last one queued, and no finished call would then
        // wake waitIdle.
        if (pending_.empty() && busy_ == 0) changed_.notify_all();
        return;
    }
    ++busy_;
    registration->runningOn.push_back(self);
    lock.unlock();

    ElementPtr sender = d.sender;
    if (registration->cache) {
        auto cached = sender->buildUpdatedCache(*registration->cache);
        if (cached.ok() && cached.value()) sender = cached.value();
    }
    // The bookkeeping below must run even after a throw; otherwise `busy_` and `runningOn` would
    // keep the call forever and block waitIdle and removals.
    try {
        d.call(*registration, sender);
    } catch (...) {
        // A failing handler ends its own call only.
    }
    sender.reset();
    d = Delivery{};

    lock.lock();
    auto& running = registration->runningOn;
    // Erases one entry only, so with nested calls on one thread the outer call stays recorded. The
    // entry is there because this call added it.
    running.erase(std::find(running.begin(), running.end(), self));
    --busy_;
    changed_.notify_all();
    lock.unlock();
    // This may be the last reference to a handler removed meanwhile, so it is dropped with the
    // mutex released.
    registration.reset();
    lock.lock();
}

}  // namespace platform
