// The software magnifier over X11.
//
// The pictures are composed in the X server with XRender from the contents of the top-level
// windows, which the Composite extension keeps in pixmaps (automatic redirection of the root's
// subwindows leaves the screen as it is). Each frame: the root background, then every viewable
// top-level window that meets the source rectangle, bottom to top, leaving out our own windows and
// the lens's filter list, into a scratch picture of the source's size; then the scratch is scaled
// into the view (nearest or bilinear), the colour matrix applied and the pointer drawn. The window
// list is kept from SubstructureNotify events on the root, never queried per frame.
//
// The views (the lens frame with its lens, and the full-screen view) are override-redirect windows
// with an empty input shape, so clicks reach the windows below; they are raised again whenever
// another window comes above them. A view is redrawn only when something it shows may have
// changed: its own parameters, or any window's contents (Damage), place or stacking. Full screen
// hides the real pointer and draws it magnified at the point of the view that shows the real
// pointer's position, so a click lands on what the user sees under the drawn pointer.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/screen/magnification.h"
#include "platform/real/x11/x11_connection.h"

namespace platform {

namespace {

// XRender transforms map target pixels back to source pixels, so the matrix holds the reciprocals
// of the scales. With sx = 2 the first entry is 0.5, and target column 10 samples source column 5.
// Both scales must be above zero, which the setters for the lens and the full-screen factor
// enforce.
XTransform scaleTransform(double sx, double sy) {
    XTransform t{};
    t.matrix[0][0] = XDoubleToFixed(1.0 / sx);
    t.matrix[1][1] = XDoubleToFixed(1.0 / sy);
    t.matrix[2][2] = XDoubleToFixed(1.0);
    return t;
}

// A rectangle in whole pixels whose right and bottom edges, x + w and y + h, lie just outside it.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Rectangles that only touch do not intersect, and out is left untouched when the result is false.
// For a = {0, 0, 100, 100} and b = {90, 50, 40, 10} the corners come to (90, 50) and (100, 60), so
// out becomes {90, 50, 10, 10}.
bool intersect(const Area& a, const Area& b, Area& out) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Each public method takes mutex_, which is not recursive, so the private helpers expect it to be
// held and must not call public methods. The lens setters and the full-screen effect and smoothing
// setters only store values; drawing happens in updateFrame for a lens and in
// setFullscreenTransform for the full screen. Frames can exist without a session, while lenses and
// the full-screen view live only inside one.
class X11Magnification : public Magnification {
public:
    // endSession runs first because it needs the live display and destroys the lenses, which are
    // child windows of the frames destroyed next. The connection goes last, since dpy_ belongs to
    // it.
    ~X11Magnification() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dpy_) return;
        endSession();
        for (auto& [id, frame] : frames_) XDestroyWindow(dpy_, frame.window);
        frames_.clear();
        lenses_.clear();
        XSync(dpy_, False);
        dpy_ = nullptr;
        connection_.reset();
    }

