// The work of incoming accessibility events, kept apart by where it comes from, so that one
// application cannot hold up another.
//
// Each event is a piece of work on a lane (the application that sent it). A lane runs one piece at a
// time, in the order they came (an application's events stay in order); different lanes run at once
// on a few threads, so a lane whose calls hang (a stopped application) or that floods holds one
// thread, not the others. Priority lanes (the focus) are served first, and one of the threads
// serves nothing else.
//
// What is queued stays small:
//  - a piece pushed with `supersede` drops the pieces of its lane still queued, except the last
//    one with its own key (the same source: a toolkit that focuses an item and then its list
//    tells the two as a pair), and shortens the call deadline (call_deadline.h) of the one running
//    there to `supersededGrace` when that one has another key (it may wait on another source; one
//    of the same source is let finish, its calls would wait the same): only the newest focus
//    matters;
//  - a piece with a coalescing key replaces the queued piece of its lane with the same key (a burst
//    of one kind of event from one object runs once, as its newest);
//  - a lane holds at most `laneLimit` pieces and all lanes `totalLimit`: beyond that the oldest
//    queued piece of an ordinary lane goes (the longest lane's when the total is reached).
// Dropped, superseded and coalesced pieces are counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class CallDeadline;

class EventLanes {
public:
    struct Options {
        int threads = 4;                 // at least 2: one serves the priority lanes only
        std::size_t laneLimit = 256;     // queued pieces of one lane
        std::size_t totalLimit = 1024;   // queued pieces of all lanes
        std::chrono::milliseconds budget{1000};      // call deadline of one piece: in all
        std::chrono::milliseconds unanswered{1000};  // and waiting for answers that do not come
        // What a superseded piece of another source may still take: one that answers ends in
        // that time, one that hangs is cut short after it.
        std::chrono::milliseconds supersededGrace{0};
    };
    struct Counts {
        std::uint64_t run = 0, dropped = 0, superseded = 0, coalesced = 0;
        std::size_t queued = 0;     // now
        std::size_t mostQueued = 0;  // the most ever queued at once
    };

    explicit EventLanes(Options options);
    // Ends the threads; queued pieces are dropped, running ones finish (their deadlines expired).
    ~EventLanes();
    EventLanes(const EventLanes&) = delete;
    EventLanes& operator=(const EventLanes&) = delete;

    void push(const std::string& lane, std::function<void()> work, const std::string& coalesceKey = {},
              bool priority = false, bool supersede = false);

    Counts counts() const;
    // Waits until nothing is queued or running (bounded by `timeout`); true when it came to that.
    bool waitIdle(std::chrono::milliseconds timeout);

private:
    struct Piece {
        std::function<void()> work;
        std::string key;
    };
    struct Lane {
        std::deque<Piece> pieces;
        bool priority = false;
        bool running = false;
        CallDeadline* deadline = nullptr;  // of the running piece, while it runs
        std::string runningKey;            // the running piece's key
    };

    void serve(bool priorityOnly);
    // A lane with pieces that no thread runs; priority lanes first. End of lanes_ when none.
    std::map<std::string, Lane>::iterator nextLane(bool priorityOnly);
    void dropOldest(Lane& lane);  // under mutex_
    void makeRoom(Lane& lane);    // under mutex_

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Lane> lanes_;
    std::string lastServed_;  // ordinary lanes take turns after it
    std::size_t queued_ = 0;
    std::size_t running_ = 0;
    Counts counts_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform
