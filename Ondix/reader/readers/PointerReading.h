// Reading under the pointer: the reader's pointer tick, 16 ms while a request waits.
#pragma once

// Consumes the controller's pointer requests (pointer moved, recognition under the pointer, read
// again) and reads or recognises the text under the pointer.
void OnPointerReadingTimer();
// Whether a pointer request waits for an output that reads (the pointer tick's work); may be true
// while reading is suspended, which the tick waits out.
bool PointerReadingPending();
// Reads the element under the pointer; a read-again reading is shown, never spoken.
void ReadUnderPointer(bool readAgain);
// Recognises the text of the element under the pointer, shows and speaks it.
void RecognizeUnderPointer();
// Forgets the element last read under the pointer (the UI Automation thread's teardown).
void ReleasePointerReaderMemory();
