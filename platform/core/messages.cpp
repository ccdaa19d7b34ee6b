// Thread message queues over one registry lock and a condition variable per thread.
#include "platform/core/messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Declared ahead because SentItem points to the waiting thread's state, while ThreadState in turn
// holds a queue of SentItems.
struct ThreadState;

// A sent message or a queued call, waiting to run on its target thread.
struct SentItem {
    MessageWindow window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::function<void()> call;        // set for runOnThread()
    std::shared_ptr<ThreadState> waiter;  // the thread to wake when done; null when nobody waits
    // Ends the sender's wait, whether the item ran or was dropped; `delivered` tells the two
    // apart. All result fields are written under the registry lock.
    bool done = false;
    bool delivered = false;
    std::intptr_t result = 0;
};

struct WindowTimer {
    MessageWindow window = 0;
    std::uintptr_t id = 0;
    Clock::duration interval{};
    Clock::time_point due;
    // Shared so that dispatchMessage() can keep the function alive while it runs unlocked, even if
    // the callback stops or restarts its own timer.
    std::shared_ptr<std::function<void()>> callback;  // may be null
};

struct ThreadState {
    ThreadId id = 0;
    bool closed = false;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::deque<Message> posted;
    bool quitRequested = false;
    int quitCode = 0;
    std::vector<WindowTimer> timers;
    // One variable serves everything the thread can wait for: new messages, calls, timer changes
    // and the completion of its own send. A woken thread therefore rechecks its conditions.
    std::condition_variable wake;
};

struct WindowEntry {
    ThreadId owner = 0;
    std::shared_ptr<WindowProcedure> procedure;
};

// One lock guards every queue, window and timer: traffic is light (a few messages per 16 ms), and
// one lock leaves no lock order to get wrong.
struct Registry {
    std::mutex mutex;
    std::unordered_map<ThreadId, std::shared_ptr<ThreadState>> threads;  // open queues only
    std::unordered_map<MessageWindow, WindowEntry> windows;
    // Starts at 1 because 0 means no window; numbers of destroyed windows are not handed out
    // again.
    MessageWindow nextWindow = 1;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: threads may still use it at exit
    return *r;
}

// Atomic because selfState() draws an id before it takes the registry lock.
std::atomic<ThreadId> nextThreadId{1};

void closeLocked(Registry& reg, ThreadState& state);

// Closes the thread's queue when the thread ends.
struct ThreadSlot {
    std::shared_ptr<ThreadState> state;
    ~ThreadSlot() {
        if (!state) return;
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        closeLocked(reg, *state);
    }
};

// Keeps the state after closeMessageQueue() too, so a thread that closed its queue goes on seeing
// the closed state and does not get a fresh queue.
thread_local ThreadSlot tlsSlot;

// Must be called without the registry lock: the first call on a thread takes that lock to register
// the new state, and the mutex is not recursive.
std::shared_ptr<ThreadState> selfState() {
    if (!tlsSlot.state) {
        auto state = std::make_shared<ThreadState>();
        ThreadId id = nextThreadId.fetch_add(1);
        // fetch_add() returns the value before the addition: after 4294967295 it returns 0, which
        // is no valid id, so the second call takes 1.
        if (id == 0) id = nextThreadId.fetch_add(1);  // after a wrap-around
        state->id = id;
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.threads[id] = state;
        tlsSlot.state = state;
    }
    return tlsSlot.state;
}

void completeLocked(SentItem& item, bool delivered, std::intptr_t result) {
    item.done = true;
    item.delivered = delivered;
    item.result = result;
    // The sender sleeps on its own condition variable, not on the target's, so that is the one to
    // notify.
    if (item.waiter) item.waiter->wake.notify_all();
}

