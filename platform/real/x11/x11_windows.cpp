// Top-level windows over X11 and the window manager conventions (EWMH, ICCCM).
//
// A foreign window's handle is its client window (the one the program made), not the frame a
// window manager puts around it; rectangles are those of the outermost window (the frame), as the
// user sees the window. Requests to the window manager are sent and not waited for.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>

#include "platform/real/x11/x11_connection.h"
#include "platform/real/x11/x11_services.h"
#include "platform/real/x11/x11_stacking.h"
#include "platform/real/x11/x11_toolkit.h"
#include "platform/core/utf8.h"

namespace platform {

namespace {

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourcePager = 2;  // requests on the user's behalf, as a pager or taskbar makes them

class X11Windows : public Windows {
public:
    WindowHandle foregroundWindow() override {
        Session s(*this);
        if (!s) return 0;
        if (s.wmSupports("_NET_ACTIVE_WINDOW")) {
            std::vector<unsigned long> active =
                readLongProperty(*s.c, s.c->root(), s.c->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
            return active.empty() ? 0 : WindowHandle(active[0]);
        }
        // No window manager that names the active window: the window with the input focus.
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(s.c->display(), &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == s.c->root()) return 0;
        return WindowHandle(clientWindowOf(*s.c, topLevelWindowOf(*s.c, focus)));
    }

    WindowHandle windowFromPoint(Point p) override {
        Session s(*this);
        if (!s) return 0;
        ::Window child = None;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(s.c->display(), s.c->root(), s.c->root(), p.x, p.y, &x, &y, &child) || child == None)
            return 0;
        return WindowHandle(clientWindowOf(*s.c, child));
    }

    bool windowRect(WindowHandle window, Rect& rect) override {
        Session s(*this);
        if (!s || !window) return false;
        ::Window frame = topLevelWindowOf(*s.c, ::Window(window));
        return frame != None && outerRect(*s.c, frame, rect);
    }

    bool windowState(WindowHandle window, WindowState& state) override {
        Session s(*this);
        if (!s || !window) return false;
        XWindowAttributes attributes;
        X11ErrorTrap trap(*s.c);
        if (!XGetWindowAttributes(s.c->display(), ::Window(window), &attributes) || trap.failed()) return false;
        std::vector<unsigned long> atoms =
            readLongProperty(*s.c, ::Window(window), s.c->atom("_NET_WM_STATE"), XA_ATOM);
        auto has = [&](const char* name) {
            return std::find(atoms.begin(), atoms.end(), s.c->atom(name)) != atoms.end();
        };
        std::vector<unsigned long> wmState = readLongProperty(*s.c, ::Window(window), s.c->atom("WM_STATE"));
        if (has("_NET_WM_STATE_HIDDEN") || (!wmState.empty() && wmState[0] == IconicState)) {
            state = WindowState::Minimized;
        } else if ((has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ")) ||
                   has("_NET_WM_STATE_FULLSCREEN")) {
            // A full-screen window covers its monitor as a maximised one does (some window managers
            // even make the one of the other).
            state = WindowState::Maximized;
        } else {
            state = WindowState::Normal;
        }
        return true;
    }

    std::wstring windowTitle(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return {};
        std::string name = readByteProperty(*s.c, ::Window(window), s.c->atom("_NET_WM_NAME"));
        if (!name.empty()) return fromUtf8(name);
        XTextProperty text{};
        if (!XGetWMName(s.c->display(), ::Window(window), &text) || !text.value) return {};
        std::wstring result;
        if (text.encoding == XA_STRING) {
            for (unsigned long i = 0; i < text.nitems; ++i) result += wchar_t(text.value[i]);  // Latin-1
        } else {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(s.c->display(), &text, &list, &count) >= Success && list) {
                if (count > 0 && list[0]) result = fromUtf8(list[0]);
                XFreeStringList(list);
            }
        }
        XFree(text.value);
        return result;
    }

