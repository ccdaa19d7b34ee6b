// WinEvents from X11 top-level window notifications (made, shown, activated) and AT-SPI2 text events.
#include "platform/real/atspi/atspi_win_events.h"

#include <X11/Xlib.h>
#include <atspi/atspi-constants.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/core/messages.h"
#include "platform/real/atspi/atspi_object.h"
#include "platform/real/atspi/atspi_x11_frames.h"
#include "platform/real/x11/x11_connection.h"

namespace platform {

namespace {

using atspi::Bus;

constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kCaretEvent = "object:text-caret-moved";
constexpr const char* kSelectionEvent = "object:text-selection-changed";

std::uint32_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The bus connection the text events come over; elements are never made from it.
struct TextEventBackend : atspi::Backend {
    ElementPtr element(const atspi::ObjectRef&) override { return nullptr; }
    atspi::ObjectRef refOf(const ElementPtr&) const override { return {}; }
};

class AtspiWinEvents : public WinEventSource {
public:
    ~AtspiWinEvents() override { stop(); }

    WinEventHook setHook(std::uint32_t eventMin, std::uint32_t eventMax, WinEventCallback callback,
                         std::uint32_t) override {
        if (!callback || eventMin > eventMax) return 0;
        auto hook = std::make_shared<Hook>();
        hook->thread = currentThreadId();
        hook->eventMin = eventMin;
        hook->eventMax = eventMax;
        hook->callback = std::move(callback);
        WinEventHook id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            id = nextHook_++;
            hook->id = id;
            hooks_[id] = hook;
        }
        start();
        return id;
    }

    bool unhook(WinEventHook id) override {
        std::shared_ptr<Hook> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = hooks_.find(id);
            if (it == hooks_.end()) return false;
            hook = it->second;
            hooks_.erase(it);
        }
        // Held while a callback of the hook runs: none runs or starts once this returns.
        std::lock_guard<std::recursive_mutex> running(hook->running);
        hook->alive = false;
        return true;
    }

private:
    struct Hook {
        WinEventHook id = 0;
        ThreadId thread = 0;
        std::uint32_t eventMin = 0, eventMax = 0;
        WinEventCallback callback;
        std::recursive_mutex running;
        bool alive = true;
    };

