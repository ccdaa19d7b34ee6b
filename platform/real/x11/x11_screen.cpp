// The screen over X11: pointer queries, RandR monitors and the window manager's work area. The
// monitor list is kept until RandR or the work area reports a change.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "platform/real/x11/x11_connection.h"
#include "platform/real/x11/x11_services.h"

namespace platform {

namespace {

// Answers where the pointer is, how large the root window is and which monitors there are, over
// one display connection opened at first use. Each operation gets the connection, then holds its
// mutex, which also guards the cached monitor list. cursorPosition() and monitors() drain pending
// events; a RandR, work-area or current-desktop change among them clears valid_, so the next
// monitors() call builds the list anew. readMonitors() tries RandR 1.5 monitors, then CRTCs, then
// the whole root window, and last settles the primary monitor and the work areas.
class X11Screen : public Screen {
public:
    bool cursorPosition(Point& position) override {
        X11Connection* c = connection();
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->mutex());
        takeEvents(*c);  // keeps the event queue short when monitors() is seldom asked
        ::Window rootReturn = None, child = None;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(c->display(), c->root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
            return false;  // the pointer is on another screen
        position = {rootX, rootY};
        return true;
    }

    bool setCursorPosition(Point position) override {
        X11Connection* c = connection();
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->mutex());
        // A source window of None makes the move unconditional, and the root as destination makes
        // the position a root coordinate, the kind cursorPosition() returns. The request has no
        // reply, hence the flush.
        XWarpPointer(c->display(), None, c->root(), 0, 0, 0, 0, position.x, position.y);
        XFlush(c->display());
        return true;
    }

    std::vector<Monitor> monitors() override {
        X11Connection* c = connection();
        if (!c) return {};
        std::lock_guard<std::mutex> lock(c->mutex());
        takeEvents(*c);
        // The events are read before this test, so a change that has already arrived leads to a
        // new read. The caller gets a copy, which later reads do not touch.
        if (!valid_) {
            monitors_ = readMonitors(*c);
            valid_ = true;
        }
        return monitors_;
    }