    void maximize(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        sendState(*s.c, ::Window(window), kNetWmStateAdd, "_NET_WM_STATE_MAXIMIZED_VERT",
                  "_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    void minimize(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        XIconifyWindow(s.c->display(), ::Window(window), DefaultScreen(s.c->display()));
        XFlush(s.c->display());
    }

    void restore(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        sendState(*s.c, ::Window(window), kNetWmStateRemove, "_NET_WM_STATE_MAXIMIZED_VERT",
                  "_NET_WM_STATE_MAXIMIZED_HORZ");
        sendState(*s.c, ::Window(window), kNetWmStateRemove, "_NET_WM_STATE_FULLSCREEN", nullptr);
        std::vector<unsigned long> wmState = readLongProperty(*s.c, ::Window(window), s.c->atom("WM_STATE"));
        if (!wmState.empty() && wmState[0] == IconicState) {
            // Mapping an iconic window brings it back (ICCCM); activation shows it in front.
            XMapWindow(s.c->display(), ::Window(window));
            if (s.wmSupports("_NET_ACTIVE_WINDOW"))
                sendRootMessage(*s.c, ::Window(window), "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0});
        }
        XFlush(s.c->display());
    }

    void close(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        if (s.wmSupports("_NET_CLOSE_WINDOW")) {
            sendRootMessage(*s.c, ::Window(window), "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager});
        } else {
            // No window manager to ask: the close request goes to the program itself, when it
            // takes one. A program that does not is left alone rather than killed.
            Atom* protocols = nullptr;
            int count = 0;
            bool takesDelete = false;
            if (XGetWMProtocols(s.c->display(), ::Window(window), &protocols, &count)) {
                Atom deleteWindow = s.c->atom("WM_DELETE_WINDOW");
                takesDelete = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
                XFree(protocols);
            }
            if (takesDelete) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = ::Window(window);
                event.xclient.message_type = s.c->atom("WM_PROTOCOLS");
                event.xclient.format = 32;
                event.xclient.data.l[0] = long(s.c->atom("WM_DELETE_WINDOW"));
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(s.c->display(), ::Window(window), False, NoEventMask, &event);
            }
        }
        XFlush(s.c->display());
    }

    void setPosition(WindowHandle window, Point position) override {
        Session s(*this);
        if (!s || !window) return;
        Geometry g;
        if (!geometry(*s.c, ::Window(window), g)) return;
        // Window managers read a requested position differently (the frame's corner or the
        // client's); asking for the client's place, with the frame's share added, means the same
        // to all of them.
        const int x = position.x + g.clientOffset.x, y = position.y + g.clientOffset.y;
        if (s.wmSupports("_NET_MOVERESIZE_WINDOW")) {
            long flags = StaticGravity | (1 << 8) | (1 << 9) | (kSourcePager << 12);
            sendRootMessage(*s.c, ::Window(window), "_NET_MOVERESIZE_WINDOW", {flags, x, y, 0, 0});
        } else {
            XMoveWindow(s.c->display(), ::Window(window), x, y);
        }
        XFlush(s.c->display());
    }

    void setBounds(WindowHandle window, const Rect& bounds) override {
        Session s(*this);
        if (!s || !window) return;
        Geometry g;
        if (!geometry(*s.c, ::Window(window), g)) return;
        // The frame adds to the client's size; the new client size keeps that difference.
        const int x = bounds.left + g.clientOffset.x, y = bounds.top + g.clientOffset.y;
        const int width = std::max(1, bounds.width() - (g.outer.width() - g.clientWidth));
        const int height = std::max(1, bounds.height() - (g.outer.height() - g.clientHeight));
        if (s.wmSupports("_NET_MOVERESIZE_WINDOW")) {
            long flags = StaticGravity | (0xF << 8) | (kSourcePager << 12);
            sendRootMessage(*s.c, ::Window(window), "_NET_MOVERESIZE_WINDOW", {flags, x, y, width, height});
        } else {
            XMoveResizeWindow(s.c->display(), ::Window(window), x, y, unsigned(width), unsigned(height));
        }
        XFlush(s.c->display());
    }

    void setStayOnTop(WindowHandle window, bool onTop) override {
        Session s(*this);
        if (!s || !window) return;
        sendState(*s.c, ::Window(window), onTop ? kNetWmStateAdd : kNetWmStateRemove, "_NET_WM_STATE_ABOVE",
                  nullptr);
    }

    bool isTopOfStack(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return false;
        ::Window top = topLevelWindowOf(*s.c, ::Window(window));
        if (top == None) return false;
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(s.c->display(), s.c->root(), &root, &parent, &children, &count)) return false;
        bool result = false;
        for (unsigned int i = count; i-- > 0;) {  // top to bottom
            if (children[i] == top) {
                result = true;
                break;
            }
            XWindowAttributes attributes;
            X11ErrorTrap trap(*s.c);
            bool read = XGetWindowAttributes(s.c->display(), children[i], &attributes) && !trap.failed();
            if (read && attributes.c_class == InputOutput && attributes.map_state == IsViewable) break;
        }
        if (children) XFree(children);
        return result;
    }

    bool showsWindowOver(WindowHandle window, const Rect& rect) override {
        Session s(*this);
        return s && window && platform::showsWindowOver(*s.c, ::Window(window), rect);
    }

    void raise(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        XRaiseWindow(s.c->display(), ::Window(window));
        XFlush(s.c->display());
    }

    void activate(WindowHandle window) override {
        Session s(*this);
        if (!s || !window) return;
        const Time now = serverTime(*s.c);
        if (s.wmSupports("_NET_ACTIVE_WINDOW")) {
            // As a pager asks: window managers that guard the focus against programs grant it to
            // the user's own request.
            sendRootMessage(*s.c, ::Window(window), "_NET_ACTIVE_WINDOW", {kSourcePager, long(now), 0});
        } else {
            // No window manager to ask: the focus is set directly. A window that is not shown
            // refuses it; the error is only counted.
            XSetInputFocus(s.c->display(), ::Window(window), RevertToParent, now);
        }
        // The window manager's frame (or the window itself) goes to the top.
        const ::Window top = topLevelWindowOf(*s.c, ::Window(window));
        if (top != None) XRaiseWindow(s.c->display(), top);
        XFlush(s.c->display());
    }

    WindowHandle handleOfToolkitWindow(void* toolkitWindow) override {
        return WindowHandle(toolkitNativeWindow(toolkitWindow));
    }

    bool makeOverlay(WindowHandle window) override {
        if (!window) return false;
        if (toolkitSetOverrideRedirect(window)) return true;
        Session s(*this);
        if (!s) return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        X11ErrorTrap trap(*s.c);
        XChangeWindowAttributes(s.c->display(), ::Window(window), CWOverrideRedirect, &attributes);
        return !trap.failed();
    }

    bool setClickThrough(WindowHandle window, bool clickThrough) override {
        if (!window) return false;
        if (toolkitSetClickThrough(window, clickThrough)) return true;
        Session s(*this);
        if (!s || !s.owner.haveShape_) return false;
        X11ErrorTrap trap(*s.c);
        if (clickThrough) {
            // An empty input region: the pointer falls through to the windows below.
            XShapeCombineRectangles(s.c->display(), ::Window(window), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else {
            XShapeCombineMask(s.c->display(), ::Window(window), ShapeInput, 0, 0, None, ShapeSet);
        }
        return !trap.failed();
    }

private:
    // The connection, locked for one operation, with the window manager's abilities at hand.
    struct Session {
        explicit Session(X11Windows& windows) : owner(windows), c(windows.connection()) {
            if (!c) return;
            lock = std::unique_lock<std::mutex>(c->mutex());
            owner.takeEvents(*c);
        }
        explicit operator bool() const { return c != nullptr; }
        bool wmSupports(const char* name) { return owner.wmSupports(*c, name); }

        X11Windows& owner;
        X11Connection* c;
        std::unique_lock<std::mutex> lock;
    };

    X11Connection* connection() {
        std::call_once(openOnce_, [this] {
            connection_ = X11Connection::open();
            if (!connection_) return;
            std::lock_guard<std::mutex> lock(connection_->mutex());
            int eventBase = 0, errorBase = 0;
            haveShape_ = XShapeQueryExtension(connection_->display(), &eventBase, &errorBase);
            XSelectInput(connection_->display(), connection_->root(), PropertyChangeMask);
        });
        return connection_.get();
    }

    // A change of the window manager (another one started, or none left) makes its list stale.
    void takeEvents(X11Connection& c) {
        c.takeEvents([&](XEvent& event) {
            if (event.type == PropertyNotify && (event.xproperty.atom == c.atom("_NET_SUPPORTED") ||
                                                 event.xproperty.atom == c.atom("_NET_SUPPORTING_WM_CHECK"))) {
                supportedValid_ = false;
            }
        });
    }

    bool wmSupports(X11Connection& c, const char* name) {
        if (!supportedValid_) {
            supported_.clear();
            // A window manager that has gone may leave its list behind: its check window tells.
            std::vector<unsigned long> check =
                readLongProperty(c, c.root(), c.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
            if (!check.empty() && check[0] != None) {
                std::vector<unsigned long> self =
                    readLongProperty(c, ::Window(check[0]), c.atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
                if (!self.empty() && self[0] == check[0])
                    supported_ = readLongProperty(c, c.root(), c.atom("_NET_SUPPORTED"), XA_ATOM);
            }
            supportedValid_ = true;
        }
        return std::find(supported_.begin(), supported_.end(), c.atom(name)) != supported_.end();
    }

    static bool outerRect(X11Connection& c, ::Window top, Rect& rect) {
        ::Window root = None;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        X11ErrorTrap trap(c);
        if (!XGetGeometry(c.display(), top, &root, &x, &y, &width, &height, &border, &depth) || trap.failed())
            return false;
        rect = Rect::fromSize(x, y, int(width + 2 * border), int(height + 2 * border));
        return true;
    }

    // Where a client window sits in its top-level window, and the sizes of both.
    struct Geometry {
        Rect outer;          // the top-level window (frame) on the screen
        Point clientOffset;  // the client's outer corner relative to the frame's
        int clientWidth = 0;
        int clientHeight = 0;
    };

    static bool geometry(X11Connection& c, ::Window client, Geometry& g) {
        ::Window frame = topLevelWindowOf(c, client);
        if (frame == None || !outerRect(c, frame, g.outer)) return false;
        ::Window root = None, child = None;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        X11ErrorTrap trap(c);
        if (!XGetGeometry(c.display(), client, &root, &x, &y, &width, &height, &border, &depth) ||
            !XTranslateCoordinates(c.display(), client, c.root(), 0, 0, &rootX, &rootY, &child) || trap.failed())
            return false;
        g.clientOffset = {rootX - int(border) - g.outer.left, rootY - int(border) - g.outer.top};
        g.clientWidth = int(width + 2 * border);
        g.clientHeight = int(height + 2 * border);
        return true;
    }

    static void sendRootMessage(X11Connection& c, ::Window window, const char* type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = c.atom(type);
        event.xclient.format = 32;
        int i = 0;
        for (long value : data) event.xclient.data.l[i++] = value;
        XSendEvent(c.display(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    static void sendState(X11Connection& c, ::Window window, long action, const char* first, const char* second) {
        sendRootMessage(c, window, "_NET_WM_STATE",
                        {action, long(c.atom(first)), second ? long(c.atom(second)) : 0L, kSourcePager});
        XFlush(c.display());
    }

    // The server's time now: a change to a property of a window of our own comes back stamped with
    // it. A round trip to the server only, never to another program. CurrentTime when it fails.
    Time serverTime(X11Connection& c) {
        if (timeWindow_ == None) {
            XSetWindowAttributes attributes{};
            attributes.event_mask = PropertyChangeMask;
            timeWindow_ = XCreateWindow(c.display(), c.root(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                        CWEventMask, &attributes);
        }
        const unsigned char nothing = 0;
        XChangeProperty(c.display(), timeWindow_, c.atom("_ONDIX_SERVER_TIME"), XA_CARDINAL, 32, PropModeAppend,
                        &nothing, 0);
        XSync(c.display(), False);  // the event has arrived once the server has answered
        Time time = CurrentTime;
        XEvent event;
        while (XCheckTypedWindowEvent(c.display(), timeWindow_, PropertyNotify, &event)) time = event.xproperty.time;
        return time;
    }

    std::once_flag openOnce_;
    std::unique_ptr<X11Connection> connection_;
    bool haveShape_ = false;
    ::Window timeWindow_ = None;  // never shown; its property changes tell the server's time
    bool supportedValid_ = false;
    std::vector<unsigned long> supported_;
};

}  // namespace

std::shared_ptr<Windows> makeX11Windows() { return std::make_shared<X11Windows>(); }

}  // namespace platform