// Runs only on the thread that owns the state, from closeMessageQueue() or at thread end; the
// second of the two finds `closed` set and does nothing.
void closeLocked(Registry& reg, ThreadState& state) {
    if (state.closed) return;
    state.closed = true;
    reg.threads.erase(state.id);
    // Each waiting sender must be released before the queue is cleared, or it would sleep for
    // good; it sees `delivered` false and result 0.
    for (auto& item : state.sent) completeLocked(*item, false, 0);
    state.sent.clear();
    state.posted.clear();
    state.timers.clear();
    for (auto it = reg.windows.begin(); it != reg.windows.end();) {
        if (it->second.owner == state.id) {
            it = reg.windows.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<ThreadState> liveThreadLocked(Registry& reg, ThreadId id) {
    auto it = reg.threads.find(id);
    return it == reg.threads.end() ? nullptr : it->second;
}

// Runs one sent item on the calling thread; the lock is released meanwhile. The item is completed
// even when the procedure throws, so that its sender is never left waiting.
void runSentItem(std::unique_lock<std::mutex>& lock, Registry& reg,
                 const std::shared_ptr<SentItem>& item) {
    std::shared_ptr<WindowProcedure> procedure;
    if (!item->call) {
        auto it = reg.windows.find(item->window);
        // The window may have been destroyed between the send and this point. The item is then
        // completed as not delivered, which gives the sender 0.
        if (it == reg.windows.end() || it->second.owner != tlsSlot.state->id) {
            completeLocked(*item, false, 0);
            return;
        }
        procedure = it->second.procedure;
    }
    // The procedure or call may use any function here, and each of them locks the registry. The
    // shared pointer taken above keeps the procedure alive if its window is destroyed meanwhile.
    lock.unlock();
    std::intptr_t result = 0;
    try {
        if (item->call) {
            item->call();
        } else {
            result = (*procedure)(item->window, item->message, item->wParam, item->lParam);
        }
    } catch (...) {
        // The lock is taken again before rethrowing, since completeLocked() needs it and the
        // caller's unique_lock expects to own it. The sender gets delivered with result 0; the
        // exception goes up through the target thread's getNextMessage() or its own waiting send.
        lock.lock();
        completeLocked(*item, true, 0);
        throw;
    }
    lock.lock();
    completeLocked(*item, true, result);
}

// Queues `item` on `target` and waits until it has run, running what is sent to the calling
// thread meanwhile.
void sendAndWait(std::unique_lock<std::mutex>& lock, Registry& reg, ThreadState& target,
                 const std::shared_ptr<SentItem>& item, const std::shared_ptr<ThreadState>& self) {
    // Set before the item is queued, so that whoever completes it knows which thread to wake.
    item->waiter = self;
    target.sent.push_back(item);
    target.wake.notify_all();
    while (!item->done) {
        // Example: A sends to B while B sends to A. Each finds the other's item in its own queue
        // here, runs it and so completes the other's wait. Once the thread's own item is done, the
        // loop ends and later incoming items stay queued for getNextMessage().
        if (!self->sent.empty()) {
            auto incoming = self->sent.front();
            // Removed before it runs, because the procedure may itself send and enter this loop
            // again on the same queue.
            self->sent.pop_front();
            runSentItem(lock, reg, incoming);
            continue;
        }
        self->wake.wait(lock);
    }
}

// Timers are identified by window and id together. The pointer holds only until the timer list
// changes, so use it under the same lock.
WindowTimer* findTimerLocked(ThreadState& state, MessageWindow window, std::uintptr_t id) {
    for (auto& timer : state.timers) {
        if (timer.window == window && timer.id == id) return &timer;
    }
    return nullptr;
}

// The thread that owns `window` (window 0: the calling thread), or null.
std::shared_ptr<ThreadState> timerOwnerLocked(Registry& reg, MessageWindow window,
                                              const std::shared_ptr<ThreadState>& self) {
    if (window == 0) return self->closed ? nullptr : self;
    auto it = reg.windows.find(window);
    if (it == reg.windows.end()) return nullptr;
    return liveThreadLocked(reg, it->second.owner);
}

}  // namespace

ThreadId currentThreadId() { return selfState()->id; }

bool threadHasQueue(ThreadId thread) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return liveThreadLocked(reg, thread) != nullptr;
}

bool postThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto target = liveThreadLocked(reg, thread);
    if (!target) return false;
    target->posted.push_back(Message{0, message, wParam, lParam});
    target->wake.notify_all();
    return true;
}

