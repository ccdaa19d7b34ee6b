// Reading the caret line and changed text: the reader's 16 ms text-queue tick.
#pragma once

#include "platform/automation/automation.h"

// Takes the newest element of the controller's text queue, drops the older ones, and speaks and
// shows the caret line or the changed text. Never overlaps itself.
void ProcessTextQueue();
// The 16 ms tick: ProcessTextQueue.
void OnTextQueueTimer();
// Takes the caret of a text the focus came back to, as it stands, unspoken (as the caret of a focus
// move is): what is typed there next reads as typing. Waits for a reading under way.
void KnowCaretOfReturnedText(const platform::ElementPtr& element);
// Forgets the element last read at the caret (the UI Automation thread's teardown).
void ReleaseTextReaderMemory();
