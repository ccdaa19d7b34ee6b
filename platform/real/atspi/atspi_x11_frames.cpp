// Frames on the accessibility bus and X11 top-level windows, matched by process and geometry.
#include "platform/real/atspi/atspi_x11_frames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/real/x11/x11_connection.h"
#include "platform/real/x11/x11_stacking.h"

namespace platform::atspi {

namespace {

constexpr const char* kApplicationRootPath = "/org/a11y/atspi/accessible/root";

// One display connection for the matching, opened when first needed.
X11Connection* connection() {
    static std::once_flag once;
    static X11Connection* shared = nullptr;
    std::call_once(once, [] { shared = X11Connection::open().release(); });  // kept to the end
    return shared;
}

bool rectOf(X11Connection& c, ::Window window, Rect& rect) {
    ::Window root = None, child = None;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    X11ErrorTrap trap(c);
    if (!XGetGeometry(c.display(), window, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(c.display(), window, c.root(), 0, 0, &rootX, &rootY, &child) || trap.failed())
        return false;
    rect = Rect::fromSize(rootX - int(border), rootY - int(border), int(width + 2 * border), int(height + 2 * border));
    return true;
}

bool describe(X11Connection& c, ::Window top, X11TopLevel& out) {
    out.window = NativeWindowHandle(clientWindowOf(c, top));
    if (!out.window || !rectOf(c, top, out.outer) || !rectOf(c, ::Window(out.window), out.client)) return false;
    auto pid = readLongProperty(c, ::Window(out.window), c.atom("_NET_WM_PID"), XA_CARDINAL);
    out.pid = pid.empty() ? 0 : std::int32_t(pid[0]);
    return true;
}

// How far a frame's extents lie from a window: the smaller of the distances to its client and outer
// rectangles (toolkits report either).
long distance(const RectD& extents, const X11TopLevel& window) {
    auto apart = [&](const Rect& r) {
        return std::labs(long(extents.left) - r.left) + std::labs(long(extents.top) - r.top) +
               std::labs(long(extents.width) - r.width()) + std::labs(long(extents.height) - r.height());
    };
    return std::min(apart(window.client), apart(window.outer));
}

// The windows found for frames, by frame: the search over every top-level window is the dearest part
// of reading a frame, and a frame keeps its window. An answer holds while the frame's extents are the
// ones it was found for and its window is still shown by the frame's process (window ids are reused).
struct KnownWindow {
    RectD extents;
    NativeWindowHandle window;
};
std::mutex knownMutex;
std::map<std::string, KnownWindow> known;
constexpr std::size_t kMaxKnownWindows = 256;

bool sameRect(const RectD& a, const RectD& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

NativeWindowHandle knownWindow(const std::string& frame, const RectD& extents, std::int32_t pid) {
    NativeWindowHandle window = 0;
    {
        std::lock_guard<std::mutex> lock(knownMutex);
        auto it = known.find(frame);
        if (it == known.end() || !sameRect(it->second.extents, extents)) return 0;
        window = it->second.window;
    }
    X11Connection* c = connection();
    if (!c) return 0;
    std::lock_guard<std::mutex> lock(c->mutex());
    XWindowAttributes attributes;
    X11ErrorTrap trap(*c);
    if (!XGetWindowAttributes(c->display(), ::Window(window), &attributes) || trap.failed() ||
        attributes.map_state != IsViewable)
        return 0;
    auto owner = readLongProperty(*c, ::Window(window), c->atom("_NET_WM_PID"), XA_CARDINAL);
    if (owner.empty() || std::int32_t(owner[0]) != pid) return 0;
    return window;
}

void rememberWindow(const std::string& frame, const RectD& extents, NativeWindowHandle window) {
    std::lock_guard<std::mutex> lock(knownMutex);
    if (known.size() >= kMaxKnownWindows) known.clear();
    known[frame] = KnownWindow{extents, window};
}

bool containsPoint(const Rect& r, Point p) {
    return p.x >= r.left && p.y >= r.top && p.x < r.left + r.width() && p.y < r.top + r.height();
}

}  // namespace

std::vector<X11TopLevel> x11TopLevels() { return x11TopLevels(false); }

std::vector<X11TopLevel> x11TopLevels(bool withUnmapped) {
    std::vector<X11TopLevel> result;
    X11Connection* c = connection();
    if (!c) return result;
    std::lock_guard<std::mutex> lock(c->mutex());
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c->display(), c->root(), &root, &parent, &children, &count)) return result;
    for (unsigned int i = count; i-- > 0;) {  // top to bottom
        XWindowAttributes attributes;
        X11ErrorTrap trap(*c);
        if (!XGetWindowAttributes(c->display(), children[i], &attributes) || trap.failed()) continue;
        if ((!withUnmapped && attributes.map_state != IsViewable) || attributes.c_class != InputOutput) continue;
        if (letsPointerThrough(*c, children[i])) continue;
        X11TopLevel window;
        if (describe(*c, children[i], window)) result.push_back(window);
    }
    if (children) XFree(children);
    return result;
}

NativeWindowHandle activeClientWindow() {
    X11Connection* c = connection();
    if (!c) return 0;
    std::lock_guard<std::mutex> lock(c->mutex());
    auto active = readLongProperty(*c, c->root(), c->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active.empty() && active[0]) return NativeWindowHandle(active[0]);
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(c->display(), &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == c->root()) return 0;
    return NativeWindowHandle(clientWindowOf(*c, topLevelWindowOf(*c, focus)));
}

NativeWindowHandle keyboardClientWindow() {
    X11Connection* c = connection();
    if (!c) return 0;
    {
        std::lock_guard<std::mutex> lock(c->mutex());
        ::Window focus = None;
        int revert = 0;
        X11ErrorTrap trap(*c);
        XGetInputFocus(c->display(), &focus, &revert);
        if (focus != None && focus != PointerRoot && focus != c->root()) {
            const ::Window client = clientWindowOf(*c, topLevelWindowOf(*c, focus));
            if (client != None && !trap.failed()) return NativeWindowHandle(client);
        }
    }
    return activeClientWindow();
}

std::int32_t processOfWindow(NativeWindowHandle window) {
    X11Connection* c = connection();
    if (!c || !window) return 0;
    std::lock_guard<std::mutex> lock(c->mutex());
    X11ErrorTrap trap(*c);
    auto pid = readLongProperty(*c, ::Window(window), c->atom("_NET_WM_PID"), XA_CARDINAL);
    return pid.empty() || trap.failed() ? 0 : std::int32_t(pid[0]);
}

CallResult<ObjectRef> frameOfWindow(Backend& backend, NativeWindowHandle handle) {
    if (!backend.bus || !handle) return ObjectRef{};
    X11TopLevel window;
    {
        X11Connection* c = connection();
        if (!c) return ObjectRef{};
        std::lock_guard<std::mutex> lock(c->mutex());
        const ::Window top = topLevelWindowOf(*c, ::Window(handle));
        if (top == None || !describe(*c, top, window)) return ObjectRef{};
    }
    if (!window.pid) return ObjectRef{};
    auto apps = readChildren(backend, desktopRef());
    if (apps.failed()) return apps.error();
    ObjectRef best;
    long bestDistance = LONG_MAX;
    for (const ObjectRef& app : apps.value()) {
        auto pid = backend.processIdOf(app.bus);
        if (pid.failed() || pid.value() != window.pid) continue;
        auto frames = readChildren(backend, app);
        if (frames.failed()) continue;
        for (const ObjectRef& frame : frames.value()) {
            auto extents = readExtents(backend, frame);
            if (extents.failed()) continue;
            const long d = distance(extents.value(), window);
            if (d < bestDistance) {
                bestDistance = d;
                best = frame;
            }
        }
    }
    return best;
}

CallResult<ObjectRef> frameAtPoint(Backend& backend, Point point) {
    if (!backend.bus || !backend.bus->connected()) return ObjectRef{};
    for (const X11TopLevel& window : x11TopLevels()) {
        if (!containsPoint(window.outer, point)) continue;
        auto frame = frameOfWindow(backend, window.window);
        if (frame.failed()) return frame.error();
        // A window no application frame matches (a menu's popup, a program without accessibility)
        // hides what lies below it: nothing is known there.
        return frame.value();
    }
    return ObjectRef{};
}

namespace {

// The frame each object lies in, as found by walking its parents: an object keeps its frame, and the
// walk is the dearest part of finding where a window's coordinates start.
std::mutex framesMutex;
std::map<std::string, ObjectRef> framesOfObjects;
constexpr std::size_t kMaxFramesOfObjects = 1024;

CallResult<ObjectRef> frameOf(Backend& backend, const ObjectRef& object) {
    const std::string key = object.bus + '\n' + object.path;
    {
        std::lock_guard<std::mutex> lock(framesMutex);
        if (auto it = framesOfObjects.find(key); it != framesOfObjects.end()) return it->second;
    }
    constexpr int kMaxDepth = 64;  // parents walked at most to the frame
    ObjectRef frame = object;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth || frame.isNull()) return ObjectRef{};
        auto parent = readParent(backend, frame);
        if (parent.failed()) return parent.error();
        if (parent.value().bus == frame.bus && parent.value().path == kApplicationRootPath) break;
        frame = parent.value();
    }
    std::lock_guard<std::mutex> lock(framesMutex);
    if (framesOfObjects.size() >= kMaxFramesOfObjects) framesOfObjects.clear();
    framesOfObjects[key] = frame;
    return frame;
}

}  // namespace

