// A bound on the time that the accessibility calls of one piece of work (one reading, one event)
// may take together, and a way to end that work early.
//
// A deadline is made on the thread that does the work and lasts for its scope. It has two budgets:
// the time in all, and the time spent waiting for answers that never came (calls that timed out).
// While it stands, a back end shortens each call's own timeout to the time left of both, and fails
// a call at once with CallError::Timeout once none is left, so that a walk through a tree of a hung
// application ends after about the second budget instead of after one timeout per element, while
// an application that answers, however slowly, is only bounded by the first. expire() ends the time
// left from any thread (a newer event made the work pointless, or the program is shutting down); a
// call waiting for its answer at that moment is cut short where the back end can.
//
// A patient deadline lets each call wait for its answer as long as both budgets leave, instead of
// the back end's own short timeout: an application that stops answering for a moment (busy laying
// out a long list) answers every call once it is back, where short timeouts would have failed
// the calls of that moment one after another and spent the second budget without an answer.
//
// Nested deadlines on one thread: the earlier end holds. Back ends without calls into other
// processes (the fake) ignore deadlines.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds total)
        : CallDeadline(total, total) {}
    CallDeadline(std::chrono::milliseconds total, std::chrono::milliseconds unanswered, bool patient = false);
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    // Ends the time left now; the work's calls fail from here on. Any thread.
    void expire();
    // Ends the time left at most `left` from now. Any thread.
    void shorten(std::chrono::milliseconds left);
    bool expired() const;
    // A call of the work waited for an answer that did not come (timed out).
    bool anyUnanswered() const;

    // The time the calls of the current thread may still take: nothing when no deadline stands,
    // zero once it has passed or was expired.
    static std::optional<std::chrono::milliseconds> remainingOnThisThread();
    // The innermost deadline of the current thread is a patient one.
    static bool patientOnThisThread();
    // The innermost deadline of the current thread; null when none stands.
    static CallDeadline* current();
    // A back end tells that a call of the current thread waited `waited` without an answer.
    static void chargeUnanswered(std::chrono::milliseconds waited);

    // Ends every deadline standing now, on any thread (shut-down), and every one made until
    // resumeAll(): work started while the program closes gives up at once.
    static void expireAll();
    static void resumeAll();

    // While one of these lives, expire() of the current thread's deadline runs `cancel` (once):
    // a back end's way to stop waiting for an answer. Without a deadline it does nothing.
    class Waiting {
    public:
        explicit Waiting(std::function<void()> cancel);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        std::vector<std::pair<std::shared_ptr<struct CallDeadlineState>, std::size_t>> slots_;
    };

private:
    std::shared_ptr<struct CallDeadlineState> state_;
    CallDeadline* outer_ = nullptr;
    bool patient_ = false;
};

}  // namespace platform
