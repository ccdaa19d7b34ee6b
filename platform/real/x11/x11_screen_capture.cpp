// Screen capture over X11: the root window's pixels through a shared-memory image (MIT-SHM), or a
// plain image request where shared memory cannot be used (a remote display).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/real/x11/x11_connection.h"
#include "platform/real/x11/x11_services.h"

namespace platform {

namespace {

// Position of the lowest set bit of a colour mask, and the mask's width.
void maskShape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    // A zero mask has no lowest bit to find, and the loop below would not end. Zero bits make
    // channel() return 0.
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    // Counts the unbroken run of ones: 0xff0000 gives shift 16 and 8 bits, 0x7e0 gives shift 5 and
    // 6 bits.
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Brings a colour field to the range 0 to 255. Wider fields drop their low bits (10-bit 512
// becomes 128); narrower ones are scaled so that full stays full (5-bit 31 becomes 255, 16 becomes
// 131).
std::uint8_t channel(unsigned long pixel, int shift, int bits) {
    if (bits == 0) return 0;
    unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    return std::uint8_t(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

// Copies an X image into `out` at (dx, dy).
void copyImage(XImage* image, BgraImage& out, int dx, int dy) {
    // In this layout the bytes already lie in the order blue, green, red, unused, so rows can be
    // copied whole; other layouts go pixel by pixel through the masks.
    const bool plainBgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                           image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < image->height; ++y) {
        // No bounds are checked here: the image must fit into out at (dx, dy), which capture()
        // ensures by reading only the intersected part.
        std::uint8_t* to = &out.pixels[(size_t(dy + y) * out.width + dx) * 4];
        if (plainBgrx) {
            std::memcpy(to, image->data + size_t(y) * image->bytes_per_line, size_t(image->width) * 4);
            for (int x = 0; x < image->width; ++x) to[x * 4 + 3] = 255;
            continue;
        }
        int rs, rb, gs, gb, bs, bb;
        maskShape(image->red_mask, rs, rb);
        maskShape(image->green_mask, gs, gb);
        maskShape(image->blue_mask, bs, bb);
        for (int x = 0; x < image->width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            to[x * 4 + 0] = channel(p, bs, bb);
            to[x * 4 + 1] = channel(p, gs, gb);
            to[x * 4 + 2] = channel(p, rs, rb);
            to[x * 4 + 3] = 255;
        }
    }
}

// Each capture() reads the root window into a fresh image, by captureShm() first and by
// capturePlain() when that is off or fails. The shared segment is kept between captures and
// touched only under the connection's mutex.
class X11ScreenCapture : public ScreenCapture {
public:
    explicit X11ScreenCapture(bool useSharedMemory) : allowShm_(useSharedMemory) {}
    ~X11ScreenCapture() override {
        if (connection_) {
            // The segment goes first, since detaching it needs the display that connection_ still
            // holds.
            std::lock_guard<std::mutex> lock(connection_->mutex());
            releaseSegment();
        }
    }

    bool capture(const Rect& area, BgraImage& image) override {
        if (area.isEmpty()) return false;
        X11Connection* c = connection();
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->mutex());
        Display* d = c->display();

        ::Window root = None;
        int rx = 0, ry = 0;
        unsigned int rootWidth = 0, rootHeight = 0, border = 0, depth = 0;
        if (!XGetGeometry(d, c->root(), &root, &rx, &ry, &rootWidth, &rootHeight, &border, &depth)) return false;

        BgraImage out;
        out.width = area.width();
        out.height = area.height();
        out.pixels.assign(size_t(out.width) * out.height * 4, 0);
        for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;

        // Only the part on the screen is read; the rest stays black.
        Rect part = intersectRects(area, Rect{0, 0, int(rootWidth), int(rootHeight)});
        // An area entirely off the screen skips the read and succeeds with a black image.
        if (!part.isEmpty()) {
            // An area starting at x -50 has a part starting at 0, so the part lands 50 pixels into
            // the image.
            bool done = useShm_ && captureShm(*c, part, out, part.left - area.left, part.top - area.top);
            if (!done && !capturePlain(*c, part, out, part.left - area.left, part.top - area.top)) return false;
        }
        image = std::move(out);
        return true;
    }

private:
    X11Connection* connection() {
        std::call_once(openOnce_, [this] {
            connection_ = X11Connection::open();
            if (connection_) useShm_ = allowShm_ && XShmQueryExtension(connection_->display());
        });
        return connection_.get();
    }

    bool ensureSegment(X11Connection& c, size_t bytes) {
        // The segment only grows: one made for 1920x1080 at 4 bytes a pixel (8294400 bytes) also
        // serves an 800x600 capture (1920000).
        if (segmentBytes_ >= bytes) return true;
        releaseSegment();
        XShmSegmentInfo info{};
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) return false;
        info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        if (info.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(info.shmid, IPC_RMID, nullptr);
            return false;
        }
        info.readOnly = False;
        X11ErrorTrap trap(c);
        // The request has no reply; a server that cannot reach the segment answers with an X
        // error, which the trap is there to notice. XShmQueryExtension() alone does not tell, as a
        // remote server may have the extension too.
        XShmAttach(c.display(), &info);
        bool attached = !trap.failed();
        // Marked for removal now: it goes when both sides have detached, even after a crash.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(info.shmaddr);
            useShm_ = false;  // a remote display: plain requests from now on
            return false;
        }
        segment_ = info;
        segmentBytes_ = bytes;
        return true;
    }