void postQuitMessage(int exitCode) {
    auto self = selfState();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // A flag rather than a queue entry, so even messages posted after this call come first: post
    // A, quit with 3, post B gives A, B, then WM_QUIT with wParam 3. A second call before that
    // just replaces the code. No wake is needed, as only the calling thread reads the flag.
    self->quitRequested = true;
    self->quitCode = exitCode;
}

int getNextMessage(Message& message) {
    auto self = selfState();
    Registry& reg = registry();
    std::unique_lock<std::mutex> lock(reg.mutex);
    for (;;) {
        // Checked on every pass, since a sent procedure or queued call run below may have closed
        // this queue.
        if (self->closed) {
            message = Message{0, WM_QUIT, 0, 0};
            return 0;
        }
        if (!self->sent.empty()) {
            auto item = self->sent.front();
            self->sent.pop_front();
            runSentItem(lock, reg, item);
            // Start over after each item: the lock was released while it ran, so any queue or
            // timer may have changed.
            continue;
        }
        if (!self->posted.empty()) {
            message = self->posted.front();
            self->posted.pop_front();
            return message.message == WM_QUIT ? 0 : 1;
        }
        if (self->quitRequested) {
            self->quitRequested = false;
            message = Message{0, WM_QUIT, static_cast<std::uintptr_t>(self->quitCode), 0};
            return 0;
        }
        auto now = Clock::now();
        WindowTimer* next = nullptr;
        // Finds the earliest timer; with equal due times the one nearer the front of the list
        // wins.
        for (auto& timer : self->timers) {
            if (!next || timer.due < next->due) next = &timer;
        }
        if (next && next->due <= now) {
            // WM_TIMER is made here on demand and never queued, so ticks cannot pile up behind a
            // slow loop.
            message = Message{next->window, WM_TIMER, next->id, 0};
            // Adding to the old due time keeps the rhythm: with a 16 ms interval, due at 100 and
            // served at 103, the next is due at 116. Served at 140, 116 is already past, so the
            // next is due at 156.
            next->due += next->interval;
            if (next->due <= now) next->due = now + next->interval;  // skip missed ticks
            return 1;
        }
        if (next) {
            self->wake.wait_until(lock, next->due);
        } else {
            self->wake.wait(lock);
        }
    }
}

std::intptr_t dispatchMessage(const Message& message) {
    auto self = selfState();
    Registry& reg = registry();
    std::unique_lock<std::mutex> lock(reg.mutex);
    if (message.message == WM_TIMER) {
        // If the timer has gone since the message was returned, or has no callback, the message
        // goes on to the window's procedure below; for window 0 the result is then 0.
        if (WindowTimer* timer = findTimerLocked(*self, message.window, message.wParam)) {
            if (timer->callback) {
                auto callback = timer->callback;
                lock.unlock();
                (*callback)();
                return 0;
            }
        }
    }
    auto it = reg.windows.find(message.window);
    // Also drops posted messages whose window was destroyed while they were queued.
    if (message.window == 0 || it == reg.windows.end() || it->second.owner != self->id) return 0;
    auto procedure = it->second.procedure;
    lock.unlock();
    return (*procedure)(message.window, message.message, message.wParam, message.lParam);
}

void closeMessageQueue() {
    auto self = selfState();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    closeLocked(reg, *self);
}

MessageWindow createMessageWindow(WindowProcedure procedure) {
    if (!procedure) return 0;
    auto self = selfState();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (self->closed) return 0;
    MessageWindow window = reg.nextWindow++;
    reg.windows[window] =
        WindowEntry{self->id, std::make_shared<WindowProcedure>(std::move(procedure))};
    return window;
}

bool destroyMessageWindow(MessageWindow window) {
    auto self = selfState();
    Registry& reg = registry();
    std::unique_lock<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(window);
    if (it == reg.windows.end() || it->second.owner != self->id) return false;
    // WM_DESTROY is delivered while the window is still registered, so its procedure can still
    // look it up or use its timers.
    auto procedure = it->second.procedure;
    lock.unlock();
    (*procedure)(window, WM_DESTROY, 0, 0);
    lock.lock();
    // Erased by number, not by the iterator from above: the map may have changed while the
    // procedure ran unlocked. If the procedure closed the queue, the window is already gone and
    // this does nothing.
    reg.windows.erase(window);
    auto& timers = self->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [window](const WindowTimer& t) { return t.window == window; }),
                 timers.end());
    return true;
}

