/*
 * Moves through the raw element tree one link at a time and answers with the nearest element the
 * condition accepts. Moves down and sideways share a depth-first search that enters rejected
 * elements to look for accepted ones inside; moves up skip rejected parents until one is accepted
 * or the root is reached. The step counter is local to a call, and the cache request is applied
 * only to the element finally found.
 */
#include "platform/automation/automation_tree_walker.h"

namespace platform {

TreeWalker::TreeWalker(ConditionPtr condition)
    : condition_(condition ? std::move(condition) : Condition::makeTrue()) {}

bool TreeWalker::isRaw() const { return condition_->kind() == Condition::Kind::True; }

// An element whose condition cannot be evaluated (a read failed) counts as outside the view.
CallResult<bool> TreeWalker::inView(const ElementPtr& element) const {
    if (isRaw()) return true;
    return condition_->evaluate(*element).value_or(false);
}

// A failure or a null answer passes through unchanged; if the cache fetch fails, its error
// replaces the found element.
CallResult<ElementPtr> TreeWalker::withCache(CallResult<ElementPtr> found, const CacheRequest* cache) {
    if (found.failed() || !found.value() || !cache) return found;
    return found.value()->buildUpdatedCache(*cache);
}

// Depth first in tree order, or mirrored when fromEnd is set. With children A (outside the view,
// holding a1 and a2) and B, the forward search gives a1, and B only if nothing under A is in view.
CallResult<ElementPtr> TreeWalker::firstInView(const ElementPtr& parent, bool fromEnd, int depth, int& steps) const {
    // Null here prunes just this branch and the caller goes on with the next sibling. A used-up
    // step count stops every level instead, because steps is shared and stays above the limit.
    if (depth > kMaxViewDepth) return ElementPtr();
    CallResult<ElementPtr> child = fromEnd ? parent->rawLastChild() : parent->rawFirstChild();
    while (child.ok() && child.value()) {
        if (++steps > kMaxViewSteps) return ElementPtr();
        ElementPtr c = child.value();
        if (inView(c).value()) return c;
        CallResult<ElementPtr> inner = firstInView(c, fromEnd, depth + 1, steps);
        if (inner.failed() || inner.value()) return inner;
        child = fromEnd ? c->rawPreviousSibling() : c->rawNextSibling();
    }
    return child;
}

CallResult<ElementPtr> TreeWalker::siblingInView(const ElementPtr& element, bool forward) const {
    ElementPtr current = element;
    int steps = 0;
    for (;;) {
        CallResult<ElementPtr> sibling = forward ? current->rawNextSibling() : current->rawPreviousSibling();
        while (sibling.ok() && sibling.value()) {
            if (++steps > kMaxViewSteps) return ElementPtr();
            ElementPtr s = sibling.value();
            if (inView(s).value()) return s;
            // Moving forward enters an outside sibling from its first child, moving back from its
            // last, so the nearest element wins.
            CallResult<ElementPtr> inner = firstInView(s, !forward, 0, steps);
            if (inner.failed() || inner.value()) return inner;
            sibling = forward ? s->rawNextSibling() : s->rawPreviousSibling();
        }
        // In the raw view the parent always counts as inside, so running out of siblings is final
        // and no climb is needed.
        if (sibling.failed() || isRaw()) return sibling;
        // Out of siblings: when the parent is outside the view, its siblings are ours.
        CallResult<ElementPtr> parent = current->rawParent();
        if (parent.failed() || !parent.value()) return parent;
        if (inView(parent.value()).value()) return ElementPtr();
        CallResult<ElementPtr> grandParent = parent.value()->rawParent();
        if (grandParent.failed()) return grandParent;
        if (!grandParent.value()) return ElementPtr();  // the parent is the root
        if (++steps > kMaxViewSteps) return ElementPtr();
        // Climb one level: if y is the last child of an outside group G and B follows G, the next
        // pass finds B.
        current = parent.value();
    }
}

CallResult<ElementPtr> TreeWalker::getParent(const ElementPtr& element, const CacheRequest* cache) const {
    if (!element) return CallError::InvalidArgument;
    CallResult<ElementPtr> parent = element->rawParent();
    for (int steps = 0; parent.ok() && parent.value(); ++steps) {
        if (steps > kMaxViewSteps) return ElementPtr();
        ElementPtr p = parent.value();
        if (inView(p).value()) return withCache(p, cache);
        CallResult<ElementPtr> up = p->rawParent();
        if (up.failed()) return up;
        if (!up.value()) return withCache(p, cache);  // the root belongs to every view
        parent = up;
    }
    // Reached only when the element's own parent read failed or gave null; later rounds return
    // from inside the loop.
    return parent;
}

CallResult<ElementPtr> TreeWalker::getFirstChild(const ElementPtr& element, const CacheRequest* cache) const {
    if (!element) return CallError::InvalidArgument;
    int steps = 0;
    return withCache(firstInView(element, false, 0, steps), cache);
}

CallResult<ElementPtr> TreeWalker::getLastChild(const ElementPtr& element, const CacheRequest* cache) const {
    if (!element) return CallError::InvalidArgument;
    int steps = 0;
    return withCache(firstInView(element, true, 0, steps), cache);
}

CallResult<ElementPtr> TreeWalker::getNextSibling(const ElementPtr& element, const CacheRequest* cache) const {
    if (!element) return CallError::InvalidArgument;
    return withCache(siblingInView(element, true), cache);
}

CallResult<ElementPtr> TreeWalker::getPreviousSibling(const ElementPtr& element,
                                                  const CacheRequest* cache) const {
    if (!element) return CallError::InvalidArgument;
    return withCache(siblingInView(element, false), cache);
}

}  // namespace platform
