// Reading the caret line and changed text: the reader's text-queue tick.
#pragma once

#include "platform/automation/automation.h"

// Takes the newest element of the controller's text queue, drops the older ones, and speaks and
// shows the caret line or the changed text. Never overlaps itself.
void ProcessTextQueue();
// The tick, 16 ms while entries or a second look wait: ProcessTextQueue.
void OnTextQueueTimer();
// Whether entries or a second look at a caret wait for an output that reads (the tick's work).
bool TextQueuePending();
// Takes the caret of a text the focus came back to, as it stands, unspoken (as the caret of a focus
// move is): what is typed there next reads as typing. Waits for a reading under way.
void KnowCaretOfReturnedText(const platform::ElementPtr& element);
// Forgets the element last read at the caret (the UI Automation thread's teardown).
void ReleaseTextReaderMemory();
