// Reading the caret line and changed text: the reader's 16 ms text-queue tick.
#pragma once

// Takes the newest element of the controller's text queue, drops the older ones, and speaks and
// shows the caret line or the changed text. Never overlaps itself.
void ProcessTextQueue();
// The 16 ms tick: ProcessTextQueue.
void OnTextQueueTimer();
// Forgets the element last read at the caret (the UI Automation thread's teardown).
void ReleaseTextReaderMemory();
