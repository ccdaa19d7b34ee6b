/*
 * Acts as an ordinary X client beside the magnifier: it puts up windows with known pixels, reads
 * back what the root window shows, and fakes pointer input through XTest. All calls go through the
 * one connection held in State, so ok() must be true before the others are used. Calls that change
 * the screen or send input end with XSync, so the server has handled them before the test goes on.
 */
#include "x11_test_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace magnifiertest {

struct TestScreen::State {
    Display* dpy = nullptr;
    Window root = None;
};

TestScreen::TestScreen() : s_(new State) {
    s_->dpy = XOpenDisplay(nullptr);
    if (s_->dpy) s_->root = DefaultRootWindow(s_->dpy);
}

// Closing the connection also removes windows this client has not destroyed, under X's default
// close-down mode.
TestScreen::~TestScreen() {
    if (s_->dpy) XCloseDisplay(s_->dpy);
}

bool TestScreen::ok() const { return s_->dpy != nullptr; }
int TestScreen::width() const { return DisplayWidth(s_->dpy, DefaultScreen(s_->dpy)); }
int TestScreen::height() const { return DisplayHeight(s_->dpy, DefaultScreen(s_->dpy)); }

WindowId TestScreen::createPatternWindow(int x, int y, int w, int h,
                                         const std::function<std::uint32_t(int, int)>& colourAt,
                                         bool clicks) {
    Display* dpy = s_->dpy;
    XSetWindowAttributes attrs{};
    // Keeps a window manager from moving or framing the window, so its contents start exactly at
    // (x, y).
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    // Without clicks the window selects no events, and waitForButtonPress cannot succeed for it.
    attrs.event_mask = clicks ? ButtonPressMask : NoEventMask;
    const Window window =
        XCreateWindow(dpy, s_->root, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapRaised(dpy, window);
    // The window must be mapped before paint draws, since drawing into an unmapped window is lost.
    // False keeps queued events, such as a button press not yet collected.
    XSync(dpy, False);
    paint(window, colourAt);
    return window;
}

void TestScreen::paint(WindowId id, const std::function<std::uint32_t(int, int)>& colourAt) {
    Display* dpy = s_->dpy;
    const Window window = Window(id);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    const int w = a.width, h = a.height;
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                                 unsigned(DefaultDepth(dpy, DefaultScreen(dpy))), ZPixmap, 0,
                                 nullptr, unsigned(w), unsigned(h), 32, 0);
    // Allocated only now because Xlib works out bytes_per_line in XCreateImage. It must come from
    // malloc, as XDestroyImage frees it together with the image.
    image->data = static_cast<char*>(malloc(std::size_t(image->bytes_per_line) * unsigned(h)));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) XPutPixel(image, col, row, colourAt(col, row));
    GC gc = XCreateGC(dpy, window, 0, nullptr);
    XPutImage(dpy, window, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(dpy, gc);
    XDestroyImage(image);
    XSync(dpy, False);
}

void TestScreen::move(WindowId window, int x, int y) {
    XMoveWindow(s_->dpy, Window(window), x, y);
    XSync(s_->dpy, False);
}

WindowId TestScreen::createSolidWindow(int x, int y, int w, int h, std::uint32_t rgb) {
    return createPatternWindow(x, y, w, h, [rgb](int, int) { return rgb; });
}

void TestScreen::destroyWindow(WindowId window) {
    XDestroyWindow(s_->dpy, Window(window));
    XSync(s_->dpy, False);
}

// Reading the root includes the windows visible above it. Pixels come row by row, so (col, row) is
// at row * w + col, and an empty result means the read failed. The area must lie on the screen.
std::vector<std::uint32_t> TestScreen::read(int x, int y, int w, int h) {
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(s_->dpy, s_->root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(std::size_t(w) * unsigned(h));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) out.push_back(std::uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

void TestScreen::movePointer(int x, int y) {
    XTestFakeMotionEvent(s_->dpy, DefaultScreen(s_->dpy), x, y, CurrentTime);
    XSync(s_->dpy, False);
}

// Clicks wherever the pointer is, so movePointer comes first. The release ends the grab that the
// press starts. CurrentTime is 0, which XTest takes as no delay.
void TestScreen::click() {
    XTestFakeButtonEvent(s_->dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(s_->dpy, 1, False, CurrentTime);
    XSync(s_->dpy, False);
}

// Polls until the deadline, and a timeout of zero returns false without looking. The position is
// relative to the window: a click at 400 on a window placed at 100 gives 300. On failure x and y
// stay unchanged.
bool TestScreen::waitForButtonPress(WindowId window, int& x, int& y, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        XEvent ev;
        // Takes only a matching press off the queue and returns at once if there is none, so the
        // deadline holds.
        if (XCheckTypedWindowEvent(s_->dpy, Window(window), ButtonPress, &ev)) {
            x = ev.xbutton.x;
            y = ev.xbutton.y;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace magnifiertest
