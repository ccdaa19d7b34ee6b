// The accessibility objects of the UI Automation thread that the element model uses beyond the
// walker and cache request its callers pass: the automation object (to compare elements, to reach
// legacy objects), the desktop root, the window walker and the reader's cache request.
//
// They are the published controller's (ScreenFeatureController::GetAutomationObjects), read anew
// on every call; empty while there is no controller or its UI Automation thread has not made them.
#pragma once

#include <functional>
#include <memory>

#include "platform/automation/automation.h"

struct ElementAutomation {
    std::shared_ptr<platform::Automation> automation;
    platform::ElementPtr rootElement;
    platform::TreeWalkerPtr windowWalker;
    platform::CacheRequestPtr cacheRequest;
};

// The objects as they are now.
ElementAutomation CurrentElementAutomation();

// Where CurrentElementAutomation takes them from: the controller (an empty function, the default)
// or, for tests of the model on a fake desktop without a controller, a function of their own.
void SetElementAutomationSource(std::function<ElementAutomation()> source);

// True when both name the same element (the automation object's comparison); a failed comparison,
// a missing element or a missing automation object count as not the same.
bool SameElement(const ElementAutomation& objects, const platform::ElementPtr& a, const platform::ElementPtr& b);

// The top-level window above `element`: `element` itself when it is the root; else, walking up with
// `walker` (parents fetched with `cacheRequest`), the first modal window, or the last element below
// the root; null when a parent is missing or `automation` is null. Serves the element model and the
// controller's FindTopLevelElement alike.
platform::ElementPtr FindTopLevelWindow(const std::shared_ptr<platform::Automation>& automation,
                                        const platform::ElementPtr& rootElement,
                                        const platform::CacheRequest* cacheRequest,
                                        const platform::TreeWalkerPtr& walker, const platform::ElementPtr& element);
// The same with the controller's objects.
platform::ElementPtr FindTopLevelWindow(const platform::TreeWalkerPtr& walker, const platform::ElementPtr& element);
