// Reading under the pointer: the reader's 16 ms pointer tick.
#pragma once

// Consumes the controller's pointer requests (pointer moved, recognition under the pointer, read
// again) and reads or recognises the text under the pointer.
void OnPointerReadingTimer();
// Forgets the element last read under the pointer (the UI Automation thread's teardown).
void ReleasePointerReaderMemory();
