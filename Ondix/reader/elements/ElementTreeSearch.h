// Searches of the tree under a point and for an element's parent, used by the element classes and
// by the reading paths. Every element is fetched through `walker` with `cacheRequest`.
#pragma once

#include "platform/automation/automation.h"

// The innermost element under the point among `first`, its next siblings and their descendants: a
// text or a button is a match but is never searched inside; a pane is searched inside but never a
// match; elements whose rectangle cannot be read are skipped. `found` := 1 on a match.
platform::ElementPtr FindElementAtPoint(platform::Point point, const platform::TreeWalkerPtr& walker,
                                        const platform::CacheRequest* cacheRequest, const platform::ElementPtr& first,
                                        int* found);

// The parent of `target` inside `container`'s subtree (only targets without children are found);
// null when it is not there.
platform::ElementPtr FindParentInSubtree(const platform::TreeWalkerPtr& walker, const platform::ElementPtr& container,
                                         const platform::ElementPtr& target,
                                         const platform::CacheRequest* cacheRequest);

// The innermost element under the point among `start`, its next siblings and their descendants,
// each lying wholly inside its parent's rectangle (the first level inside `clip`, when given);
// groups and documents are passed through, never chosen. `found` := 1 on a match.
platform::ElementPtr FindInnermostAtPoint(platform::Point point, const platform::TreeWalkerPtr& walker,
                                          const platform::CacheRequest* cacheRequest,
                                          const platform::ElementPtr& start, int* found, const platform::Rect* clip);