CallResult<std::optional<Point>> windowOriginOf(Backend& backend, const ObjectRef& object) {
    auto found = frameOf(backend, object);
    if (found.failed()) return found.error();
    const ObjectRef frame = found.value();
    if (frame.isNull()) return std::optional<Point>();
    ObjectFacts facts(backend, frame);
    auto window = windowOfFrame(backend, frame, facts);
    if (window.failed()) {
        // A frame that went: the object is looked up afresh next time.
        std::lock_guard<std::mutex> lock(framesMutex);
        framesOfObjects.erase(object.bus + '\n' + object.path);
        return window.error();
    }
    if (!window.value()) return std::optional<Point>();
    X11Connection* c = connection();
    if (!c) return std::optional<Point>();
    std::lock_guard<std::mutex> lock(c->mutex());
    Rect client;
    if (!rectOf(*c, ::Window(window.value()), client)) return std::optional<Point>();
    Point origin{client.left, client.top};
    X11ErrorTrap trap(*c);
    // left, right, top, bottom of the shadow around a window that draws its own decorations.
    auto shadow = readLongProperty(*c, ::Window(window.value()), c->atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL);
    if (shadow.size() == 4 && !trap.failed()) {
        origin.x += int(shadow[0]);
        origin.y += int(shadow[2]);
    }
    return std::optional<Point>(origin);
}