    // Queues the event on the thread of every hook whose range holds it.
    void raise(std::uint32_t event, NativeWindowHandle window, std::int32_t objectId) {
        std::vector<std::shared_ptr<Hook>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [id, hook] : hooks_)
                if (event >= hook->eventMin && event <= hook->eventMax) targets.push_back(hook);
        }
        const std::uint32_t time = nowMs();
        for (auto& hook : targets) {
            runOnThread(hook->thread, [hook, event, window, objectId, time] {
                std::lock_guard<std::recursive_mutex> running(hook->running);
                if (hook->alive) hook->callback(hook->id, event, window, objectId, kChildIdSelf, 0, time);
            });
        }
    }

    void start() {
        std::call_once(started_, [this] {
            if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
            x11Thread_ = std::thread([this] { watchWindows(); });
            text_.bus = Bus::connectFor(200, textRules(""), [this](const Bus::Event& event) {
                if (textReady_) onTextEvent(event);
            });
            textReady_ = true;
            if (text_.bus)
                for (const char* name : {kFocusEvent, kCaretEvent, kSelectionEvent}) text_.bus->registerEvent(name);
        });
    }

    void stop() {
        stopping_ = true;
        if (text_.bus) text_.bus->stopEvents();
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
        if (x11Thread_.joinable()) x11Thread_.join();
        for (int& fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    // Top-level windows made or mapped: object create and show, named by their client window; the
    // active window changed (the window manager's _NET_ACTIVE_WINDOW): system foreground, named by
    // the new one. A window whose program does not answer becomes the foreground all the same.
    void watchWindows() {
        auto connection = X11Connection::open();
        if (!connection) return;
        X11Connection& c = *connection;
        ::Atom activeAtom = None;
        {
            std::lock_guard<std::mutex> lock(c.mutex());
            activeAtom = c.atom("_NET_ACTIVE_WINDOW");
            XSelectInput(c.display(), c.root(), SubstructureNotifyMask | PropertyChangeMask);
            XFlush(c.display());
        }
        NativeWindowHandle foreground = atspi::activeClientWindow();
        pollfd fds[2] = {{ConnectionNumber(c.display()), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stopping_) {
            std::vector<std::pair<std::uint32_t, ::Window>> events;
            bool activeChanged = false;
            {
                std::lock_guard<std::mutex> lock(c.mutex());
                c.takeEvents([&](XEvent& e) {
                    // Window managers make their frames override-redirect: every top-level counts.
                    if (e.type == CreateNotify && e.xcreatewindow.parent == c.root())
                        events.emplace_back(winevent::ObjectCreate, e.xcreatewindow.window);
                    else if (e.type == MapNotify && e.xmap.event == c.root())
                        events.emplace_back(winevent::ObjectShow, e.xmap.window);
                    else if (e.type == PropertyNotify && e.xproperty.window == c.root() &&
                             e.xproperty.atom == activeAtom)
                        activeChanged = true;
                });
                for (auto& [event, window] : events) window = clientWindowOf(c, window);
            }
            for (auto& [event, window] : events) raise(event, NativeWindowHandle(window), kObjectIdWindow);
            if (activeChanged) {
                const NativeWindowHandle active = atspi::activeClientWindow();
                if (active && active != foreground) raise(winevent::SystemForeground, active, kObjectIdWindow);
                foreground = active;
            }
            if (::poll(fds, wake_[0] >= 0 ? 2 : 1, 1000) < 0) break;
        }
    }

    // The bus sends caret and selection events of the application that has the focus only (of every
    // one until a focus gain was seen): those of the others cost nothing, however many they send
    // (a terminal printing without a pause moves its caret with every line).
    static std::set<std::string> textRules(const std::string& focusedApplication) {
        return {Bus::objectEventRule(kFocusEvent, ""), Bus::objectEventRule(kCaretEvent, focusedApplication),
                Bus::objectEventRule(kSelectionEvent, focusedApplication)};
    }

    // A focus gain in another application: its caret and selection events are the ones asked for.
    void onFocusEvent(const Bus::Event& event) {
        const gchar* detail = nullptr;
        gint32 gained = 0;
        g_variant_get_child(event.args, 0, "&s", &detail);
        g_variant_get_child(event.args, 1, "i", &gained);
        if (!gained || !detail || std::strcmp(detail, "focused") != 0 || event.source.bus == focusedApplication_)
            return;
        focusedApplication_ = event.source.bus;
        text_.bus->setObjectEventRules(textRules(focusedApplication_));
    }

    // The caret of the focused text moved, or its selection changed: named by the active window.
    // Runs on the bus's event thread, as onFocusEvent does.
    void onTextEvent(const Bus::Event& event) {
        const std::string_view member = event.member;
        if (member == "StateChanged") {
            onFocusEvent(event);
            return;
        }
        const bool caret = member == "TextCaretMoved";
        if (!caret && member != "TextSelectionChanged") return;
        // Sent before the bus had the rules of the last focus gain.
        if (!focusedApplication_.empty() && event.source.bus != focusedApplication_) return;
        auto states = atspi::readStates(text_, event.source);
        if (states.failed() || !states.value().has(ATSPI_STATE_FOCUSED)) return;
        const NativeWindowHandle window = atspi::activeClientWindow();
        if (caret)
            raise(winevent::ObjectLocationChange, window, kObjectIdCaret);
        else
            raise(winevent::ObjectTextSelectionChanged, window, kObjectIdClient);
    }

    std::mutex mutex_;
    std::map<WinEventHook, std::shared_ptr<Hook>> hooks_;
    WinEventHook nextHook_ = 1;
    std::once_flag started_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> textReady_{false};  // set once text_.bus holds the connection
    int wake_[2] = {-1, -1};
    std::thread x11Thread_;
    TextEventBackend text_;
    std::string focusedApplication_;  // the bus name of the last focus gain; the bus's event thread only
};

}  // namespace

std::shared_ptr<WinEventSource> makeAtspiWinEvents() { return std::make_shared<AtspiWinEvents>(); }

}  // namespace platform
