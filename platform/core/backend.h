// How the platform services are shaped and how a back end is chosen.
//
// Every platform service follows one pattern:
//  - an abstract interface class in platform/<service>.h, free of Windows names and X11 types;
//  - a global accessor platform::<service>() that returns the installed back end, and
//    platform::set<Service>(std::shared_ptr<...>) that installs one (at start-up, or in a test).
//    When nothing was installed, the accessor installs and returns the fake back end (or, for a
//    service whose only implementation is our own code, that implementation);
//  - a fake in platform/fake/: deterministic, scriptable, recording its calls, thread-safe;
//  - a real back end: in platform/ when it is our own code (std::thread, /proc, posix_spawn), in
//    platform/real/ when it needs X11, AT-SPI or V4L2 (only platform/real/ includes such headers).
//
// installRealBackends() installs every real back end once, at program start; each service adds
// one line to platform/real/install_real_backends.cpp. Tests install fakes with the set functions.
//
// The thread message queues (messages.h) and the locks (sync.h) are plain functions and classes:
// they have one implementation, our own, and carry no per-process back end.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// Installs every real back end. Safe to call more than once: only the first call acts.
void installRealBackends();

// The storage behind one service's accessor and set function.
//   static BackendSlot<Desktop, FakeDesktop>& desktopSlot() {
//       static auto* slot = new BackendSlot<Desktop, FakeDesktop>;  // never destroyed: threads may
//       return *slot;                                               // still call it at process exit
//   }
//   std::shared_ptr<Desktop> desktop() { return desktopSlot().get(); }
//   void setDesktop(std::shared_ptr<Desktop> d) { desktopSlot().set(std::move(d)); }
// A caller keeps the back end alive while it uses it, so a test may swap back ends at any time.
template <class Service, class Default>
class BackendSlot {
public:
    std::shared_ptr<Service> get() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!backend_) backend_ = std::make_shared<Default>();
        return backend_;
    }
    // An empty pointer puts the default back in place on the next get().
    void set(std::shared_ptr<Service> backend) {
        std::shared_ptr<Service> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old = std::exchange(backend_, std::move(backend));
        }
        // `old` is released outside the lock: its destructor may take time (threads ending).
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Service> backend_;
};

}  // namespace platform
