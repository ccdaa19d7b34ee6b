// One reading's view of the applications.
//
// While a ReadScope stands on a thread, a back end that calls into other processes may answer that
// thread's repeated reads of one object (its role, states, name, parent, children, extents, ...)
// with what it read first in the scope, instead of asking the application again: the walks of one
// reading (the top-level window, the container, the ancestors) climb the same objects several times,
// and each read is a round trip to a program that may be busy. A scope is one piece of work that
// needs one consistent picture (one event's routing, one reading), never one that waits for an
// object to change. Scopes nest; the outermost one counts. Back ends without such calls ignore it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    // The scope standing on this thread: 0 when none, else a number no other scope had.
    static std::uint64_t current();
    // Runs `release` when the scope standing on this thread ends (what a back end kept for it);
    // at once when none stands.
    static void atEnd(std::function<void()> release);
};

}  // namespace platform