    Rect screenRect() override {
        X11Connection* c = connection();
        if (!c) return Rect{};
        std::lock_guard<std::mutex> lock(c->mutex());
        ::Window root = None;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        // Asked of the server at each call, so the size does not depend on events having been
        // read.
        if (!XGetGeometry(c->display(), c->root(), &root, &x, &y, &width, &height, &border, &depth)) return Rect{};
        return Rect::fromSize(0, 0, int(width), int(height));
    }

private:
    X11Connection* connection() {
        // A failed open also uses up the once flag: connection_ stays null and later calls fail
        // without another try. The event masks are set here, before the first monitor read, so
        // that later changes are reported.
        std::call_once(openOnce_, [this] {
            connection_ = X11Connection::open();
            if (!connection_) return;
            std::lock_guard<std::mutex> lock(connection_->mutex());
            Display* d = connection_->display();
            int errorBase = 0;
            haveRandr_ = XRRQueryExtension(d, &randrEventBase_, &errorBase) != 0;
            int major = 0, minor = 0;
            // XRRGetMonitors() needs RandR 1.5: version 1.4 leaves this false, 1.5 and 2.0 set it.
            if (haveRandr_ && XRRQueryVersion(d, &major, &minor))
                haveMonitors_ = major > 1 || (major == 1 && minor >= 5);
            if (haveRandr_) {
                XRRSelectInput(d, connection_->root(),
                               RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
            }
            XSelectInput(d, connection_->root(), PropertyChangeMask);
            workAreaAtom_ = connection_->atom("_NET_WORKAREA");
            currentDesktopAtom_ = connection_->atom("_NET_CURRENT_DESKTOP");
        });
        return connection_.get();
    }

    // Reads what arrived on the connection; a change of the outputs or the work area makes the
    // monitor list stale.
    void takeEvents(X11Connection& c) {
        c.takeEvents([this](XEvent& event) {
            // RandR event numbers start at a base the server chooses. RRScreenChangeNotify is base
            // + 0 and RRNotify, which carries CRTC and output changes, is base + 1, so a base of
            // 89 accepts 89 and 90.
            if (haveRandr_ && event.type >= randrEventBase_ && event.type <= randrEventBase_ + RRNotify) {
                // Brings Xlib's own record of the screen size up to date; without it
                // DisplayWidth() and DisplayHeight() would keep the old size.
                XRRUpdateConfiguration(&event);
                valid_ = false;
            } else if (event.type == PropertyNotify &&
                       (event.xproperty.atom == workAreaAtom_ || event.xproperty.atom == currentDesktopAtom_)) {
                valid_ = false;
            }
        });
    }

    std::vector<Monitor> readMonitors(X11Connection& c) {
        Display* d = c.display();
        std::vector<Monitor> result;
        if (haveMonitors_) {
            // RandR 1.5 names the monitors as the desktop sees them (tiled and virtual ones too).
            int count = 0;
            if (XRRMonitorInfo* list = XRRGetMonitors(d, c.root(), True, &count)) {
                for (int i = 0; i < count; ++i) {
                    if (list[i].width <= 0 || list[i].height <= 0) continue;
                    Monitor m;
                    m.bounds = Rect::fromSize(list[i].x, list[i].y, list[i].width, list[i].height);
                    m.primary = list[i].primary;
                    if (char* name = list[i].name != None ? XGetAtomName(d, list[i].name) : nullptr) {
                        m.name = name;
                        XFree(name);
                    }
                    result.push_back(m);
                }
                XRRFreeMonitors(list);
            }
        }
        // Reached with an older RandR, or when the 1.5 list gave no usable monitor. The Current
        // call returns what the server already knows and does not probe the outputs, which can be
        // slow.
        if (result.empty() && haveRandr_) {
            if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, c.root())) {
                RROutput primary = XRRGetOutputPrimary(d, c.root());
                for (int i = 0; i < res->ncrtc; ++i) {
                    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[i]);
                    if (!crtc) continue;
                    // A CRTC without a mode or an output is switched off and shows nothing.
                    if (crtc->mode != None && crtc->noutput > 0 && crtc->width > 0 && crtc->height > 0) {
                        Monitor m;
                        m.bounds = Rect::fromSize(crtc->x, crtc->y, int(crtc->width), int(crtc->height));
                        for (int o = 0; o < crtc->noutput; ++o) {
                            if (crtc->outputs[o] == primary) m.primary = true;
                        }
                        if (XRROutputInfo* out = XRRGetOutputInfo(d, res, crtc->outputs[0])) {
                            m.name.assign(out->name, out->nameLen);
                            XRRFreeOutputInfo(out);
                        }
                        // Two CRTCs showing the same area are one monitor to the program.
                        bool same = std::any_of(result.begin(), result.end(),
                                                [&](const Monitor& other) { return other.bounds == m.bounds; });
                        if (!same) result.push_back(m);
                    }
                    XRRFreeCrtcInfo(crtc);
                }
                XRRFreeScreenResources(res);
            }
        }
        if (result.empty()) {
            Monitor whole;
            whole.bounds = Rect::fromSize(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
            ::Window root = None;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;
            // The server's answer wins over the size Xlib recorded, which stays as the fallback
            // when the request fails.
            if (XGetGeometry(d, c.root(), &root, &x, &y, &width, &height, &border, &depth))
                whole.bounds = Rect::fromSize(0, 0, int(width), int(height));
            result.push_back(whole);
        }
        if (std::none_of(result.begin(), result.end(), [](const Monitor& m) { return m.primary; })) {
            // No primary output named: the monitor at the origin plays it, as on other systems.
            int origin = nearestMonitorToPoint(result, Point{0, 0});
            result[origin].primary = true;
        }

        // The window manager's work area is one rectangle for the current desktop; each monitor gets
        // its share of it.
        Rect workArea;
        bool haveWorkArea = false;
        std::vector<unsigned long> area = readLongProperty(c, c.root(), workAreaAtom_, XA_CARDINAL);
        if (area.size() >= 4) {
            std::vector<unsigned long> desktop = readLongProperty(c, c.root(), currentDesktopAtom_, XA_CARDINAL);
            size_t index = desktop.empty() ? 0 : desktop[0];
            // The property holds four values per desktop: desktop 2 uses values 8 to 11, so at
            // least 12 are needed. A shorter list, such as a single rectangle of 4 values, falls
            // back to the first.
            if (area.size() < (index + 1) * 4) index = 0;
            workArea = Rect::fromSize(int(long(area[index * 4])), int(long(area[index * 4 + 1])),
                                      int(area[index * 4 + 2]), int(area[index * 4 + 3]));
            haveWorkArea = !workArea.isEmpty();
        }
        // With monitors of 1920x1080 at x 0 and 1920 and a work area of 3840x1053 at (0, 27), each
        // gets its own 1920x1053 from y 27 down. A monitor the work area misses keeps its full
        // bounds.
        for (Monitor& m : result) {
            m.workArea = m.bounds;
            if (haveWorkArea) {
                Rect share = intersectRects(m.bounds, workArea);
                if (!share.isEmpty()) m.workArea = share;
            }
        }
        return result;
    }

    std::once_flag openOnce_;
    std::unique_ptr<X11Connection> connection_;
    bool haveRandr_ = false;
    bool haveMonitors_ = false;
    int randrEventBase_ = 0;
    Atom workAreaAtom_ = None;
    Atom currentDesktopAtom_ = None;
    // False until the first read and after a reported change; guarded by the connection's mutex
    // like monitors_.
    bool valid_ = false;
    std::vector<Monitor> monitors_;
};

}  // namespace

std::shared_ptr<Screen> makeX11Screen() { return std::make_shared<X11Screen>(); }

}  // namespace platform
