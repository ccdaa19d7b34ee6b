/*
 * Opens X display connections whose errors are counted instead of ending the process, and reads
 * properties and the window tree through them. Xlib has one error handler for the whole process,
 * so onXError looks the display up in a shared table and adds to that connection's counter. The
 * window helpers rely on this: a window that vanishes between two requests yields an empty or None
 * result, and the search goes on or stops.
 */
#include "platform/real/x11/x11_connection.h"

#include <X11/Xatom.h>

#include <deque>
#include <set>

namespace platform {

namespace {

// Errors on our connections are counted per display; errors on other connections (the toolkit's)
// go to the handler that was installed before ours.
std::mutex gErrorMutex;
// Each counter belongs to its connection; the entry goes before the counter is deleted, both under
// gErrorMutex, so the handler cannot reach a freed one.
std::map<Display*, std::atomic<unsigned long>*> gCounters;
XErrorHandler gPreviousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        auto it = gCounters.find(display);
        if (it != gCounters.end()) {
            ++*it->second;
            return 0;
        }
    }
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

std::atomic<unsigned long>* registerDisplay(Display* display) {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    static bool installed = false;
    if (!installed) {
        // Installed once only: a second call could return onXError itself as the previous handler,
        // which would then call itself without end.
        gPreviousHandler = XSetErrorHandler(onXError);
        installed = true;
    }
    auto* counter = new std::atomic<unsigned long>(0);
    gCounters[display] = counter;
    return counter;
}

// The address of a closed display may come back for a new one: only our own entry is removed.
void unregisterDisplay(Display* display, std::atomic<unsigned long>* counter) {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    auto it = gCounters.find(display);
    if (it != gCounters.end() && it->second == counter) gCounters.erase(it);
    delete counter;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display)
    : display_(display), root_(DefaultRootWindow(display)), errors_(registerDisplay(display)) {}

X11Connection::~X11Connection() {
    // Closing still exchanges data with the server, so late errors can arrive here and must find
    // the counter registered.
    XCloseDisplay(display_);
    unregisterDisplay(display_, errors_);
}

Atom X11Connection::atom(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    Atom a = XInternAtom(display_, name, False);
    atoms_[name] = a;
    return a;
}

unsigned long X11Connection::errorCount() const { return errors_->load(); }

// The caller holds the mutex, which is not recursive, so onEvent must not lock it again.
void X11Connection::takeEvents(const std::function<void(XEvent&)>& onEvent) {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        onEvent(event);
    }
}

std::vector<unsigned long> readLongProperty(X11Connection& connection, ::Window window, Atom property, Atom type) {
    std::vector<unsigned long> result;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: at most 4096 items are read, and the rest of a longer
    // property is left out.
    int status = XGetWindowProperty(connection.display(), window, property, 0, 4096, False, type, &actualType,
                                    &format, &count, &after, &data);
    if (status == Success && data && format == 32) {
        // Where long has 64 bits, three items fill 24 bytes, not 12, so they must be read as
        // longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        result.assign(items, items + count);
    }
    if (data) XFree(data);
    return result;
}

::Window topLevelWindowOf(X11Connection& connection, ::Window window) {
    ::Window current = window;
    // Climbs by parents: for a client C in a frame F, C's parent is F and F's parent is the root,
    // so F is returned. The limit bounds the number of round trips.
    for (int depth = 0; depth < 64; ++depth) {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        // A window that has gone makes the query fail (the error is only counted).
        const bool ok = XQueryTree(connection.display(), current, &root, &parent, &children, &count);
        if (children) XFree(children);
        // Tested before the parent, since the root has parent None and would otherwise be returned
        // as its own top-level window.
        if (!ok || current == connection.root()) return None;
        if (parent == connection.root() || parent == None) return current;
        current = parent;
    }
    return None;
}

::Window clientWindowOf(X11Connection& c, ::Window top) {
    if (top == None) return None;
    Atom wmState = c.atom("WM_STATE");
    std::deque<::Window> queue{top};
    for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
        ::Window w = queue.front();
        queue.pop_front();
        if (!readLongProperty(c, w, wmState).empty()) return w;
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(c.display(), w, &root, &parent, &children, &count) && children) {
            // Children join at the back while windows leave at the front, so all of one level is
            // looked at before the next. A vanished window adds none.
            queue.insert(queue.end(), children, children + count);
        }
        if (children) XFree(children);
    }
    return top;
}

std::string readByteProperty(X11Connection& connection, ::Window window, Atom property, Atom* typeOut) {
    std::string result;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // 65536 units of 32 bits allow up to 262144 bytes.
    int status = XGetWindowProperty(connection.display(), window, property, 0, 65536, False, AnyPropertyType,
                                    &actualType, &format, &count, &after, &data);
    if (status == Success && data && format == 8) result.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    // Set even when the result is empty: None for a missing property, the real type for one that
    // is not 8-bit.
    if (typeOut) *typeOut = actualType;
    return result;
}

}  // namespace platform