CallResult<NativeWindowHandle> windowOfFrame(Backend& backend, const ObjectRef& object, ObjectFacts& facts) {
    if (!backend.bus || object.isNull()) return NativeWindowHandle(0);
    auto parentRead = facts.parent();
    if (parentRead.failed()) return parentRead.error();
    const ObjectRef& parent = parentRead.value();
    // Top-level frames are the children of their application's root object.
    if (parent.bus != object.bus || parent.path != kApplicationRootPath) return NativeWindowHandle(0);
    auto pid = backend.processIdOf(object.bus);
    if (pid.failed()) return pid.error();
    auto extents = facts.extents();
    if (extents.failed()) return extents.error();
    const std::string key = object.bus + '\n' + object.path;
    if (NativeWindowHandle known = knownWindow(key, extents.value(), pid.value())) return known;
    auto nearest = [&](const std::vector<X11TopLevel>& windows) {
        NativeWindowHandle best = 0;
        long bestDistance = LONG_MAX;
        for (const X11TopLevel& window : windows) {
            if (window.pid != pid.value()) continue;
            const long d = distance(extents.value(), window);
            if (d < bestDistance) {
                bestDistance = d;
                best = window.window;
            }
        }
        return best;
    };
    NativeWindowHandle best = nearest(x11TopLevels());
    if (best) {
        rememberWindow(key, extents.value(), best);
        return best;
    }
    // A window that gives the focus to its control as it opens (Qt's dialogs) may not be mapped yet:
    // its window is the one about to be shown (not remembered: it is looked up again once shown).
    return nearest(x11TopLevels(true));
}

}  // namespace platform::atspi
