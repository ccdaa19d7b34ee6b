/*
 * Tells from the server's window stack whether a rectangle of the screen belongs to a given
 * window. showsWindowOver() walks the root's children from the top down and stops at the window
 * asked about, or at the first viewable window that meets the rectangle and takes the pointer.
 * Attribute and shape requests run under an error trap, as a window may vanish at any moment.
 */
#include "platform/real/x11/x11_stacking.h"

#include <X11/extensions/shape.h>

namespace platform {

namespace {

// A top-level window's outer rectangle (its border included) when it is shown and can be drawn on.
bool shownRect(X11Connection& c, ::Window window, Rect& rect) {
    XWindowAttributes attributes;
    X11ErrorTrap trap(c);
    if (!XGetWindowAttributes(c.display(), window, &attributes) || trap.failed()) return false;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) return false;
    const int border = attributes.border_width;
    rect = Rect::fromSize(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
    return true;
}

}  // namespace

bool letsPointerThrough(X11Connection& c, ::Window window) {
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(c.display(), &eventBase, &errorBase)) return false;
    int count = 0, ordering = 0;
    X11ErrorTrap trap(c);
    XRectangle* rects = XShapeGetRectangles(c.display(), window, ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    // An unshaped window reports one rectangle, its whole area, so zero means an emptied region; a
    // failed request also gives zero, hence the trap.
    return !trap.failed() && count == 0;
}

bool showsWindowOver(X11Connection& c, ::Window window, const Rect& rect) {
    if (rect.isEmpty()) return false;
    const ::Window top = topLevelWindowOf(c, window);
    if (top == None) return false;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display(), c.root(), &root, &parent, &children, &count)) return false;
    bool shows = false;
    for (unsigned int i = count; i-- > 0;) {  // top to bottom
        Rect r;
        if (children[i] == top) {
            // The intersection equals rect only when the window holds all of it.
            shows = shownRect(c, top, r) && intersectRects(r, rect) == rect;
            break;
        }
        if (shownRect(c, children[i], r) && !intersectRects(r, rect).isEmpty() && !letsPointerThrough(c, children[i]))
            break;  // covered
    }
    if (children) XFree(children);
    return shows;
}

}  // namespace platform
