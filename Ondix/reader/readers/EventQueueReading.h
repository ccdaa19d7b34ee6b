// Reading the focus, property and automation events: the reader's 16 ms event-queue tick.
#pragma once

#include <string>

#include "platform/automation/automation.h"

// Takes the newest element of the controller's event queue, drops the older ones, and speaks and
// shows what it says.
void OnEventQueueTimer();
void ProcessEventQueue();

// The context of the ancestors from the element's parent up to the container, outermost first.
std::wstring DescribeAncestors(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cacheRequest,
                               const platform::ElementPtr& container, const platform::ElementPtr& element);
