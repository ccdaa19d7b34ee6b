// Tree walkers: navigation through one view of the desktop tree.
//
// The raw view visits every element; the control and content views visit the elements whose
// IsControlElement / IsContentElement is true; any Condition makes a view of its own (the program
// uses "native window handle is not 0" to visit only elements with a window). Elements outside a
// view are passed through: their children that are in the view take their place. The desktop root
// belongs to every view.
//
// The BuildCache forms (a non-null `cache`) return the element fetched with that cache request.
// Success with null: there is no such element. A walker is immutable and may be shared by threads.
//
// Other programs may report broken trees (an element named as its own ancestor, siblings in a
// ring): the search for the next element in a view gives up after kMaxViewSteps elements outside
// the view (or kMaxViewDepth levels of them) and answers as at the edge of the tree.
#pragma once

#include <memory>

#include "platform/automation/automation_cache.h"
#include "platform/automation/automation_condition.h"
#include "platform/automation/automation_element.h"

namespace platform {

class TreeWalker;
using TreeWalkerPtr = std::shared_ptr<const TreeWalker>;

class TreeWalker {
public:
    static constexpr int kMaxViewSteps = 10000;
    static constexpr int kMaxViewDepth = 400;

    explicit TreeWalker(ConditionPtr condition);

    const ConditionPtr& condition() const { return condition_; }

    CallResult<ElementPtr> getParent(const ElementPtr& element, const CacheRequest* cache = nullptr) const;
    CallResult<ElementPtr> getFirstChild(const ElementPtr& element, const CacheRequest* cache = nullptr) const;
    CallResult<ElementPtr> getLastChild(const ElementPtr& element, const CacheRequest* cache = nullptr) const;
    CallResult<ElementPtr> getNextSibling(const ElementPtr& element, const CacheRequest* cache = nullptr) const;
    CallResult<ElementPtr> getPreviousSibling(const ElementPtr& element,
                                          const CacheRequest* cache = nullptr) const;

private:
    bool isRaw() const;
    CallResult<bool> inView(const ElementPtr& element) const;
    CallResult<ElementPtr> firstInView(const ElementPtr& parent, bool fromEnd, int depth, int& steps) const;
    CallResult<ElementPtr> siblingInView(const ElementPtr& element, bool forward) const;
    static CallResult<ElementPtr> withCache(CallResult<ElementPtr> found, const CacheRequest* cache);

    ConditionPtr condition_;
};

}  // namespace platform
