/*
 * Worker threads take pieces from named lanes and run them with the mutex released, while that one
 * mutex guards the lanes, the counters and the stop flag. push() thins out the lane's queue, makes
 * room, appends and wakes the waiters. serve() picks a lane through nextLane(), marks it running,
 * runs its front piece under a CallDeadline and then frees the lane. The running mark keeps a
 * second thread off the lane, which is what keeps its pieces in order.
 */
#include "platform/automation/event_lanes.h"

#include <algorithm>

#include "platform/automation/call_deadline.h"

namespace platform {

EventLanes::EventLanes(Options options) : options_(options) {
    // Options are corrected before the first thread starts: 1 thread becomes 2, and a laneLimit of
    // 256 with a totalLimit of 100 raises totalLimit to 256.
    if (options_.threads < 2) options_.threads = 2;
    if (options_.laneLimit < 1) options_.laneLimit = 1;
    if (options_.totalLimit < options_.laneLimit) options_.totalLimit = options_.laneLimit;
    for (int i = 0; i < options_.threads; ++i) threads_.emplace_back([this, i] { serve(i == 0); });
}

EventLanes::~EventLanes() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& [name, lane] : lanes_) {
            queued_ -= lane.pieces.size();
            lane.pieces.clear();
            // The pointer is valid here because serve() clears it under this mutex before the
            // deadline object goes away.
            if (lane.deadline) lane.deadline->expire();
        }
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
}

void EventLanes::dropOldest(Lane& lane) {
    if (lane.pieces.empty()) return;
    lane.pieces.pop_front();
    --queued_;
    ++counts_.dropped;
}

void EventLanes::makeRoom(Lane& lane) {
    while (lane.pieces.size() >= options_.laneLimit) dropOldest(lane);
    // Both loops use >= because the new piece is not queued yet: at a limit of 256, a full lane
    // drops to 255 and the push brings it back to 256.
    while (queued_ >= options_.totalLimit) {
        Lane* longest = nullptr;
        for (auto& [name, other] : lanes_)
            if (!other.priority && (!longest || other.pieces.size() > longest->pieces.size())) longest = &other;
        if (!longest || longest->pieces.empty()) longest = &lane;  // only priority pieces are queued
        if (longest->pieces.empty()) return;
        dropOldest(*longest);
    }
}

void EventLanes::push(const std::string& name, std::function<void()> work, const std::string& coalesceKey,
                      bool priority, bool supersede) {
    if (!work) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        Lane& lane = lanes_[name];
        // Priority sticks: a later push without it does not demote the lane while the lane exists.
        lane.priority = lane.priority || priority;
        if (supersede) {
            // Of the same source only the piece queued last stays: it may be the first of a pair
            // that the new one completes. Everything queued from other sources goes.
            const Piece* keep = nullptr;
            for (auto it = lane.pieces.rbegin(); it != lane.pieces.rend() && !keep; ++it)
                if (it->key == coalesceKey) keep = &*it;
            std::deque<Piece> kept;
            for (Piece& piece : lane.pieces)
                if (&piece == keep) kept.push_back(std::move(piece));
            // Counted before the queue is replaced. With keys a, b, a queued and a new a, the last
            // a stays, superseded grows by 2 and the lane ends with two pieces.
            counts_.superseded += lane.pieces.size() - kept.size();
            queued_ -= lane.pieces.size() - kept.size();
            lane.pieces = std::move(kept);
            if (lane.deadline && lane.runningKey != coalesceKey) lane.deadline->shorten(options_.supersededGrace);
        } else if (!coalesceKey.empty()) {
            auto same = std::find_if(lane.pieces.begin(), lane.pieces.end(),
                                     [&](const Piece& p) { return p.key == coalesceKey; });
            if (same != lane.pieces.end()) {
                // The newer piece goes to the back instead of taking the old place: k, m and a new
                // k become m, k.
                lane.pieces.erase(same);
                --queued_;
                ++counts_.coalesced;
            }
        }
        makeRoom(lane);
        lane.pieces.push_back(Piece{std::move(work), coalesceKey});
        ++queued_;
        counts_.mostQueued = std::max(counts_.mostQueued, queued_);
    }
    // Wakes every waiter, since a single wake-up could go to the priority-only thread or to
    // waitIdle(), neither of which would take an ordinary piece.
    changed_.notify_all();
}

std::map<std::string, EventLanes::Lane>::iterator EventLanes::nextLane(bool priorityOnly) {
    for (auto it = lanes_.begin(); it != lanes_.end(); ++it)
        if (it->second.priority && !it->second.running && !it->second.pieces.empty()) return it;
    if (priorityOnly) return lanes_.end();
    // Ordinary lanes take turns: the first ready one after the lane served last, wrapping around.
    auto ready = [](const Lane& lane) { return !lane.priority && !lane.running && !lane.pieces.empty(); };
    // With lanes a, b, c and b served last, the search runs c, a, b. upper_bound also works when
    // the lane served last has been erased.
    auto start = lanes_.upper_bound(lastServed_);
    for (auto it = start; it != lanes_.end(); ++it)
        if (ready(it->second)) return it;
    for (auto it = lanes_.begin(); it != start; ++it)
        if (ready(it->second)) return it;
    return lanes_.end();
}

void EventLanes::serve(bool priorityOnly) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto it = lanes_.end();
        // The predicate sets `it` under the lock, so the iterator is still current when the wait
        // returns.
        changed_.wait(lock, [&] { return stopping_ || (it = nextLane(priorityOnly)) != lanes_.end(); });
        if (stopping_) return;
        // A copy, because erasing the lane below destroys the map key.
        const std::string name = it->first;
        Lane& lane = it->second;  // map nodes stay put; the lane is not erased while it runs
        Piece piece = std::move(lane.pieces.front());
        lane.pieces.pop_front();
        --queued_;
        lane.running = true;
        ++running_;
        if (!lane.priority) lastServed_ = name;
        {
            CallDeadline deadline(options_.budget, options_.unanswered);
            lane.deadline = &deadline;
            lane.runningKey = piece.key;
            lock.unlock();
            try {
                piece.work();
            } catch (...) {
                // A failing piece ends itself only.
            }
            // Destroys the work and what it captured while the mutex is free, so a destructor
            // there may call push() without deadlocking.
            piece = Piece{};
            lock.lock();
            lane.deadline = nullptr;
        }
        lane.running = false;
        --running_;
        ++counts_.run;
        // Pieces pushed during the run keep the lane alive; `lane` must not be used after the
        // erase.
        if (lane.pieces.empty()) lanes_.erase(name);
        changed_.notify_all();
    }
}

EventLanes::Counts EventLanes::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Counts c = counts_;
    c.queued = queued_;
    return c;
}

bool EventLanes::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return queued_ == 0 && running_ == 0; });
}

}  // namespace platform
