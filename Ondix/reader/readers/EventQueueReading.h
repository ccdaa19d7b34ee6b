// Reading the focus, property and automation events: the reader's event-queue tick, 16 ms while
// entries wait.
#pragma once

#include <string>

#include "platform/automation/automation.h"

// Takes the newest element of the controller's event queue, drops the older ones, and speaks and
// shows what it says.
void OnEventQueueTimer();
void ProcessEventQueue();
// Whether entries wait for an output that reads (the event-queue tick's work).
bool EventQueuePending();

// A newer focus is about to be queued: the reading under way, now pointless, gives up its calls at
// once and is neither spoken nor remembered, so that an application slow to answer does not hold the
// reading of the new focus (in another window) for the rest of its budget. Called before the push,
// never after it (the reading cut could then be the new entry's own). Any thread.
void CutShortReadingUnderWay();

// The context of the ancestors from the element's parent up to the container, outermost first.
std::wstring DescribeAncestors(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cacheRequest,
                               const platform::ElementPtr& container, const platform::ElementPtr& element);
