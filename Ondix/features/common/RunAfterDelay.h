// One call on a detached thread after a number of whole seconds.
#pragma once

#include <cstdint>
#include <functional>

// Starts a detached thread that sleeps `seconds` (0 or less: not at all) on the steady clock and
// then calls `function`. Returns at once. When the thread cannot be started, throws the standard
// library's std::system_error and `function` is never called. Nothing waits for the thread; the
// process may end while it sleeps.
void RunAfterDelay(std::int64_t seconds, std::function<void()> function);
