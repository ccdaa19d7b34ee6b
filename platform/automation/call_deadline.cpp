/*
 * Keeps a chain of nested time limits per thread, linked from the innermost outward, and a
 * process-wide set of their states so that shut-down can reach them from another thread. Each
 * state is shared and has its own mutex, because expiry may come from outside the working thread.
 * Back ends read the tightest remaining time from the chain, charge waits without an answer to it,
 * and register a cancel function for as long as they wait.
 */
#include "platform/automation/call_deadline.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace platform {

using Clock = std::chrono::steady_clock;

struct CallDeadlineState {
    std::mutex mutex;
    Clock::time_point end;
    std::chrono::milliseconds unanswered{0};  // left of the budget for calls without an answer
    std::chrono::milliseconds unansweredAtStart{0};
    bool expired = false;
    std::size_t nextSlot = 1;
    std::vector<std::pair<std::size_t, std::function<void()>>> cancels;

    // The cancels are moved out under the lock and run after it is released, so a cancel may
    // itself touch this state without a deadlock. The flag makes a second call do nothing.
    void expire() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (expired) return;
            expired = true;
            for (auto& [slot, cancel] : cancels) run.push_back(std::move(cancel));
            cancels.clear();
        }
        for (auto& cancel : run) cancel();
    }
};

namespace {

thread_local CallDeadline* innermost = nullptr;

// Every deadline standing now, so that shut-down can end them all.
struct Standing {
    std::mutex mutex;
    std::set<std::shared_ptr<CallDeadlineState>> states;
    std::atomic<bool> allExpired{false};
};

Standing& standing() {
    static Standing* s = new Standing;  // outlives every thread's deadlines
    return *s;
}

}  // namespace

CallDeadline::CallDeadline(std::chrono::milliseconds total, std::chrono::milliseconds unanswered, bool patient)
    : state_(std::make_shared<CallDeadlineState>()), outer_(innermost), patient_(patient) {
    state_->end = Clock::now() + std::max(total, std::chrono::milliseconds(0));
    state_->unanswered = std::max(unanswered, std::chrono::milliseconds(0));
    state_->unansweredAtStart = state_->unanswered;
    Standing& s = standing();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.states.insert(state_);
    }
    // Checked after the insert: expireAll() sets the flag and copies the set under one lock, so a
    // new deadline is either in that copy or sees the flag here.
    if (s.allExpired) state_->expired = true;
    innermost = this;
}

CallDeadline::~CallDeadline() {
    // Relies on deadlines ending in reverse order of their creation, on the thread that made them.
    innermost = outer_;
    Standing& s = standing();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.states.erase(state_);
}

void CallDeadline::expire() { state_->expire(); }

void CallDeadline::shorten(std::chrono::milliseconds left) {
    if (left.count() <= 0) {
        expire();
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Can only bring the end nearer: with 300 ms left, shorten(500 ms) changes nothing. No cancel
    // runs on this path.
    state_->end = std::min(state_->end, Clock::now() + left);
}

bool CallDeadline::expired() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->expired || Clock::now() >= state_->end || state_->unanswered.count() <= 0;
}

bool CallDeadline::anyUnanswered() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->unanswered < state_->unansweredAtStart;
}

void CallDeadline::chargeUnanswered(std::chrono::milliseconds waited) {
    for (CallDeadline* d = innermost; d; d = d->outer_) {
        std::lock_guard<std::mutex> lock(d->state_->mutex);
        // Charged to every nested level. The budget may fall below zero, which the readers treat
        // as used up.
        d->state_->unanswered -= waited;
    }
}

CallDeadline* CallDeadline::current() { return innermost; }

bool CallDeadline::patientOnThisThread() { return innermost && innermost->patient_; }

std::optional<std::chrono::milliseconds> CallDeadline::remainingOnThisThread() {
    if (!innermost) return std::nullopt;
    const auto now = Clock::now();
    auto left = std::chrono::milliseconds::max();
    for (CallDeadline* d = innermost; d; d = d->outer_) {
        std::lock_guard<std::mutex> lock(d->state_->mutex);
        const auto& s = *d->state_;
        if (s.expired || now >= s.end || s.unanswered.count() <= 0) return std::chrono::milliseconds(0);
        // Rounded up: a deadline with less than a millisecond left still allows a short call.
        const auto mine = std::chrono::ceil<std::chrono::milliseconds>(s.end - now);
        // With 0.4 ms to the end, mine is 1 ms; with 3000 ms to the end and 800 ms of unanswered
        // budget, left becomes at most 800 ms.
        left = std::min({left, mine, s.unanswered});
    }
    return left;
}

void CallDeadline::expireAll() {
    Standing& s = standing();
    std::vector<std::shared_ptr<CallDeadlineState>> all;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.allExpired = true;
        all.assign(s.states.begin(), s.states.end());
    }
    for (auto& state : all) state->expire();
}

// Matters only for deadlines made from now on; those already expired stay expired.
void CallDeadline::resumeAll() { standing().allExpired = false; }

CallDeadline::Waiting::Waiting(std::function<void()> cancel) {
    for (CallDeadline* d = innermost; d; d = d->outer_) {
        auto& state = d->state_;
        bool now = false;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->expired) {
                now = true;
            } else {
                const std::size_t slot = state->nextSlot++;
                // Each standing level gets its own copy of the cancel, so expiring an outer
                // deadline ends the wait too.
                state->cancels.emplace_back(slot, cancel);
                slots_.emplace_back(state, slot);
            }
        }
        if (now) {
            // expire() returns early on an expired state, so a cancel added to it now would never
            // run; it is called here instead.
            cancel();
            return;
        }
    }
}

CallDeadline::Waiting::~Waiting() {
    for (auto& entry : slots_) {
        const auto& state = entry.first;
        const auto slot = entry.second;
        std::lock_guard<std::mutex> lock(state->mutex);
        auto& list = state->cancels;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.first == slot; }),
                   list.end());
    }
}

}  // namespace platform
