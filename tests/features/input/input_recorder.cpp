// A small X client for the tests: a window that takes the input focus once it is mapped and writes
// one line to standard output for each key and button event it receives and each change of the
// Caps Lock lock (XKB), so that a test can tell exactly what another program let through.
//
//   ready lock=0|1                      mapped and focused; the lock as it is
//   key press|release <keysym> <text>   <text> is what the key types ("-" for nothing)
//   button press|release <n>
//   lock 0|1                            the Caps Lock lock changed
//   focus in|out                        the window got or lost the input focus (after "ready")
//   close                               the window manager asked the window to close (it then ends)
//
// Usage: input_recorder <window title> [<x> <y> <width> <height>]
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The focus can be refused while the window manager is still framing the window: errors are
// ignored and the focus is asked for again when the window is first drawn.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv) {
    const char* title = argc > 1 ? argv[1] : "input-recorder";
    int x = 100, y = 100;
    unsigned width = 300, height = 200;
    if (argc > 5) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = unsigned(std::atoi(argv[4]));
        height = unsigned(std::atoi(argv[5]));
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int xkbEvent = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display* d = XkbOpenDisplay(nullptr, &xkbEvent, &xkbError, &major, &minor, &reason);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);

    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, 0xFFFFFF);
    XStoreName(d, w, title);
    XClassHint hint{const_cast<char*>(title), const_cast<char*>("InputRecorder")};
    XSetClassHint(d, w, &hint);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = int(width);
    size.height = int(height);
    XSetWMNormalHints(d, w, &size);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(d, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                     ExposureMask | FocusChangeMask);
    XMapWindow(d, w);

    auto lockOn = [&] {
        XkbStateRec state;
        XkbGetState(d, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    };
    bool lock = lockOn();
    bool ready = false;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
            case MapNotify:
            case Expose:
                if (!ready) XSetInputFocus(d, w, RevertToParent, CurrentTime);
                break;
            case FocusIn:
            case FocusOut:
                if (e.xfocus.detail == NotifyPointer) break;
                if (!ready && e.type == FocusIn) std::printf("ready lock=%d\n", lock ? 1 : 0);
                else if (ready) std::printf("focus %s\n", e.type == FocusIn ? "in" : "out");
                ready = ready || e.type == FocusIn;
                break;
            case KeyPress:
            case KeyRelease: {
                char text[16] = {};
                KeySym keysym = NoSymbol;
                const int n = XLookupString(&e.xkey, text, sizeof text - 1, &keysym, nullptr);
                const char* name = XKeysymToString(keysym);
                std::printf("key %s %s %s\n", e.type == KeyPress ? "press" : "release", name ? name : "?",
                            n > 0 && text[0] > ' ' ? text : "-");
                break;
            }
            case ButtonPress:
            case ButtonRelease:
                std::printf("button %s %u\n", e.type == ButtonPress ? "press" : "release", e.xbutton.button);
                break;
            case ClientMessage:
                if (Atom(e.xclient.data.l[0]) == deleteWindow) {
                    std::printf("close\n");
                    XCloseDisplay(d);
                    return 0;
                }
                break;
            default:
                if (e.type == xkbEvent) {
                    const bool now = lockOn();
                    if (now != lock) std::printf("lock %d\n", now ? 1 : 0);
                    lock = now;
                }
                break;
        }
    }
}