    // Opens the display on first use and starts a session. A second call during a session changes
    // nothing and returns true.
    bool initialize() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!openDisplay()) return false;
        if (session_) return true;
        // XCompositeNameWindowPixmap, which ensureContents relies on, works only for redirected
        // windows. Automatic mode leaves painting them on the screen to the server.
        XCompositeRedirectSubwindows(dpy_, root_, CompositeRedirectAutomatic);
        // SubstructureNotify reports the root's children, StructureNotify reports a new size of
        // the root itself, and PropertyChange reports a new background pixmap.
        XSelectInput(dpy_, root_, SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
        XFixesSelectCursorInput(dpy_, root_, XFixesDisplayCursorNotifyMask);
        XFixesSelectSelectionInput(dpy_, root_, cmSelection_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        session_ = true;
        // The list is read after the events were selected, so a change made in between still
        // arrives as an event instead of being lost. A window that is then both listed and
        // announced by CreateNotify is not added twice, because handleEvent looks it up first.
        loadWindowList();
        readRootBackground();
        // Asked after selecting the selection events for the same reason: a manager that starts or
        // stops right after this query is still reported.
        compositingManager_ = XGetSelectionOwner(dpy_, cmSelection_) != None;
        cursorDirty_ = true;
        XSync(dpy_, False);
        return true;
    }

    // Ends the session but keeps the frames, which a later session can use again. Their lenses are
    // gone and must be created anew. Returns false when no session is running.
    bool uninitialize() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dpy_ || !session_) return false;
        endSession();
        XSync(dpy_, False);
        return true;
    }

    // Needs only the display, not a session. The window starts unmapped at (0, 0) with a size of 1
    // x 1, matching the defaults in Frame; placeFrame and showFrame do the rest.
    MagnifierWindow createFrame(std::uint32_t rgb) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!openDisplay()) return 0;
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = pixelFor(rgb);
        attrs.border_pixel = 0;
        const Window window = XCreateWindow(dpy_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                            CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attrs);
        if (!window) return 0;
        makeClickThrough(window);
        // Frames and lenses draw their ids from the same counter, so an id is found in at most one
        // of the two maps. Counting starts at 1, which leaves 0 to mean failure or no lens.
        const MagnifierWindow id = nextId_++;
        Frame frame;
        frame.window = window;
        frame.colour = rgb;
        frames_[id] = frame;
        // Registered before the lock is released, so the window's own events are already
        // recognised as ours when pumpEvents next handles them.
        ownWindows_.insert(window);
        XFlush(dpy_);
        return id;
    }

    bool destroyFrame(MagnifierWindow id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(id);
        if (!frame) return false;
        // The lens goes first: destroying the frame's window also destroys its child windows, and
        // dropLens would then send requests for a window that no longer exists.
        if (frame->lens) dropLens(frame->lens);
        ownWindows_.erase(frame->window);
        XDestroyWindow(dpy_, frame->window);
        frames_.erase(id);
        XFlush(dpy_);
        return true;
    }

    bool setFrameColour(MagnifierWindow id, std::uint32_t rgb) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(id);
        if (!frame) return false;
        frame->colour = rgb;
        XSetWindowBackground(dpy_, frame->window, pixelFor(rgb));
        // A new background shows only when the server next paints it, so the window is cleared to
        // make the colour appear now.
        XClearWindow(dpy_, frame->window);
        XFlush(dpy_);
        return true;
    }

    bool showFrame(MagnifierWindow id, bool show) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(id);
        if (!frame) return false;
        frame->shown = show;
        if (Lens* lens = findLens(frame->lens)) lens->drawn = false;  // a mapped window starts empty
        if (show) XMapRaised(dpy_, frame->window);
        else XUnmapWindow(dpy_, frame->window);
        XFlush(dpy_);
        return true;
    }

    // Sizes of zero or less are refused, since X has no such windows. Moving alone keeps the
    // lens's picture; only a new size marks it for redrawing.
    bool placeFrame(MagnifierWindow id, int x, int y, int width, int height) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(id);
        if (!frame || width <= 0 || height <= 0) return false;
        if (frame->x != x || frame->y != y || frame->width != width || frame->height != height) {
            if (frame->width != width || frame->height != height)
                if (Lens* lens = findLens(frame->lens)) lens->drawn = false;  // new pixmap, empty
            XMoveResizeWindow(dpy_, frame->window, x, y, unsigned(width), unsigned(height));
            frame->x = x;
            frame->y = y;
            frame->width = width;
            frame->height = height;
        }
        // Raising on each call would cause needless restacking, so it is skipped when one of our
        // windows is already topmost. Outside a session stack_ is empty and cannot tell, hence the
        // unconditional raise.
        if (!session_ || !ownViewOnTop()) XRaiseWindow(dpy_, frame->window);
        XFlush(dpy_);
        return true;
    }

    // The order matters: pending events first bring stack_ and contentSerial_ up to date, then the
    // views are raised, then the lens decides from that state whether it must be redrawn. The
    // closing XSync returns once the server has processed the requests. Without a session there is
    // nothing to draw and the call still succeeds.
    bool updateFrame(MagnifierWindow id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(id);
        if (!frame) return false;
        if (session_) {
            pumpEvents();
            keepOnTop();
            if (Lens* lens = findLens(frame->lens); lens && frame->shown) renderLens(*lens);
        }
        XSync(dpy_, False);
        return true;
    }

    bool setWindowRegion(MagnifierWindow id, RegionShape shape, int width, int height,
                         int cornerWidth, int cornerHeight) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Window window = None;
        RegionKey* last = nullptr;
        if (Frame* frame = findFrame(id)) {
            window = frame->window;
            last = &frame->region;
        } else if (Lens* lens = findLens(id)) {
            window = lens->window;
            last = &lens->region;
        }
        if (!window) return false;
        const RegionKey key{shape, width, height, cornerWidth, cornerHeight};
        // RegionKey starts with sizes of -1, so the first call with real sizes does not match and
        // is sent. Repeating the same shape costs no request.
        if (key == *last) return true;
        *last = key;
        const std::vector<RegionSpan> spans = regionSpans(shape, width, height, cornerWidth, cornerHeight);
        std::vector<XRectangle> rects;
        rects.reserve(spans.size());
        for (const RegionSpan& s : spans)
            rects.push_back({short(s.x), short(s.y), (unsigned short)s.width, (unsigned short)s.height});
        // YXBanded promises the server that the rectangles come sorted by row and then by column
        // in bands, so regionSpans has to deliver them in that order. An empty list leaves the
        // window with no visible area.
        XShapeCombineRectangles(dpy_, window, ShapeBounding, 0, 0, rects.data(), int(rects.size()),
                                ShapeSet, YXBanded);
        XFlush(dpy_);
        return true;
    }

    // Refused without a session, for a frame that already has a lens, or for an empty size. The
    // position is relative to the frame, because the lens is its child window.
    MagnifierWindow createLens(MagnifierWindow frameId, int x, int y, int width, int height,
                               bool showCursor) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame* frame = findFrame(frameId);
        if (!frame || !session_ || frame->lens || width <= 0 || height <= 0) return 0;
        XSetWindowAttributes attrs{};
        // With no background the server does not paint the lens before our picture arrives, which
        // avoids a flash of plain colour.
        attrs.background_pixmap = None;
        const Window window = XCreateWindow(dpy_, frame->window, x, y, unsigned(width),
                                            unsigned(height), 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWBackPixmap, &attrs);
        if (!window) return 0;
        makeClickThrough(window);
        XStoreName(dpy_, window, "MagnifierWindow");
        // Mapped at once, yet it becomes viewable only when showFrame maps the parent, so showing
        // and hiding is done on the frame alone.
        XMapWindow(dpy_, window);
        Lens lens;
        lens.window = window;
        lens.frame = frameId;
        lens.x = x;
        lens.y = y;
        lens.width = width;
        lens.height = height;
        lens.showCursor = showCursor;
        // The picture is bound to the window, so whatever is composed into it appears directly in
        // the lens.
        lens.picture = XRenderCreatePicture(dpy_, window, visualFormat_, 0, nullptr);
        const MagnifierWindow id = nextId_++;
        lenses_[id] = lens;
        frame->lens = id;
        XFlush(dpy_);
        return id;
    }

    bool destroyLens(MagnifierWindow id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // dropLens ignores unknown ids silently, so the check here is what gives the caller a
        // false result.
        if (!findLens(id)) return false;
        dropLens(id);
        XFlush(dpy_);
        return true;
    }

    bool placeLens(MagnifierWindow id, int x, int y, int width, int height) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens || width <= 0 || height <= 0) return false;
        // No reset of drawn is needed for a new size: renderLens puts width and height into its
        // ViewKey, and the changed key causes the redraw.
        if (lens->x != x || lens->y != y || lens->width != width || lens->height != height) {
            lens->x = x;
            lens->y = y;
            lens->width = width;
            lens->height = height;
            XMoveResizeWindow(dpy_, lens->window, x, y, unsigned(width), unsigned(height));
            XFlush(dpy_);
        }
        return true;
    }

    bool setLensTransform(MagnifierWindow id, float scaleX, float scaleY) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        // The negated comparisons also refuse NaN, which scaleX <= 0 would let through. Later code
        // divides by both scales.
        if (!lens || !(scaleX > 0.0f) || !(scaleY > 0.0f)) return false;
        lens->scaleX = scaleX;
        lens->scaleY = scaleY;
        return true;
    }

    bool setLensSource(MagnifierWindow id, const Rect& source) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens) return false;
        // Only left and top are used when drawing. The extent of the source follows from the lens
        // size and the scales, so right and bottom have no effect on the picture.
        lens->source = source;
        return true;
    }

    bool setLensColourEffect(MagnifierWindow id, const ColourMatrix& matrix) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens) return false;
        lens->effect = matrix;
        return true;
    }

    // Each handle is replaced by the top-level window that holds it, because composeSource works
    // on children of the root. Two handles inside the same top-level window therefore give one
    // entry, and excluding an inner window leaves out its whole top-level window.
    bool setLensFilterList(MagnifierWindow id, const std::vector<WindowHandle>& excluded) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens) return false;
        // Collected in a local set so that a handle without a top-level window makes the call fail
        // with the lens's old list intact.
        std::set<Window> tops;
        for (WindowHandle w : excluded) {
            const Window top = topLevelWindowOf(*connection_, Window(w));
            if (!top) return false;
            tops.insert(top);
        }
        lens->excluded = std::move(tops);
        return true;
    }

    bool setLensSmoothing(MagnifierWindow id, bool smooth) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens) return false;
        lens->smooth = smooth;
        return true;
    }

    bool setLensShowsCursor(MagnifierWindow id, bool show) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Lens* lens = findLens(id);
        if (!lens) return false;
        lens->showCursor = show;
        return true;
    }

    // Stores the new view and draws it at once, unlike the lens setters. Factors below 1 and NaN
    // are refused. Effect and smoothing values stored earlier are picked up here.
    bool setFullscreenTransform(float factor, int x, int y) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!session_ || !(factor >= 1.0f)) return false;
        fullscreen_.factor = factor;
        fullscreen_.x = x;
        fullscreen_.y = y;
        pumpEvents();
        // At factor 1 the window is only unmapped. It and its picture are kept for the next
        // magnification, and endSession destroys them.
        if (factor == 1.0f) {
            if (fullscreen_.mapped) {
                XUnmapWindow(dpy_, fullscreen_.window);
                fullscreen_.mapped = false;
            }
        } else {
            if (!showFullscreenView()) return false;
            keepOnTop();
            renderFullscreen();
        }
        // Must follow the mapping or unmapping above, because applyRealCursor decides by
        // fullscreen_.mapped.
        applyRealCursor();
        XSync(dpy_, False);
        return true;
    }

    bool setFullscreenColourEffect(const ColourMatrix& matrix) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!session_) return false;
        // Takes effect with the next setFullscreenTransform call above factor 1, where the changed
        // key forces a redraw.
        fullscreen_.effect = matrix;
        return true;
    }

    bool setFullscreenSmoothing(bool smooth) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!session_) return false;
        fullscreen_.smooth = smooth;
        return true;
    }

    // Pen and touch input cannot be re-targeted here; pointer clicks need no mapping, since the
    // view lets them through to the point that the drawn pointer shows.
    bool setInputTransform(bool, const Rect&, const Rect&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return session_;
    }

    // Works without a session too. The wish is remembered in cursorShown_, which also decides
    // whether the full-screen view draws its own pointer; a lens goes by its showCursor instead.
    bool showSystemCursor(bool show) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!openDisplay()) return false;
        cursorShown_ = show;
        applyRealCursor();
        XFlush(dpy_);
        return true;
    }

    WindowHandle nativeWindow(MagnifierWindow id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Frame* frame = findFrame(id)) return frame->window;
        if (Lens* lens = findLens(id)) return lens->window;
        return 0;
    }

