// A display connection of our own for the X11 back ends: opened once, guarded by a mutex (several
// threads call the services), with errors on it counted rather than ending the process (a foreign
// window can go away between two requests).
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class X11Connection {
public:
    // Opens the display named by DISPLAY; null when there is none.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    ::Window root() const { return root_; }
    std::mutex& mutex() { return mutex_; }

    // The atom of a name, made when missing; cached. Call with the mutex held.
    Atom atom(const char* name);

    // Errors seen on this connection so far.
    unsigned long errorCount() const;

    // Hands every event that has arrived to `onEvent`, without waiting for more. Call with the
    // mutex held.
    void takeEvents(const std::function<void(XEvent&)>& onEvent);

private:
    explicit X11Connection(Display* display);

    Display* display_;
    ::Window root_;
    std::atomic<unsigned long>* errors_;  // owned; counted by the error handler
    std::mutex mutex_;
    std::map<std::string, Atom> atoms_;
};

// Notes the errors of the requests made while it lives. failed() waits for the server to answer
// everything sent so far (a round trip to the server, never to another client).
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(X11Connection& connection)
        : connection_(connection), before_(connection.errorCount()) {}
    bool failed() {
        XSync(connection_.display(), False);
        return connection_.errorCount() != before_;
    }

private:
    X11Connection& connection_;
    unsigned long before_;
};

// Reads a property of 32-bit items (CARDINAL, WINDOW, ATOM, ...) as longs, as Xlib hands them.
// Empty when the property is missing, of another format, or the window is gone.
std::vector<unsigned long> readLongProperty(X11Connection& connection, ::Window window, Atom property,
                                            Atom type = AnyPropertyType);

// The child of the root that holds `window`: a window manager's frame around it, or the window
// itself. None when `window` is the root or no window (anymore).
::Window topLevelWindowOf(X11Connection& connection, ::Window window);

// The program's window inside a top-level window: the one marked with WM_STATE, looked for breadth
// first; the top-level window itself when none is marked (no window manager).
::Window clientWindowOf(X11Connection& connection, ::Window top);

// Reads a property of 8-bit items as bytes (strings). Empty when missing.
std::string readByteProperty(X11Connection& connection, ::Window window, Atom property,
                             Atom* typeOut = nullptr);

}  // namespace platform
