// Thread message queues: the message loop of the worker threads (hooks, WinEvents, UI Automation,
// magnifier host), message windows owned by a thread, synchronous sends, window timers, and calls
// run on a given thread inside its message wait.
//
// Every thread that touches these functions gets an id (never 0) and a queue of its own, created
// on its first call. The queue lives until the thread ends or calls closeMessageQueue(); from then
// on posts to it fail, sends to it fail at once (returning 0), a send that was waiting for it is
// released with 0, its message windows and window timers are gone, and getNextMessage() on that
// thread returns 0 without waiting.
//
// Order inside getNextMessage(): sent messages and runOnThread() calls are run first (they are not
// returned), then posted messages in the order they were posted, then the quit request of
// postQuitMessage(), then a due window timer (WM_TIMER). A posted WM_QUIT is a posted message and
// keeps its place in the order.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using ThreadId = std::uint32_t;         // 0 is never a live thread
using MessageWindow = std::uintptr_t;   // 0 is no window

// Message numbers the program relies on (the Windows values).
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_USER = 0x0400;

struct Message {
    MessageWindow window = 0;   // 0 for a thread message
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;  // WM_TIMER: the timer id; WM_QUIT: the exit code
    std::intptr_t lParam = 0;
};

// A message window's procedure; runs on the window's owning thread.
using WindowProcedure = std::function<std::intptr_t(MessageWindow window, std::uint32_t message,
                                                    std::uintptr_t wParam, std::intptr_t lParam)>;

// The calling thread's id; creates its queue on the first call.
ThreadId currentThreadId();

// True while `thread` has an open queue.
bool threadHasQueue(ThreadId thread);

// Queues a thread message (window 0). False when the thread has no open queue.
bool postThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam = 0,
                       std::intptr_t lParam = 0);

// Asks the calling thread's message loop to end: getNextMessage() returns 0 with WM_QUIT and
// `exitCode` once no posted message is left before it.
void postQuitMessage(int exitCode);

// Waits for the next message of the calling thread, running sent messages and queued calls while
// it waits. Returns 0 for WM_QUIT (also when the thread's queue is closed), 1 for any other message.
int getNextMessage(Message& message);

// Hands a message from getNextMessage() on: WM_TIMER of a timer with a callback runs the callback;
// a message of a window owned by the calling thread runs its procedure and returns its result.
// Anything else returns 0.
std::intptr_t dispatchMessage(const Message& message);

// Closes the calling thread's queue now rather than when the thread ends (see above). A worker
// calls it when its loop is over, so that senders are released while it tears down.
void closeMessageQueue();

// Creates a message window owned by the calling thread. Returns 0 when the thread's queue is
// closed or `procedure` is empty.
MessageWindow createMessageWindow(WindowProcedure procedure);

// Destroys a window of the calling thread: its procedure gets WM_DESTROY, then the window and its
// timers go. False for an unknown window or a window of another thread.
bool destroyMessageWindow(MessageWindow window);

bool isMessageWindow(MessageWindow window);
ThreadId windowThreadId(MessageWindow window);  // 0 for an unknown window

// Runs the window's procedure on its owning thread and returns its result. From the owning thread
// the procedure is called directly; from any other thread the call waits until the owner runs it
// inside getNextMessage(), running messages sent to the calling thread meanwhile (so two threads
// sending to each other do not deadlock). Returns 0 when the window does not exist or its thread's
// queue is closed before the procedure ran; `delivered` (when given) tells those cases apart.
std::intptr_t sendMessage(MessageWindow window, std::uint32_t message, std::uintptr_t wParam = 0,
                          std::intptr_t lParam = 0, bool* delivered = nullptr);

// Queues a message for the window's owning thread. False for an unknown window.
bool postMessage(MessageWindow window, std::uint32_t message, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);

// Starts (or restarts with a new interval) timer `id` of a window: every `intervalMs` the owning
// thread's getNextMessage() returns WM_TIMER {window, id}; dispatchMessage() then runs `callback`
// when one is given, else the window procedure. Window 0 makes a timer of the calling thread.
// A timer never has more than one WM_TIMER waiting. False for an unknown window.
bool setTimer(MessageWindow window, std::uintptr_t id, std::uint32_t intervalMs,
              std::function<void()> callback = {});

// Stops a window timer; no WM_TIMER of it is returned afterwards. False when there was none.
bool killTimer(MessageWindow window, std::uintptr_t id);

// Runs `call` on `thread` inside its getNextMessage(), queued like a sent message (hook procedures
// and event callbacks of the back ends reach their thread this way). With `wait` the caller
// blocks until the call has run, as sendMessage() does; from `thread` itself a waited call runs at
// once. False when the thread has no open queue, or (with `wait`) when the queue closed before the
// call ran.
bool runOnThread(ThreadId thread, std::function<void()> call, bool wait = false);

}  // namespace platform