    void releaseSegment() {
        if (!segmentBytes_) return;
        // The server detaches first, and the sync waits until it has done so, before our own
        // mapping goes. segment_ is stale afterwards, which the zero size marks.
        XShmDetach(connection_->display(), &segment_);
        XSync(connection_->display(), False);
        shmdt(segment_.shmaddr);
        segmentBytes_ = 0;
    }

    bool captureShm(X11Connection& c, const Rect& part, BgraImage& out, int dx, int dy) {
        Display* d = c.display();
        int screen = DefaultScreen(d);
        // Created without data, because its bytes_per_line, row padding included, tells how large
        // the segment must be.
        XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap,
                                        nullptr, &segment_, unsigned(part.width()), unsigned(part.height()));
        if (!image) return false;
        bool ok = false;
        if (ensureSegment(c, size_t(image->bytes_per_line) * image->height)) {
            image->data = segment_.shmaddr;
            image->obdata = reinterpret_cast<char*>(&segment_);
            X11ErrorTrap trap(c);
            ok = XShmGetImage(d, c.root(), image, part.left, part.top, AllPlanes) && !trap.failed();
            if (ok) copyImage(image, out, dx, dy);
        }
        image->data = nullptr;  // the segment is ours, not the image's
        XDestroyImage(image);
        return ok;
    }

    bool capturePlain(X11Connection& c, const Rect& part, BgraImage& out, int dx, int dy) {
        X11ErrorTrap trap(c);
        XImage* image = XGetImage(c.display(), c.root(), part.left, part.top, unsigned(part.width()),
                                  unsigned(part.height()), AllPlanes, ZPixmap);
        bool failed = trap.failed();
        if (!image) return false;
        // An image that came with an error is freed but not copied.
        if (!failed) copyImage(image, out, dx, dy);
        XDestroyImage(image);
        return !failed;
    }

    std::once_flag openOnce_;
    std::unique_ptr<X11Connection> connection_;
    const bool allowShm_;
    // Cleared for good when the server refuses the attach; a failed shmget() or shmat() leaves it
    // set, so the next capture tries again.
    bool useShm_ = false;
    XShmSegmentInfo segment_{};
    size_t segmentBytes_ = 0;
};

}  // namespace

std::shared_ptr<ScreenCapture> makeX11ScreenCapture(bool useSharedMemory) {
    return std::make_shared<X11ScreenCapture>(useSharedMemory);
}

}  // namespace platform