private:
    // Everything a view's picture depends on besides the windows' contents.
    struct ViewKey {
        // The point of the screen shown at the view's top left corner, and the view's size in its
        // own pixels.
        int sx = 0, sy = 0, w = 0, h = 0;
        float scaleX = 0, scaleY = 0;
        ColourMatrix effect{};
        bool smooth = false;
        std::set<Window> excluded;
        bool cursor = false;
        int pointerX = 0, pointerY = 0;
        unsigned long contents = 0;  // contentSerial_ when drawn
        // Comparing the floats exactly is right here: both sides are copies of stored values, so
        // they differ only when a setter was given something else.
        bool operator==(const ViewKey& o) const {
            return sx == o.sx && sy == o.sy && w == o.w && h == o.h && scaleX == o.scaleX &&
                   scaleY == o.scaleY && effect == o.effect && smooth == o.smooth &&
                   excluded == o.excluded && cursor == o.cursor && pointerX == o.pointerX &&
                   pointerY == o.pointerY && contents == o.contents;
        }
    };
    // A window's last bounding region, so that an unchanged one is not sent again.
    struct RegionKey {
        RegionShape shape = RegionShape::RoundedRectangle;
        int width = -1, height = -1, cornerWidth = -1, cornerHeight = -1;
        bool operator==(const RegionKey& o) const {
            return shape == o.shape && width == o.width && height == o.height &&
                   cornerWidth == o.cornerWidth && cornerHeight == o.cornerHeight;
        }
    };
    // The defaults for place and size equal those of the window that createFrame makes. placeFrame
    // compares against them and would skip a needed move if the two disagreed.
    struct Frame {
        Window window = None;
        std::uint32_t colour = 0;
        bool shown = false;
        MagnifierWindow lens = 0;
        int x = 0, y = 0, width = 1, height = 1;
        RegionKey region;
    };
    // Owns its window and picture, both released by dropLens. The frame field and Frame::lens
    // point at each other by id and must be changed together.
    struct Lens {
        Window window = None;
        MagnifierWindow frame = 0;
        Picture picture = None;
        int x = 0, y = 0, width = 0, height = 0;
        float scaleX = 1.0f, scaleY = 1.0f;
        Rect source;
        ColourMatrix effect = identityColourMatrix();
        std::set<Window> excluded;
        bool smooth = false;
        bool showCursor = false;
        RegionKey region;
        ViewKey drawnKey;           // what the picture shows now
        bool drawn = false;
    };
    // width and height are the size last given to the window, compared with the root's size to
    // notice a change of the screen. Assigning a fresh Fullscreen{} means that no window exists.
    struct Fullscreen {
        Window window = None;
        Picture picture = None;
        bool mapped = false;
        int width = 0, height = 0;
        float factor = 1.0f;
        int x = 0, y = 0;
        ColourMatrix effect = identityColourMatrix();
        bool smooth = false;
        ViewKey drawnKey;
        bool drawn = false;
    };
    // A child of the root as the events describe it.
    struct TopLevel {
        Window window = None;
        // x and y are the outer corner including the border, while width and height leave the
        // border out, as X reports them.
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        bool mapped = false;
        bool known = false;        // attributes below were read
        bool inputOnly = false;
        bool argb = false;
        // Stays null for input-only windows or when no format fits the visual; ensureContents then
        // skips the window.
        XRenderPictFormat* format = nullptr;
        bool shapeKnown = false;
        XserverRegion shape = None;  // bounding shape in pixmap coordinates; None when unshaped
        // The server gives a window a new pixmap when it is mapped or resized, so this name must
        // be dropped then and fetched again on the next draw.
        Pixmap pixmap = None;
        Picture picture = None;
        Damage damage = None;      // reports changes of its contents
    };

    // ---- connection ------------------------------------------------------------------------
    bool openDisplay() {
        // A non-null dpy_ means that the whole setup below succeeded. A failure is remembered in
        // displayFailed_ and not tried again during the life of this object.
        if (dpy_) return true;
        if (displayFailed_) return false;
        // A connection of our own; errors on it (a window gone between its event and our
        // request) are counted, not fatal.
        std::unique_ptr<X11Connection> connection = X11Connection::open();
        if (!connection) {
            displayFailed_ = true;
            return false;
        }
        Display* dpy = connection->display();
        int event, error, major = 0, minor = 0;
        // The minimum versions follow from the requests used later: Composite 0.2 names window
        // pixmaps, Render 0.11 has the Difference operator, XFixes 4 hides the cursor and Shape
        // 1.1 has input shapes. The chain stops at the first missing one.
        const bool ok =
            XCompositeQueryExtension(dpy, &event, &error) &&
            XCompositeQueryVersion(dpy, &major, &minor) && (major > 0 || minor >= 2) &&
            XRenderQueryExtension(dpy, &event, &error) &&
            XRenderQueryVersion(dpy, &major, &minor) && (major > 0 || minor >= 11) &&
            XFixesQueryExtension(dpy, &fixesEvent_, &error) &&
            XFixesQueryVersion(dpy, &major, &minor) && major >= 4 &&
            XShapeQueryExtension(dpy, &shapeEvent_, &error) &&
            XShapeQueryVersion(dpy, &major, &minor) && (major > 1 || minor >= 1);
        // Without Damage every update redraws.
        if (XDamageQueryExtension(dpy, &damageEvent_, &error)) haveDamage_ = true;
        if (!ok) {
            displayFailed_ = true;
            return false;
        }
        // The members are set only after the checks passed. dpy_ is borrowed from connection_ and
        // must not outlive it.
        connection_ = std::move(connection);
        dpy_ = dpy;
        root_ = DefaultRootWindow(dpy_);
        const int screen = DefaultScreen(dpy_);
        depth_ = DefaultDepth(dpy_, screen);
        // The windows created here copy the root's visual, and the scratch has the default depth,
        // so this one format serves the pictures on them.
        visualFormat_ = XRenderFindVisualFormat(dpy_, DefaultVisual(dpy_, screen));
        argbFormat_ = XRenderFindStandardFormat(dpy_, PictStandardARGB32);
        rootWidth_ = DisplayWidth(dpy_, screen);
        rootHeight_ = DisplayHeight(dpy_, screen);
        // On screen 0 the name is _NET_WM_CM_S0. By convention a running compositing manager owns
        // this selection.
        cmSelection_ = connection_->atom(("_NET_WM_CM_S" + std::to_string(screen)).c_str());
        rootPixmapAtom_ = connection_->atom("_XROOTPMAP_ID");
        XRenderColor white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        white_ = XRenderCreateSolidFill(dpy_, &white);
        return true;
    }

    // Multiplying by 257 stretches 8 bits to the 16 that XColor wants: 0xFF becomes 0xFFFF and
    // 0x80 becomes 0x8080. If the colormap cannot supply the colour, rgb itself is used, which
    // matches visuals that store pixels as 0xRRGGBB.
    unsigned long pixelFor(std::uint32_t rgb) {
        XColor colour{};
        colour.red = std::uint16_t(((rgb >> 16) & 0xFF) * 257);
        colour.green = std::uint16_t(((rgb >> 8) & 0xFF) * 257);
        colour.blue = std::uint16_t((rgb & 0xFF) * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &colour)) return colour.pixel;
        return rgb;
    }

    void makeClickThrough(Window window) {
        // Zero rectangles set an empty input shape, while the visible shape stays as it is.
        XShapeCombineRectangles(dpy_, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }

    // Pointers into the map stay valid until that entry is erased, even when others are added.
    // Since createFrame opens the display first, finding a frame also implies that dpy_ is set.
    Frame* findFrame(MagnifierWindow id) {
        auto it = frames_.find(id);
        return it == frames_.end() ? nullptr : &it->second;
    }
    Lens* findLens(MagnifierWindow id) {
        // Id 0 is never handed out, so callers may pass Frame::lens directly and get null for a
        // frame without a lens.
        auto it = lenses_.find(id);
        return it == lenses_.end() ? nullptr : &it->second;
    }

    // The id is taken by value on purpose: destroyFrame passes frame->lens, which is set to 0 here
    // before the id is used for erasing.
    void dropLens(MagnifierWindow id) {
        Lens* lens = findLens(id);
        if (!lens) return;
        if (Frame* frame = findFrame(lens->frame)) frame->lens = 0;
        if (lens->picture) XRenderFreePicture(dpy_, lens->picture);
        XDestroyWindow(dpy_, lens->window);
        lenses_.erase(id);
    }

    void endSession() {
        if (!session_) return;
        // The ids are copied first because dropLens erases from lenses_, which would invalidate an
        // iterator running over it.
        std::vector<MagnifierWindow> lensIds;
        for (auto& [id, lens] : lenses_) lensIds.push_back(id);
        for (MagnifierWindow id : lensIds) dropLens(id);
        if (fullscreen_.window) {
            ownWindows_.erase(fullscreen_.window);
            if (fullscreen_.picture) XRenderFreePicture(dpy_, fullscreen_.picture);
            XDestroyWindow(dpy_, fullscreen_.window);
        }
        fullscreen_ = Fullscreen{};
        // The windows belong to other clients and live on, so our pictures, pixmap names, regions
        // and damage objects are released one by one.
        for (TopLevel& t : stack_) {
            releaseContents(t, true);
            if (t.damage) XDamageDestroy(dpy_, t.damage);
        }
        stack_.clear();
        freeScratch();
        freeCursor();
        setRootBackground(None);
        XSelectInput(dpy_, root_, NoEventMask);
        XFixesSelectCursorInput(dpy_, root_, 0);
        XFixesSelectSelectionInput(dpy_, root_, cmSelection_, 0);
        XCompositeUnredirectSubwindows(dpy_, root_, CompositeRedirectAutomatic);
        session_ = false;
        // Runs after session_ and fullscreen_ were reset, so a pointer hidden only for the full
        // screen comes back, while one the caller hid stays hidden.
        applyRealCursor();
    }

    // ---- the window list -------------------------------------------------------------------
    void loadWindowList() {
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        stack_.clear();
        if (!XQueryTree(dpy_, root_, &rootReturn, &parent, &children, &count)) return;
        // XQueryTree lists children from bottom to top, the same order that stack_ keeps.
        for (unsigned int i = 0; i < count; ++i) {  // bottom to top
            TopLevel t;
            t.window = children[i];
            readAttributes(t);
            stack_.push_back(t);
        }
        if (children) XFree(children);
    }

    // Makes round trips to the server, so for windows announced by CreateNotify it is put off
    // until ensureContents first needs them.
    void readAttributes(TopLevel& t) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, t.window, &a)) {
            // Marking it input-only keeps ensureContents from using a window that no longer
            // exists, and known keeps it from asking again.
            t.inputOnly = true;  // gone: its DestroyNotify follows
            t.known = true;
            return;
        }
        t.x = a.x;
        t.y = a.y;
        t.width = a.width;
        t.height = a.height;
        t.border = a.border_width;
        t.mapped = a.map_state == IsViewable;
        t.inputOnly = a.c_class == InputOnly;
        t.format = t.inputOnly ? nullptr : XRenderFindVisualFormat(dpy_, a.visual);
        // Only a direct-colour format with alpha bits counts as translucent; composeSource uses
        // this to choose the operator.
        t.argb = t.format && t.format->type == PictTypeDirect && t.format->direct.alphaMask;
        t.known = true;
        if (!t.inputOnly) XShapeSelectInput(dpy_, t.window, ShapeNotifyMask);
        // Our own windows get no damage object: drawing into a view would otherwise report a
        // change, raise contentSerial_ and cause the next redraw without end. NonEmpty reports
        // once and then stays silent until the damage is subtracted, which handleEvent does.
        if (!t.inputOnly && haveDamage_ && !t.damage && !ownWindows_.count(t.window))
            t.damage = XDamageCreate(dpy_, t.window, XDamageReportNonEmpty);
    }

    // The pointer leads into a vector and is invalid as soon as stack_ gains, loses or reorders an
    // entry.
    TopLevel* findTop(Window w) {
        for (TopLevel& t : stack_)
            if (t.window == w) return &t;
        return nullptr;
    }

    std::size_t indexOf(Window w) const {
        for (std::size_t i = 0; i < stack_.size(); ++i)
            if (stack_[i].window == w) return i;
        // The size of the stack stands for "not found", and callers test for it.
        return stack_.size();
    }

    // Mapping and unmapping replace only the pixmap, so the shape may stay; a new size or shape
    // needs shapeToo. The damage object is kept in both cases, as it belongs to the window and not
    // to the pixmap.
    void releaseContents(TopLevel& t, bool shapeToo) {
        if (t.picture) XRenderFreePicture(dpy_, t.picture);
        if (t.pixmap) XFreePixmap(dpy_, t.pixmap);
        t.picture = None;
        t.pixmap = None;
        if (shapeToo) {
            if (t.shape) XFixesDestroyRegion(dpy_, t.shape);
            t.shape = None;
            t.shapeKnown = false;
        }
    }

    // Moves a window to just above `below` (None: to the bottom).
    void restack(Window w, Window below) {
        const std::size_t from = indexOf(w);
        if (from == stack_.size()) return;
        TopLevel t = stack_[from];
        stack_.erase(stack_.begin() + long(from));
        std::size_t to = 0;
        if (below != None) {
            // Looked up after the removal, so the index fits the shortened list. Moving A above C
            // in [A, B, C] leaves [B, C], finds C at 1 and inserts at 2, giving [B, C, A]. A
            // sibling that is not listed puts the window on top.
            const std::size_t b = indexOf(below);
            to = b == stack_.size() ? stack_.size() : b + 1;
        }
        stack_.insert(stack_.begin() + long(to), t);
    }

    // Forgets a child of the root; a window that lives on elsewhere (reparented) keeps no damage
    // of ours (a destroyed one took its damage with it).
    void removeTop(Window w, bool stillExists) {
        const std::size_t i = indexOf(w);
        if (i == stack_.size()) return;
        // Must come before the erase, since the entry holds the only record of these server
        // resources.
        releaseContents(stack_[i], true);
        if (stillExists && stack_[i].damage) XDamageDestroy(dpy_, stack_[i].damage);
        stack_.erase(stack_.begin() + long(i));
    }

    void pumpEvents() {
        // Callers run this before drawing, because the window list, the screen size and
        // contentSerial_ change only through these events.
        connection_->takeEvents([this](XEvent& ev) { handleEvent(ev); });
    }

    void handleEvent(const XEvent& ev) {
        if (changesPicture(ev)) ++contentSerial_;
        switch (ev.type) {
        case CreateNotify:
            // The lookup guards against a window that loadWindowList already found before its
            // CreateNotify was read.
            if (ev.xcreatewindow.parent == root_ && !findTop(ev.xcreatewindow.window)) {
                TopLevel t;
                t.window = ev.xcreatewindow.window;
                t.x = ev.xcreatewindow.x;
                t.y = ev.xcreatewindow.y;
                t.width = ev.xcreatewindow.width;
                t.height = ev.xcreatewindow.height;
                t.border = ev.xcreatewindow.border_width;
                // New children start on top of the stack. The remaining attributes stay unread,
                // with known false, until the window is first drawn.
                stack_.push_back(t);
            }
            break;
        case DestroyNotify:
            if (ev.xdestroywindow.event == root_) removeTop(ev.xdestroywindow.window, false);
            break;
        case MapNotify:
            if (ev.xmap.event == root_) {
                if (TopLevel* t = findTop(ev.xmap.window)) {
                    // Mapping gives the window a new pixmap, so the old name would show stale
                    // contents. The shape is unaffected and kept.
                    releaseContents(*t, false);
                    t->mapped = true;
                }
                // A foreign window has appeared, perhaps above our views; keepOnTop acts on this
                // flag before the next drawing.
                if (!ownWindows_.count(ev.xmap.window)) raiseViews_ = true;
            }
            break;
        case UnmapNotify:
            if (ev.xunmap.event == root_) {
                if (TopLevel* t = findTop(ev.xunmap.window)) {
                    releaseContents(*t, false);
                    t->mapped = false;
                }
            }
            break;
        case ConfigureNotify:
            if (ev.xconfigure.window == root_) {
                // The screen changed its size. showFullscreenView compares these values with the
                // view's window and resizes it on the next call.
                rootWidth_ = ev.xconfigure.width;
                rootHeight_ = ev.xconfigure.height;
            } else if (ev.xconfigure.event == root_) {
                if (TopLevel* t = findTop(ev.xconfigure.window)) {
                    // A new size or border width makes both the pixmap and the shifted shape
                    // region outdated. A mere move or restacking keeps them, so dragging a window
                    // does not fetch its pixmap again.
                    if (t->width != ev.xconfigure.width || t->height != ev.xconfigure.height ||
                        t->border != ev.xconfigure.border_width)
                        releaseContents(*t, true);
                    t->x = ev.xconfigure.x;
                    t->y = ev.xconfigure.y;
                    t->width = ev.xconfigure.width;
                    t->height = ev.xconfigure.height;
                    t->border = ev.xconfigure.border_width;
                    // The event's above field names the sibling just below the window, and None
                    // means that it is at the bottom, which is what restack expects.
                    restack(ev.xconfigure.window, ev.xconfigure.above);
                }
            }
            break;
        case ReparentNotify:
            if (ev.xreparent.parent == root_) {
                if (!findTop(ev.xreparent.window)) {
                    TopLevel t;
                    t.window = ev.xreparent.window;
                    // Unlike CreateNotify, this event carries no size, so the attributes are read
                    // at once.
                    readAttributes(t);
                    stack_.push_back(t);
                }
            } else if (ev.xreparent.event == root_) {
                // The window left the root but still exists, so its damage object has to be
                // destroyed explicitly.
                removeTop(ev.xreparent.window, true);
            }
            break;
        case CirculateNotify:
            if (ev.xcirculate.event == root_) {
                if (ev.xcirculate.place == PlaceOnTop) {
                    // If the window is already the topmost one, it is its own sibling here.
                    // restack removes it first, no longer finds the sibling and puts it back on
                    // top, so the order is unchanged.
                    restack(ev.xcirculate.window, stack_.empty() ? None : stack_.back().window);
                    if (!ownWindows_.count(ev.xcirculate.window)) raiseViews_ = true;
                } else {
                    restack(ev.xcirculate.window, None);
                }
            }
            break;
        case PropertyNotify:
            if (ev.xproperty.window == root_ && ev.xproperty.atom == rootPixmapAtom_) readRootBackground();
            break;
        default:
            // Extension event numbers are an offset from a base known only at run time, so they
            // cannot be case labels.
            if (ev.type == shapeEvent_ + ShapeNotify) {
                const auto& se = reinterpret_cast<const XShapeEvent&>(ev);
                // Changes of the input shape do not alter what is seen and are ignored.
                if (se.kind == ShapeBounding)
                    if (TopLevel* t = findTop(se.window)) releaseContents(*t, true);
            } else if (haveDamage_ && ev.type == damageEvent_ + XDamageNotify) {
                // Subtracting the whole damage arms the report again; without it the window's
                // later changes would go unnoticed.
                XDamageSubtract(dpy_, reinterpret_cast<const XDamageNotifyEvent&>(ev).damage, None, None);
            } else if (ev.type == fixesEvent_ + XFixesCursorNotify) {
                cursorDirty_ = true;
            } else if (ev.type == fixesEvent_ + XFixesSelectionNotify) {
                const auto& se = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
                // Only a new owner counts. When the owner's window is destroyed or its client
                // closes, the subtype differs and the flag turns false.
                compositingManager_ = se.subtype == XFixesSetSelectionOwnerNotify && se.owner != None;
            }
            break;
        }
    }

    // Whether an event may change what the views show: anything but our own windows' changes.
    bool changesPicture(const XEvent& ev) const {
        // Counting our own windows here would make each raise or move of a view look like a change
        // of its contents and force a needless redraw.
        switch (ev.type) {
        case CreateNotify: return false;  // not viewable yet
        case DestroyNotify: return !ownWindows_.count(ev.xdestroywindow.window);
        case MapNotify: return !ownWindows_.count(ev.xmap.window);
        case UnmapNotify: return !ownWindows_.count(ev.xunmap.window);
        case ConfigureNotify: return !ownWindows_.count(ev.xconfigure.window);
        case ReparentNotify: return !ownWindows_.count(ev.xreparent.window);
        case CirculateNotify: return !ownWindows_.count(ev.xcirculate.window);
        case PropertyNotify: return ev.xproperty.atom == rootPixmapAtom_;
        default:
            return (haveDamage_ && ev.type == damageEvent_ + XDamageNotify) ||
                   ev.type == shapeEvent_ + ShapeNotify || ev.type == fixesEvent_ + XFixesCursorNotify ||
                   ev.type == fixesEvent_ + XFixesSelectionNotify;
        }
    }

    // True when the topmost viewable window is one of ours.
    bool ownViewOnTop() const {
        // Searches from the top and lets the first mapped window decide; unmapped ones above it
        // are not visible and do not count.
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (it->mapped) return ownWindows_.count(it->window) > 0;
        return false;
    }

    // Keeps our views above every other window.
    void keepOnTop() {
        // The flag covers windows that were mapped or circulated to the top, while ownViewOnTop
        // also catches those raised by a ConfigureNotify.
        if (!raiseViews_ && ownViewOnTop()) return;
        raiseViews_ = false;
        for (auto& [id, frame] : frames_)
            if (frame.shown) XRaiseWindow(dpy_, frame.window);
        // Raised last, so the full-screen view ends up above the lens frames.
        if (fullscreen_.mapped) XRaiseWindow(dpy_, fullscreen_.window);
    }

    // ---- the root background -----------------------------------------------------------------
    void readRootBackground() {
        const std::vector<unsigned long> pixmap = readLongProperty(*connection_, root_, rootPixmapAtom_, XA_PIXMAP);
        // A root without this property gets no background picture, and composeSource fills with
        // black instead.
        setRootBackground(pixmap.empty() ? None : Pixmap(pixmap[0]));
    }

    void setRootBackground(Pixmap pixmap) {
        // Only our picture is freed. The pixmap belongs to the client that set the property.
        if (rootBackground_) XRenderFreePicture(dpy_, rootBackground_);
        rootBackground_ = None;
        if (!pixmap) return;
        XRenderPictureAttributes pa{};
        // Tiles the pixmap, so one smaller than the screen still covers any source position.
        pa.repeat = RepeatNormal;
        rootBackground_ = XRenderCreatePicture(dpy_, pixmap, visualFormat_, CPRepeat, &pa);
    }

    // ---- composing ---------------------------------------------------------------------------
    void freeScratch() {
        if (scratchPicture_) XRenderFreePicture(dpy_, scratchPicture_);
        if (scratch_) XFreePixmap(dpy_, scratch_);
        scratchPicture_ = None;
        scratch_ = None;
        scratchW_ = scratchH_ = 0;
    }

    // One scratch is shared by the lenses and the full-screen view. It is made anew only when the
    // wanted size differs, so its old contents mean nothing to the next view, and composeSource
    // fills it completely first.
    void ensureScratch(int w, int h) {
        if (scratch_ && scratchW_ == w && scratchH_ == h) return;
        freeScratch();
        scratch_ = XCreatePixmap(dpy_, root_, unsigned(w), unsigned(h), unsigned(depth_));
        XRenderPictureAttributes pa{};
        pa.repeat = RepeatPad;  // bilinear scaling reads past the edge
        scratchPicture_ = XRenderCreatePicture(dpy_, scratch_, visualFormat_, CPRepeat, &pa);
        scratchW_ = w;
        scratchH_ = h;
    }

    // Fetches whatever releaseContents dropped, or returns false when the window has nothing to
    // draw. readAttributes creates the damage object before the contents are first used, so a
    // later change is reported.
    bool ensureContents(TopLevel& t) {
        if (!t.known) readAttributes(t);
        if (t.inputOnly || !t.format) return false;
        if (!t.picture) {
            t.pixmap = XCompositeNameWindowPixmap(dpy_, t.window);
            if (!t.pixmap) return false;
            XRenderPictureAttributes pa{};
            pa.subwindow_mode = IncludeInferiors;
            t.picture = XRenderCreatePicture(dpy_, t.pixmap, t.format, CPSubwindowMode, &pa);
        }
        if (!t.shapeKnown) {
            // Set before the query so that an unshaped window is not asked about on every draw; a
            // ShapeNotify clears it again.
            t.shapeKnown = true;
            int bShaped = 0, cShaped = 0, xb, yb, xc, yc;
            unsigned int wb, hb, wc, hc;
            if (XShapeQueryExtents(dpy_, t.window, &bShaped, &xb, &yb, &wb, &hb, &cShaped, &xc, &yc,
                                   &wc, &hc) &&
                bShaped) {
                t.shape = XFixesCreateRegionFromWindow(dpy_, t.window, WindowRegionBounding);
                // The region counts from the inner corner of the window, but the pixmap begins at
                // the outer corner of the border. With a border of 2 the region's point (-2, -2)
                // moves to (0, 0).
                XFixesTranslateRegion(dpy_, t.shape, t.border, t.border);
            }
        }
        return true;
    }

    // Draws the screen area (sx, sy, w, h) without our windows and `excluded` into the scratch.
    void composeSource(int sx, int sy, int w, int h, const std::set<Window>* excluded) {
        // The scale transform that scaleInto left on the scratch picture does no harm here, as
        // XRender applies it only when a picture is the source.
        ensureScratch(w, h);
        if (rootBackground_) {
            XRenderComposite(dpy_, PictOpSrc, rootBackground_, None, scratchPicture_, sx, sy, 0, 0,
                             0, 0, unsigned(w), unsigned(h));
        } else {
            XRenderColor black{0, 0, 0, 0xFFFF};
            XRenderFillRectangle(dpy_, PictOpSrc, scratchPicture_, &black, 0, 0, unsigned(w), unsigned(h));
        }
        const Area source{sx, sy, w, h};
        for (TopLevel& t : stack_) {
            if (!t.mapped || ownWindows_.count(t.window)) continue;
            if (excluded && excluded->count(t.window)) continue;
            // The border counts on both sides: a width of 100 with a border of 2 takes up 104
            // pixels.
            const Area box{t.x, t.y, t.width + 2 * t.border, t.height + 2 * t.border};
            Area part;
            if (!intersect(box, source, part)) continue;
            // Tested after the intersection, so windows outside the source cost no requests to the
            // server.
            if (!ensureContents(t)) continue;
            // Without a compositing manager the screen shows windows with an alpha channel as
            // opaque, so they are copied rather than blended to match it.
            const int op = (t.argb && compositingManager_) ? PictOpOver : PictOpSrc;
            // The shape is in pixmap coordinates, and the clip origin moves it to the window's
            // place in the scratch. For a window at x = 100 and sx = 150 the origin is -50.
            if (t.shape) XFixesSetPictureClipRegion(dpy_, scratchPicture_, t.x - sx, t.y - sy, t.shape);
            // For that window the part starts at 150, so reading begins at column 50 of the pixmap
            // and writing at column 0 of the scratch.
            XRenderComposite(dpy_, op, t.picture, None, scratchPicture_, part.x - t.x, part.y - t.y, 0,
                             0, part.x - sx, part.y - sy, unsigned(part.w), unsigned(part.h));
            // The clip has to be removed, or the windows above would be cut to this one's shape.
            if (t.shape) XFixesSetPictureClipRegion(dpy_, scratchPicture_, 0, 0, None);
        }
    }

    // Scales the scratch into `target` (w x h at 0, 0) by (scaleX, scaleY).
    void scaleInto(Picture target, int w, int h, double scaleX, double scaleY, bool smooth) {
        XTransform t = scaleTransform(scaleX, scaleY);
        XRenderSetPictureTransform(dpy_, scratchPicture_, &t);
        XRenderSetPictureFilter(dpy_, scratchPicture_, smooth ? FilterBilinear : FilterNearest, nullptr, 0);
        XRenderComposite(dpy_, PictOpSrc, scratchPicture_, None, target, 0, 0, 0, 0, 0, 0,
                         unsigned(w), unsigned(h));
    }

    void applyEffect(Window window, Picture target, int w, int h, const ColourMatrix& matrix) {
        if (isIdentityColourMatrix(matrix)) return;
        // Plain inversion stays inside the server as a single request, avoiding the round trip
        // with the pixels that the general case needs.
        if (isInversionColourMatrix(matrix)) {
            // |white - c| = 1 - c for every colour component; alpha stays.
            XRenderComposite(dpy_, PictOpDifference, white_, None, target, 0, 0, 0, 0, 0, 0,
                             unsigned(w), unsigned(h));
            return;
        }
        // Any other matrix mixes channels, which XRender cannot do: read the picture (through a
        // pixmap, which can always be read, partly off-screen or not), transform, write back.
        const Pixmap copy = XCreatePixmap(dpy_, root_, unsigned(w), unsigned(h), unsigned(depth_));
        const Picture copyPicture = XRenderCreatePicture(dpy_, copy, visualFormat_, 0, nullptr);
        XRenderComposite(dpy_, PictOpSrc, target, None, copyPicture, 0, 0, 0, 0, 0, 0, unsigned(w),
                         unsigned(h));
        XRenderFreePicture(dpy_, copyPicture);
        if (XImage* image = XGetImage(dpy_, copy, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap)) {
            // The row code reads each pixel as one 32-bit value. With any other pixel size the
            // effect is not applied and the scaled picture stays.
            if (image->bits_per_pixel == 32) {
                for (int y = 0; y < h; ++y) {
                    // Rows are found through bytes_per_line because a row in the image may be
                    // longer than its w pixels.
                    auto* row = reinterpret_cast<std::uint32_t*>(image->data + y * image->bytes_per_line);
                    applyColourMatrix(matrix, row, std::size_t(w), false);
                }
                GC gc = XCreateGC(dpy_, window, 0, nullptr);
                XPutImage(dpy_, window, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
                XFreeGC(dpy_, gc);
            }
            XDestroyImage(image);
        }
        XFreePixmap(dpy_, copy);
    }

    // ---- the pointer -------------------------------------------------------------------------
    void freeCursor() {
        if (cursorPicture_) XRenderFreePicture(dpy_, cursorPicture_);
        cursorPicture_ = None;
        // Freeing also marks the image as outdated, so ensureCursor fetches it again.
        cursorDirty_ = true;
    }

    // Keeps one picture of the current pointer shape and fetches a new one only after a cursor
    // event. If the server gives no image, cursorDirty_ stays true and the next draw tries again;
    // an empty image gives false as well.
    bool ensureCursor() {
        if (!cursorDirty_ && cursorPicture_) return true;
        freeCursor();
        XFixesCursorImage* image = XFixesGetCursorImage(dpy_);
        if (!image) return false;
        cursorDirty_ = false;
        cursorW_ = image->width;
        cursorH_ = image->height;
        cursorHotX_ = image->xhot;
        cursorHotY_ = image->yhot;
        if (cursorW_ > 0 && cursorH_ > 0) {
            std::vector<std::uint32_t> pixels(std::size_t(cursorW_) * cursorH_);
            // XFixes stores each 32-bit pixel in an unsigned long, which is 8 bytes on 64-bit
            // Linux, so the values must be copied one by one into a packed array.
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(image->pixels[i]);
            Pixmap pixmap = XCreatePixmap(dpy_, root_, unsigned(cursorW_), unsigned(cursorH_), 32);
            XImage* xi = XCreateImage(dpy_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                      unsigned(cursorW_), unsigned(cursorH_), 32, cursorW_ * 4);
            GC gc = XCreateGC(dpy_, pixmap, 0, nullptr);
            XPutImage(dpy_, pixmap, gc, xi, 0, 0, 0, 0, unsigned(cursorW_), unsigned(cursorH_));
            XFreeGC(dpy_, gc);
            xi->data = nullptr;  // the vector owns the pixels
            XDestroyImage(xi);
            cursorPicture_ = XRenderCreatePicture(dpy_, pixmap, argbFormat_, 0, nullptr);
            // The picture holds its own reference, so the server keeps the pixmap until the
            // picture is freed.
            XFreePixmap(dpy_, pixmap);
        }
        XFree(image);
        return cursorPicture_ != None;
    }

    // Draws the pointer at (px, py) magnified into a view that shows the screen from (sx, sy)
    // scaled by (scaleX, scaleY).
    void drawCursor(Picture target, int w, int h, int px, int py, int sx, int sy, double scaleX,
                    double scaleY, bool smooth) {
        if (!ensureCursor()) return;
        // Subtracting the hotspot makes the pointer's active point fall on the magnified position.
        // With px = 110, a hotspot of 4, sx = 100 and scale 2, dx is 12 and the active point lands
        // at 12 + 8 = 20, where the view shows screen column 110. floor keeps negative positions
        // from rounding towards zero.
        const int dx = int(std::floor((px - cursorHotX_ - sx) * scaleX));
        const int dy = int(std::floor((py - cursorHotY_ - sy) * scaleY));
        // Rounded up so that the last partly covered column is not cut off: 25 columns at scale
        // 1.5 need 38.
        const int dw = int(std::ceil(cursorW_ * scaleX)), dh = int(std::ceil(cursorH_ * scaleY));
        // Nothing is sent when the magnified pointer lies entirely outside the view.
        if (dx >= w || dy >= h || dx + dw <= 0 || dy + dh <= 0) return;
        XTransform t = scaleTransform(scaleX, scaleY);
        XRenderSetPictureTransform(dpy_, cursorPicture_, &t);
        XRenderSetPictureFilter(dpy_, cursorPicture_, smooth ? FilterBilinear : FilterNearest, nullptr, 0);
        XRenderComposite(dpy_, PictOpOver, cursorPicture_, None, target, 0, 0, 0, 0, dx, dy,
                         unsigned(dw), unsigned(dh));
    }

    // The real pointer is hidden while the caller hides it and while full screen runs (there the
    // view draws it magnified instead).
    void applyRealCursor() {
        if (!dpy_) return;
        const bool hide = !cursorShown_ || (session_ && fullscreen_.mapped);
        // XFixes counts the hide requests of a client, and each needs its own show request.
        // Sending one only when the state changes keeps them balanced.
        if (hide == realCursorHidden_) return;
        if (hide) XFixesHideCursor(dpy_, root_);
        else XFixesShowCursor(dpy_, root_);
        realCursorHidden_ = hide;
    }

    // ---- the views ---------------------------------------------------------------------------
    // The pointer position; false when it cannot be read.
    bool queryPointer(int& x, int& y) {
        Window rootReturn, child;
        int wx, wy;
        unsigned int mask;
        // XQueryPointer also returns false when the pointer is on another screen.
        return XQueryPointer(dpy_, root_, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    }

    // Fills in what the picture would show now; false when it shows that already.
    bool needsDrawing(ViewKey& key, bool drawn, const ViewKey& drawnKey) {
        // When the pointer cannot be read the flag is cleared in the key itself, so the caller
        // skips drawing it. With the flag off the coordinates stay 0, and moving the mouse causes
        // no redraw.
        if (key.cursor && !queryPointer(key.pointerX, key.pointerY)) key.cursor = false;
        if (!haveDamage_) ++contentSerial_;  // nothing tells us about changes: always redraw
        key.contents = contentSerial_;
        return !drawn || !(key == drawnKey);
    }

    // Builds the key first and returns early when the lens already shows it. Otherwise the steps
    // run in a fixed order: compose, scale, colour, pointer. The pointer comes last, so the colour
    // effect does not touch it.
    void renderLens(Lens& lens) {
        const int w = lens.width, h = lens.height;
        ViewKey key;
        key.sx = lens.source.left;
        key.sy = lens.source.top;
        key.w = w;
        key.h = h;
        key.scaleX = lens.scaleX;
        key.scaleY = lens.scaleY;
        key.effect = lens.effect;
        key.smooth = lens.smooth;
        key.excluded = lens.excluded;
        key.cursor = lens.showCursor;  // drawn even while the real pointer is hidden
        if (!needsDrawing(key, lens.drawn, lens.drawnKey)) return;

        // The source is rounded up and gets one more pixel, because bilinear filtering also reads
        // the neighbour. A lens 100 wide at scale 3 needs ceil(33.3) + 1 = 35 columns.
        const int sw = int(std::ceil(w / double(lens.scaleX))) + 1;
        const int sh = int(std::ceil(h / double(lens.scaleY))) + 1;
        composeSource(key.sx, key.sy, sw, sh, &lens.excluded);
        scaleInto(lens.picture, w, h, lens.scaleX, lens.scaleY, lens.smooth);
        applyEffect(lens.window, lens.picture, w, h, lens.effect);
        if (key.cursor)
            drawCursor(lens.picture, w, h, key.pointerX, key.pointerY, key.sx, key.sy, lens.scaleX,
                       lens.scaleY, lens.smooth);
        // Moved only at the end, since drawing the pointer still reads the key.
        lens.drawnKey = std::move(key);
        lens.drawn = true;
    }

    // Creates the window on first use, fits it to the current size of the root and maps it. The
    // drawing itself is left to renderFullscreen.
    bool showFullscreenView() {
        if (!fullscreen_.window) {
            XSetWindowAttributes attrs{};
            attrs.override_redirect = True;
            attrs.background_pixmap = None;
            fullscreen_.window = XCreateWindow(dpy_, root_, 0, 0, unsigned(rootWidth_),
                                               unsigned(rootHeight_), 0, CopyFromParent, InputOutput,
                                               CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attrs);
            if (!fullscreen_.window) return false;
            makeClickThrough(fullscreen_.window);
            XStoreName(dpy_, fullscreen_.window, "MagnifierWindow");
            fullscreen_.picture = XRenderCreatePicture(dpy_, fullscreen_.window, visualFormat_, 0, nullptr);
            fullscreen_.width = rootWidth_;
            fullscreen_.height = rootHeight_;
            // Must happen before its events are handled, or the view would be composed into its
            // own picture.
            ownWindows_.insert(fullscreen_.window);
        }
        if (fullscreen_.width != rootWidth_ || fullscreen_.height != rootHeight_) {
            // The new size enters the next key as w and h, so the view is redrawn without
            // resetting drawn.
            XResizeWindow(dpy_, fullscreen_.window, unsigned(rootWidth_), unsigned(rootHeight_));
            fullscreen_.width = rootWidth_;
            fullscreen_.height = rootHeight_;
        }
        if (!fullscreen_.mapped) {
            XMapRaised(dpy_, fullscreen_.window);
            fullscreen_.mapped = true;
            fullscreen_.drawn = false;  // a mapped window starts empty
        }
        return true;
    }

    // Every screen pixel d shows the source point (x, y) + d / factor.
    void renderFullscreen() {
        // With factor 2 and the view at (100, 50), screen pixel (640, 360) shows the source point
        // (420, 230).
        const double z = fullscreen_.factor;
        const int w = fullscreen_.width, h = fullscreen_.height;
        ViewKey key;
        key.sx = fullscreen_.x;
        key.sy = fullscreen_.y;
        key.w = w;
        key.h = h;
        key.scaleX = key.scaleY = fullscreen_.factor;
        key.effect = fullscreen_.effect;
        key.smooth = fullscreen_.smooth;
        // A pointer that the caller hid with showSystemCursor is not drawn magnified either.
        key.cursor = cursorShown_;
        if (!needsDrawing(key, fullscreen_.drawn, fullscreen_.drawnKey)) return;

        const int sw = int(std::ceil(w / z)) + 1, sh = int(std::ceil(h / z)) + 1;
        // The full screen has no filter list, so only our own windows are left out.
        composeSource(key.sx, key.sy, sw, sh, nullptr);
        scaleInto(fullscreen_.picture, w, h, z, z, fullscreen_.smooth);
        applyEffect(fullscreen_.window, fullscreen_.picture, w, h, fullscreen_.effect);
        if (key.cursor)
            drawCursor(fullscreen_.picture, w, h, key.pointerX, key.pointerY, key.sx, key.sy, z, z,
                       fullscreen_.smooth);
        fullscreen_.drawnKey = std::move(key);
        fullscreen_.drawn = true;
    }

    std::mutex mutex_;  // the connection is ours alone; this guards it and everything below
    std::unique_ptr<X11Connection> connection_;
    Display* dpy_ = nullptr;
    bool displayFailed_ = false;
    Window root_ = None;
    int depth_ = 24;
    XRenderPictFormat* visualFormat_ = nullptr;
    XRenderPictFormat* argbFormat_ = nullptr;
    // The size when the display was opened, later kept current by ConfigureNotify events on the
    // root.
    int rootWidth_ = 0, rootHeight_ = 0;
    // The first event number of each extension, to which handleEvent adds the kind of event.
    int shapeEvent_ = 0, fixesEvent_ = 0, damageEvent_ = 0;
    bool haveDamage_ = false;
    unsigned long contentSerial_ = 1;  // grows whenever a window's contents, place or order change
    Atom cmSelection_ = None, rootPixmapAtom_ = None;
    Picture white_ = None;

    // True between initialize and uninitialize, while the root's children are redirected and its
    // events selected. stack_ is maintained only then.
    bool session_ = false;
    bool compositingManager_ = false;
    bool raiseViews_ = false;
    std::vector<TopLevel> stack_;  // children of the root, bottom to top
    // Holds the frames and the full-screen window. A lens needs no entry, since it is drawn as
    // part of its frame and is no child of the root.
    std::set<Window> ownWindows_;
    Picture rootBackground_ = None;
    Pixmap scratch_ = None;
    Picture scratchPicture_ = None;
    int scratchW_ = 0, scratchH_ = 0;

    // What the caller asked for; the next field is what was last sent to the server.
    // applyRealCursor brings the two together.
    bool cursorShown_ = true;
    bool realCursorHidden_ = false;
    bool cursorDirty_ = true;
    Picture cursorPicture_ = None;
    int cursorW_ = 0, cursorH_ = 0, cursorHotX_ = 0, cursorHotY_ = 0;

    std::map<MagnifierWindow, Frame> frames_;
    std::map<MagnifierWindow, Lens> lenses_;
    Fullscreen fullscreen_;
    MagnifierWindow nextId_ = 1;
};

}  // namespace

// Makes no contact with the X server. The display is opened by the first initialize, createFrame
// or showSystemCursor call, which reports a missing extension by failing.
std::shared_ptr<Magnification> makeX11Magnification() {
    return std::make_shared<X11Magnification>();
}

}  // namespace platform
