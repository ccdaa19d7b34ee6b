// A /dev/shm of the test's own. What its programs keep there (libjack's metadata database and its
// locks, POSIX semaphores and shared memory) then reaches no other test and nothing outside, and a
// lock that a process killed at the test's end left held goes with the test, instead of holding
// every later start of PortAudio by the same user.
#pragma once

namespace guard {

// Moves the calling process into a mount namespace of its own whose /dev/shm is a new, empty
// tmpfs; its children inherit both. Root only (others cannot make mounts); false, and nothing
// changed that a mount outside could see, when it cannot be done.
bool giveOwnSharedMemory();

}  // namespace guard
