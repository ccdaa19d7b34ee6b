/*
 * Depth-first searches that go through a level's siblings and call themselves on the children,
 * returning the first match up through the levels. Each level opens its own WalkScope, so one
 * search shares a single step budget; a spent budget or too deep a tree gives null, just like no
 * match. The two point searches try the children before the element itself, which makes the
 * innermost match win.
 */
#include "reader/elements/ElementTreeSearch.h"

#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementSupport.h"

using namespace elements;
namespace controltype = platform::controltype;

platform::ElementPtr FindElementAtPoint(platform::Point point, const platform::TreeWalkerPtr& walker,
                                        const platform::CacheRequest* cacheRequest, const platform::ElementPtr& first,
                                        int* found) {
    WalkScope scope;
    if (scope.TooDeep()) return nullptr;
    for (ElementPtr e = first; e && scope.Step(); e = NextSiblingOf(walker, e, cacheRequest)) {
        std::optional<Rect> r = CurrentBounds(e);
        // The subtree of an element without a readable rectangle is skipped along with it.
        if (!r) continue;
        const platform::ControlTypeId ct = CachedControlType(e);
        ElementPtr result;
        if (ct != controltype::Text && ct != controltype::Button) {
            // The children are searched even when the point lies outside this element's own
            // rectangle.
            if (ElementPtr child = FirstChildOf(walker, e, cacheRequest))
                result = FindElementAtPoint(point, walker, cacheRequest, child, found);
        }
        if (!result && r->contains(point) && ct != controltype::Pane) {
            result = e;
            if (found) *found = 1;
        }
        // Where siblings overlap, the earlier one wins.
        if (result) return result;
    }
    return nullptr;
}

namespace {

platform::ElementPtr ParentInSubtree(const ElementAutomation& objects, const platform::TreeWalkerPtr& walker,
                                     const ElementPtr& container, const ElementPtr& target,
                                     const platform::CacheRequest* cacheRequest) {
    WalkScope scope;
    if (scope.TooDeep()) return nullptr;
    for (ElementPtr c = FirstChildOf(walker, container, cacheRequest); c && scope.Step();
         c = NextSiblingOf(walker, c, cacheRequest)) {
        // An element with children is only searched, never compared; the comparison below is for
        // leaves.
        if (FirstChildOf(walker, c, cacheRequest)) {
            if (ElementPtr result = ParentInSubtree(objects, walker, c, target, cacheRequest)) return result;
        } else if (SameElement(objects, c, target)) {
            // `container` is the element whose children this level walks, hence the direct parent.
            return container;
        }
    }
    return nullptr;
}

}  // namespace

platform::ElementPtr FindParentInSubtree(const platform::TreeWalkerPtr& walker, const platform::ElementPtr& container,
                                         const platform::ElementPtr& target,
                                         const platform::CacheRequest* cacheRequest) {
    // Fetched once for the whole search, because each leaf comparison needs it.
    ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation || !container || !target) return nullptr;
    return ParentInSubtree(objects, walker, container, target, cacheRequest);
}

platform::ElementPtr FindInnermostAtPoint(platform::Point point, const platform::TreeWalkerPtr& walker,
                                          const platform::CacheRequest* cacheRequest,
                                          const platform::ElementPtr& start, int* found, const platform::Rect* clip) {
    WalkScope scope;
    if (scope.TooDeep()) return nullptr;
    for (ElementPtr e = start; e && scope.Step(); e = NextSiblingOf(walker, e, cacheRequest)) {
        std::optional<Rect> rect = CurrentBounds(e);
        // Ends this level, later siblings included; the element one level up can then still be
        // chosen.
        if (!rect) return nullptr;
        ElementPtr result;
        // Each level hands its rectangle down as the clip. With a parent from 0 to 100 and a child
        // from 50 to 120, a point at 60 chooses the parent, because the child sticks out.
        if ((!clip || LiesInside(*rect, *clip)) && rect->contains(point)) {
            const platform::ControlTypeId type = CachedControlType(e);
            if (ElementPtr child = FirstChildOf(walker, e, cacheRequest))
                result = FindInnermostAtPoint(point, walker, cacheRequest, child, found, &*rect);
            if (!result && type != controltype::Group && type != controltype::Document) {
                result = e;
                if (found) *found = 1;
            }
        }
        if (result) return result;
    }
    return nullptr;
}
