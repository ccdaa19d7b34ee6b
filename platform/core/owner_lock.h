// A lock between processes that no other user can take or hold: a lock file that only its owner may
// open. A lock file another user may open (even read-only) lets that user flock it and stall every
// writer; this one is made 0600 by the process's own user, and one found in any other state (another
// owner, open to others, a link, a second name) is removed and made anew, so a descriptor someone
// kept of the old file locks nothing that counts.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace platform {

class OwnerOnlyLock {
public:
    enum class State {
        Held,    // this process holds it
        Busy,    // another process held it for the whole wait (or the wait was called off)
        Failed,  // the lock file could not be made or locked
    };

    // Takes an exclusive lock on the file `name` of the folder open as `folder` (every step relative to
    // it, never through a link), waiting at most `maxWait` for a holder to let go; `stop`, when given
    // and set, ends the wait early. Held until the object goes.
    OwnerOnlyLock(int folder, const std::string& name, std::chrono::milliseconds maxWait,
                  const std::atomic<bool>* stop = nullptr);
    ~OwnerOnlyLock();
    OwnerOnlyLock(const OwnerOnlyLock&) = delete;
    OwnerOnlyLock& operator=(const OwnerOnlyLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
};

}  // namespace platform