bool isMessageWindow(MessageWindow window) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.windows.count(window) != 0;
}

ThreadId windowThreadId(MessageWindow window) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(window);
    return it == reg.windows.end() ? 0 : it->second.owner;
}

std::intptr_t sendMessage(MessageWindow window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, bool* delivered) {
    if (delivered) *delivered = false;
    auto self = selfState();
    Registry& reg = registry();
    std::unique_lock<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(window);
    if (it == reg.windows.end()) return 0;
    // A direct call runs ahead of items already waiting in the thread's own sent queue.
    if (it->second.owner == self->id) {
        auto procedure = it->second.procedure;
        lock.unlock();
        if (delivered) *delivered = true;
        return (*procedure)(window, message, wParam, lParam);
    }
    auto target = liveThreadLocked(reg, it->second.owner);
    if (!target) return 0;
    auto item = std::make_shared<SentItem>();
    item->window = window;
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    sendAndWait(lock, reg, *target, item, self);
    if (delivered) *delivered = item->delivered;
    return item->result;
}

bool postMessage(MessageWindow window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(window);
    if (it == reg.windows.end()) return false;
    auto target = liveThreadLocked(reg, it->second.owner);
    if (!target) return false;
    target->posted.push_back(Message{window, message, wParam, lParam});
    target->wake.notify_all();
    return true;
}

bool setTimer(MessageWindow window, std::uintptr_t id, std::uint32_t intervalMs,
              std::function<void()> callback) {
    auto self = selfState();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto owner = timerOwnerLocked(reg, window, self);
    if (!owner) return false;
    WindowTimer timer;
    timer.window = window;
    timer.id = id;
    // At least 1 ms: with an interval of 0 the timer would be due on every pass and
    // getNextMessage() would never wait.
    timer.interval = std::chrono::milliseconds(std::max<std::uint32_t>(intervalMs, 1));
    timer.due = Clock::now() + timer.interval;
    if (callback) timer.callback = std::make_shared<std::function<void()>>(std::move(callback));
    // A restart replaces the callback as well as the interval, so restarting without one sends the
    // ticks to the window procedure.
    if (WindowTimer* existing = findTimerLocked(*owner, window, id)) {
        *existing = std::move(timer);
    } else {
        owner->timers.push_back(std::move(timer));
    }
    // The owner may be asleep until a later due time, or with no limit, and must work out its wait
    // again.
    owner->wake.notify_all();
    return true;
}

bool killTimer(MessageWindow window, std::uintptr_t id) {
    auto self = selfState();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto owner = timerOwnerLocked(reg, window, self);
    if (!owner) return false;
    auto& timers = owner->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const WindowTimer& t) {
        return t.window == window && t.id == id;
    });
    if (it == timers.end()) return false;
    // No wake is needed: at worst the owner wakes at the old due time, finds nothing due and waits
    // again.
    timers.erase(it);
    return true;
}

bool runOnThread(ThreadId thread, std::function<void()> call, bool wait) {
    if (!call) return false;
    auto self = selfState();
    if (thread == self->id && wait) {
        // Read without the lock, which works because only the thread itself ever sets its `closed`
        // flag.
        if (self->closed) return false;
        call();
        return true;
    }
    Registry& reg = registry();
    std::unique_lock<std::mutex> lock(reg.mutex);
    auto target = liveThreadLocked(reg, thread);
    if (!target) return false;
    auto item = std::make_shared<SentItem>();
    item->call = std::move(call);
    // With no waiter nobody learns the outcome, and the call is dropped if the queue closes first.
    // From the thread itself, the call runs at its next getNextMessage() or while it waits in a
    // send.
    if (!wait) {
        target->sent.push_back(item);
        target->wake.notify_all();
        return true;
    }
    sendAndWait(lock, reg, *target, item, self);
    // True also when the call threw, since it did run; false only when the queue closed first.
    return item->delivered;
}

}  // namespace platform
