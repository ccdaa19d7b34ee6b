// The private accessibility bus connection: address lookup, bounded calls, the event thread.
#include "platform/real/atspi/atspi_bus.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/automation/call_deadline.h"
#include "platform/real/atspi/atspi_read_memo.h"
#include "platform/real/atspi/session_bus_address.h"

namespace platform::atspi {

namespace {

// Keeps a connection to the accessibility bus on an event thread of its own: it looks up the
// address, connects, subscribes, passes events to the sink and, after a loss, tries again. Other
// threads send blocking calls over the same connection, each holding a counted reference while it
// waits; the calling thread's deadline, its patience and what is known of the application set how
// long that may be. Wanted events and match rules are kept apart from the connection, so that each
// new one is told them afresh. connectionMutex_ guards the connection with those two sets,
// startMutex_ the stop flag, unansweringMutex_ the applications that let a long wait run out.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr int kAddressTimeoutMs = 3000;  // the bus launcher may have to start first
constexpr int kRegistryTimeoutMs = 3000;  // the registry daemon may have to start first
constexpr int kFirstRetryMs = 100;
constexpr int kLongestRetryMs = 1000;

// The caller owns the reference returned, null on failure with `error` set. As a message bus
// client the connection says Hello on opening and gets a unique name, without which the daemon
// would route nothing to it. Cancelling `cancel` from another thread ends a connect that blocks.
GDBusConnection* openBus(const std::string& address, GCancellable* cancel, GError** error) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, error);
}

// A request to the registry sent without waiting for its answer.
void sendRegistration(GDBusConnection* connection, const char* method, const std::string& eventName) {
    // The two requests differ in signature: RegisterEvent takes the event name, a string list and
    // one more string, the other request just the name. The variant is floating and the call below
    // consumes it, so nothing is freed here.
    GVariant* params = std::string(method) == "RegisterEvent"
                           ? g_variant_new("(s@ass)", eventName.c_str(), g_variant_new_strv(nullptr, 0), "")
                           : g_variant_new("(s)", eventName.c_str());
    // With no callback GLib marks the message as expecting no reply, so a refusal or a missing
    // registry goes unnoticed here.
    g_dbus_connection_call(connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                           "org.a11y.atspi.Registry", method, params, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kRegistryTimeoutMs, nullptr, nullptr, nullptr);
}

// The accessibility bus address: AT_SPI_BUS_ADDRESS, else what the session's bus launcher says.
std::string accessibilityBusAddress(const Bus::Where& where, std::string& why, GCancellable* cancel) {
    // An address given outright needs no session bus at all, so this test comes before the one for
    // an empty session address.
    if (!where.atspiAddress.empty()) return where.atspiAddress;
    const std::string& session = where.sessionAddress;
    if (session.empty()) {
        why = "no session bus";
        return {};
    }
    GError* error = nullptr;
    // This connection serves the one question to the launcher and is closed again below, whether
    // the question was answered or not.
    GDBusConnection* connection = openBus(session, cancel, &error);
    if (!connection) {
        why = error ? error->message : "session bus unreachable";
        g_clear_error(&error);
        return {};
    }
    std::string address;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kAddressTimeoutMs, cancel, &error);
    if (reply) {
        const gchar* value = nullptr;
        // "&s" lends a pointer into the reply, so the text is copied into `address` before the
        // reply is released.
        g_variant_get(reply, "(&s)", &value);
        address = value ? value : "";
        g_variant_unref(reply);
    } else {
        // `address` stays empty here, which tryConnect takes as a failed attempt; `why` then ends
        // up in its message.
        why = error ? error->message : "no accessibility bus";
        g_clear_error(&error);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return address;
}

// Sorts GLib and D-Bus errors into the few kinds callers tell apart. The line between Timeout and
// the rest matters most: call and callAll take Timeout as silence and charge it to the deadline,
// while any other failure counts as an answer from a running application. A new error code that
// means silence therefore belongs in one of the Timeout groups.
CallError errorOf(const GError* error) {
    if (!error) return CallError::Failed;
    // A call cut short by its deadline counts as one that ran out of time.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return CallError::Timeout;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
        return CallError::Timeout;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
        return CallError::ElementNotAvailable;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY))
        return CallError::NotSupported;
    return CallError::Failed;
}

}  // namespace

// Toolkits send the event body in two forms: GTK's bridge as (siiva{sv}), the last member a map of
// properties, Qt 5 and 6 as (siiv(so)), the last member the application's root object. The reader
// uses the first four members only.
bool isEventBody(GVariant* params) {
    // A null body or any other signature is refused, because readers fetch members by index with
    // fixed formats and would fail on a body of another shape.
    return params && (g_variant_is_of_type(params, G_VARIANT_TYPE("(siiva{sv})")) ||
                      g_variant_is_of_type(params, G_VARIANT_TYPE("(siiv(so))")) ||
                      g_variant_is_of_type(params, G_VARIANT_TYPE("(siiv)")));
}

namespace {

// A window activation or a focus gain: the application handled the window system's input, so it runs
// (a stopped or hung one tells neither).
bool tellsInputHandled(const gchar* interfaceName, const gchar* member, GVariant* params) {
    // `params` must have passed isEventBody already, since members 0 and 1 are read here
    // unchecked. StateChanged with "focused" and 1 is a gain and gives true; the same with 0 is a
    // loss and gives false.
    if (!interfaceName || !member) return false;
    if (std::strcmp(interfaceName, "org.a11y.atspi.Event.Window") == 0) return std::strcmp(member, "Activate") == 0;
    if (std::strcmp(interfaceName, "org.a11y.atspi.Event.Object") != 0 || std::strcmp(member, "StateChanged") != 0)
        return false;
    const gchar* detail = nullptr;
    gint32 gained = 0;
    g_variant_get_child(params, 0, "&s", &detail);
    g_variant_get_child(params, 1, "i", &gained);
    return gained && detail && std::strcmp(detail, "focused") == 0;
}

}  // namespace

ObjectRef desktopRef() { return {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}; }

// Anything but an (so) pair gives an empty reference, and so does the null path, by which AT-SPI
// says "no object". The strings are borrowed from the variant and copied into the result, so the
// caller keeps ownership of `so`.
ObjectRef refFromVariant(GVariant* so) {
    if (!so || !g_variant_is_of_type(so, G_VARIANT_TYPE("(so)"))) return {};
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(so, "(&s&o)", &bus, &path);
    ObjectRef ref{bus ? bus : "", path ? path : ""};
    if (ref.path == kNullPath) return {};
    return ref;
}

// Read once per Bus and kept in where_: each retry goes to the same addresses, though without a
// direct address the launcher is asked again each time and may name a new bus.
Bus::Where Bus::whereToConnect() {
    const char* atspi = std::getenv("AT_SPI_BUS_ADDRESS");
    return {atspi ? atspi : "", sessionBusAddress()};
}

std::unique_ptr<Bus> Bus::connect(int timeoutMs, EventSink sink, ConnectionSink connectionSink) {
    return connect(timeoutMs, std::move(sink), std::move(connectionSink), whereToConnect());
}

// Starts with the broadest rule, since objectEventRule with empty names yields one that matches
// every object event; setObjectEventRules can narrow it later.
std::unique_ptr<Bus> Bus::connect(int timeoutMs, EventSink sink, ConnectionSink connectionSink, const Where& where) {
    return std::unique_ptr<Bus>(new Bus(timeoutMs, std::move(sink), std::move(connectionSink), where, true,
                                        {objectEventRule("", "")}));
}

// A Bus for object events alone: no window or focus subscriptions, no word of connects or losses,
// and just the rules given here from the first connection on.
std::unique_ptr<Bus> Bus::connectFor(int timeoutMs, std::set<std::string> objectRules, EventSink sink) {
    return std::unique_ptr<Bus>(
        new Bus(timeoutMs, std::move(sink), {}, whereToConnect(), false, std::move(objectRules)));
}

Bus::Bus(int timeoutMs, EventSink sink, ConnectionSink connectionSink, Where where, bool windowEvents,
         std::set<std::string> objectRules)
    : timeoutMs_(timeoutMs),
      where_(std::move(where)),
      sink_(std::move(sink)),
      connectionSink_(std::move(connectionSink)),
      windowEvents_(windowEvents),
      objectRules_(std::move(objectRules)) {
    // A context of its own keeps these signals and timers away from whatever main loop the program
    // runs elsewhere.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Shared by all connection attempts, so that stopEvents can cut short one that blocks and keep
    // later ones from starting.
    attempts_ = g_cancellable_new();
    std::unique_lock<std::mutex> lock(startMutex_);
    std::condition_variable started;
    bool ready = false;
    thread_ = std::thread([&] {
        // Connections made here signal (closed, events) in this thread's context.
        g_main_context_push_thread_default(context_);
        // The loop does not run yet, so a retry scheduled by this attempt waits until it does. On
        // success the connection sink is called from in here, before connect has returned the Bus
        // to its caller.
        tryConnect();
        {
            std::lock_guard<std::mutex> guard(startMutex_);
            ready = true;
        }
        started.notify_all();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    // The first attempt is made before the caller goes on: a bus that is there is read at once.
    started.wait(lock, [&] { return ready; });
}

bool Bus::connected() const {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    return connection_ != nullptr;
}

// Goes up by one with each connection adopted, so two differing readings tell that the bus was
// reconnected in between.
std::uint64_t Bus::generation() const {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    return generation_;
}

// The reference is taken under the lock, so a connection that closes meanwhile stays a valid
// object until the caller is done. The caller must unref it; null means there is no connection
// now.
GDBusConnection* Bus::acquire() const {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    return connection_ ? G_DBUS_CONNECTION(g_object_ref(connection_)) : nullptr;
}

// One attempt, made on the event thread: it ends by adopting a connection, by scheduling the next
// attempt, or by doing neither once the attempts are cancelled.
void Bus::tryConnect() {
    if (g_cancellable_is_cancelled(attempts_)) return;
    std::string why;
    const std::string address = accessibilityBusAddress(where_, why, attempts_);
    GDBusConnection* connection = nullptr;
    if (!address.empty()) {
        GError* error = nullptr;
        connection = openBus(address, attempts_, &error);
        if (!connection) why = error ? error->message : "accessibility bus unreachable";
        g_clear_error(&error);
    }
    if (connection) {
        adopt(connection);
        return;
    }
    // Asked again because the attempt may have failed through the cancellation itself; that is
    // neither worth a message nor a reason to retry.
    if (g_cancellable_is_cancelled(attempts_)) return;
    // One message per outage: the flag is cleared here and in onClosed, and adopt sets it again,
    // so the retries in between stay silent.
    if (sayLost_) {
        std::fprintf(stderr, "Ondix: no accessibility bus (%s): the desktop reads as empty until one starts\n",
                     why.c_str());
        sayLost_ = false;
    }
    scheduleAttempt();
}

// Runs on the event thread and arms a one-shot timer that leads back to tryConnect. From zero the
// pauses are 100, 200, 400, 800 and then 1000 ms, as 1600 is cut to the longest; adopt sets the
// pause back to zero.
void Bus::scheduleAttempt() {
    // Growing pauses: a bus that is starting is found soon, one that stays away costs little.
    pauseMs_ = pauseMs_ == 0 ? kFirstRetryMs : std::min(pauseMs_ * 2, kLongestRetryMs);
    GSource* timeout = g_timeout_source_new(guint(pauseMs_));
    g_source_set_callback(
        timeout,
        [](gpointer self) -> gboolean {
            static_cast<Bus*>(self)->tryConnect();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // Attaching gives the context its own reference, so the one held here is released at once.
    g_source_attach(timeout, context_);
    g_source_unref(timeout);
}

// Takes over the caller's reference and runs on the event thread. The handlers are in place before
// the match rules and registrations go out, so the first event these bring finds a subscriber.
void Bus::adopt(GDBusConnection* connection) {
    // With exit-on-close set GLib would end the process as the bus goes away; here onClosed deals
    // with the loss.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // What no match rule names is never sent here. The object events' rules are objectRules_, added
    // below; the window events' is the subscription's own.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection, nullptr, "org.a11y.atspi.Event.Object", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, &Bus::onSignal, this, nullptr));
    if (windowEvents_) {
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(connection, nullptr, "org.a11y.atspi.Event.Window",
                                                                    nullptr, nullptr, nullptr,
                                                                    G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onSignal, this,
                                                                    nullptr));
        // The legacy focus event: some programs tell a gain by it alone.
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(connection, nullptr, "org.a11y.atspi.Event.Focus",
                                                                    "Focus", nullptr, nullptr,
                                                                    G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onSignal, this,
                                                                    nullptr));
    }
    closedHandler_ = g_signal_connect(connection, "closed",
                                      G_CALLBACK(+[](GDBusConnection* c, gboolean, GError*, gpointer self) {
                                          static_cast<Bus*>(self)->onClosed(c);
                                      }),
                                      this);
    std::vector<std::string> events;
    bool again = false;
    {
        // Publishing the connection and sending its rules are one step under the lock.
        // setObjectEventRules thus finds either no connection, and just stores its set, or one
        // that was sent all of objectRules_, from which it can work out the difference.
        std::lock_guard<std::mutex> lock(connectionMutex_);
        connection_ = connection;
        // Read before the count goes up: the first connection gives false, a later one true.
        again = generation_ > 0;
        ++generation_;
        // Copied so that the registrations can be sent after the lock is released. A name added
        // later finds connection_ set and is sent by registerEvent itself.
        events.assign(events_.begin(), events_.end());
        for (const std::string& rule : objectRules_) sendMatchRule(connection, "AddMatch", rule);
    }
    // The registry of a new bus knows nothing of what was asked of the last one.
    for (const std::string& name : events) sendRegistration(connection, "RegisterEvent", name);
    // A first connection that succeeds at once says nothing; the message answers an earlier one
    // about a loss or a missing bus.
    if (again || !sayLost_) std::fprintf(stderr, "Ondix: accessibility bus connected\n");
    pauseMs_ = 0;
    sayLost_ = true;
    // Called last and with no lock held, so the sink may ask connected() or generation() and sees
    // the new state.
    if (connectionSink_) connectionSink_(true);
}

// Runs on the event thread when the connection ends. Once connection_ is null new calls fail at
// once with ElementNotAvailable, while calls under way hold references of their own and end by
// themselves.
void Bus::onClosed(GDBusConnection* connection) {
    {
        std::lock_guard<std::mutex> lock(connectionMutex_);
        // Just the connection now held is taken down; the test and the clearing share one lock, so
        // its reference is dropped once.
        if (connection != connection_) return;
        connection_ = nullptr;
    }
    for (guint id : subscriptions_)
        if (id) g_dbus_connection_signal_unsubscribe(connection, id);
    subscriptions_.clear();
    if (closedHandler_) g_signal_handler_disconnect(connection, closedHandler_);
    closedHandler_ = 0;
    g_object_unref(connection);
    std::fprintf(stderr, "Ondix: the accessibility bus went away; trying to connect again\n");
    sayLost_ = false;
    if (connectionSink_) connectionSink_(false);
    // adopt left the pause at zero, so the first new attempt follows after 100 ms.
    if (!g_cancellable_is_cancelled(attempts_)) scheduleAttempt();
}

// Ends event delivery and waits for the event thread, so it must not be called from that thread,
// for instance out of a sink: the thread would join itself. A second call returns at once. The
// connection stays open for calls until the destructor closes it.
void Bus::stopEvents() {
    {
        std::lock_guard<std::mutex> guard(startMutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    // Without this the join below could wait for an address lookup of up to 3000 ms.
    g_cancellable_cancel(attempts_);
    // Quit from inside the loop, so that a loop not yet running cannot miss it; the subscriptions
    // end there too (they belong to the event thread).
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer self) -> gboolean {
            auto* bus = static_cast<Bus*>(self);
            GDBusConnection* connection = bus->acquire();
            // Null when the connection closed earlier; onClosed has then removed the subscriptions
            // and the handler already.
            if (connection) {
                for (guint id : bus->subscriptions_)
                    if (id) g_dbus_connection_signal_unsubscribe(connection, id);
                bus->subscriptions_.clear();
                if (bus->closedHandler_) g_signal_handler_disconnect(connection, bus->closedHandler_);
                bus->closedHandler_ = 0;
                g_object_unref(connection);
            }
            g_main_loop_quit(bus->loop_);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    if (thread_.joinable()) thread_.join();
}

// Runs `task` once on the event thread after the delay, so a long task holds up events. After
// stopEvents it is dropped without a word.
void Bus::runLater(int delayMs, std::function<void()> task) {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (stopped_) return;
    // The timer owns a heap copy of the task, and its destroy notice frees that copy whether the
    // task ran or the context was dropped first.
    GSource* timeout = g_timeout_source_new(guint(delayMs));
    g_source_set_callback(
        timeout,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(timeout, context_);
    g_source_unref(timeout);
}

// The event thread must have ended before its loop and context are released, so stopEvents comes
// first.
Bus::~Bus() {
    stopEvents();
    // Sources still attached (a retry, a withdrawal) are dropped with the context.
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_object_unref(attempts_);
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionMutex_);
        std::swap(connection, connection_);
    }
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
}

void Bus::onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                   const gchar* member, GVariant* params, gpointer self) {
    auto* bus = static_cast<Bus*>(self);
    if (!bus->sink_ || !sender || !path) return;
    if (!isEventBody(params)) return;
    // Noted before the sink runs, so that a patient call made in answer to this event may wait its
    // full time again.
    if (tellsInputHandled(interfaceName, member, params)) bus->noteRunning(sender);
    bus->sink_(Event{interfaceName, member, ObjectRef{sender, path}, params});
}

namespace {

// The time since `sent` spent waiting for an answer that did not come, charged to the deadline.
void chargeWait(std::chrono::steady_clock::time_point sent) {
    // Rounded up, so that even a wait of 0.3 ms costs the deadline 1 ms and repeated short waits
    // cannot pass as free.
    CallDeadline::chargeUnanswered(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent));
}

// A call sent at `sent` with a patient timeout (longer than the bus's own) waited all of it: not cut
// short by its deadline.
bool ranOutPatiently(std::chrono::steady_clock::time_point sent, int timeoutMs, int ownTimeoutMs) {
    // With an own timeout of 200 ms and a patient one of 1000 ms this holds from 995 ms on; a call
    // cancelled after 400 ms does not count, nor does one sent with 200 ms, however long it took.
    // The 5 ms allow for a timer that ends slightly early.
    return timeoutMs > ownTimeoutMs &&
           std::chrono::steady_clock::now() - sent >= std::chrono::milliseconds(timeoutMs) - std::chrono::milliseconds(5);
}

}  // namespace

namespace {
thread_local std::shared_ptr<Bus::Patience> patienceOnThisThread;  // see Bus::WaitingFor
}  // namespace

Bus::Patience::~Patience() {
    if (waiting_) g_object_unref(waiting_);
}

bool Bus::Patience::lasts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !givenWay_;
}

// Gives up waiting for good: givenWay_ is not reset, so later calls get the ordinary timeout. The
// cancellable is swapped out under the lock but cancelled after it, because cancelling runs its
// handlers at once on this thread.
void Bus::Patience::giveWay() {
    GCancellable* waiting = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        givenWay_ = true;
        std::swap(waiting, waiting_);
    }
    if (!waiting) return;
    g_cancellable_cancel(waiting);
    g_object_unref(waiting);
}

// Registers the cancellable of a call about to be sent; false means the patience is over already.
// Test and registration share the mutex with giveWay, so a call either is seen and cancelled there
// or learns of it here.
bool Bus::Patience::waitWith(GCancellable* cancellable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (givenWay_) return false;
    if (waiting_) g_object_unref(waiting_);
    waiting_ = G_CANCELLABLE(g_object_ref(cancellable));
    return true;
}

void Bus::Patience::waited() {
    GCancellable* waiting = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(waiting, waiting_);
    }
    if (waiting) g_object_unref(waiting);
}

// Guards nest: outer_ takes the patience in force and the destructor puts it back, so they must
// end on the thread that made them, in reverse order.
Bus::WaitingFor::WaitingFor(std::shared_ptr<Patience> patience) : outer_(std::move(patienceOnThisThread)) {
    patienceOnThisThread = std::move(patience);
}

Bus::WaitingFor::~WaitingFor() { patienceOnThisThread = std::move(outer_); }

// Ties one call to whatever may cut it short, the thread's deadline and the patience it waits
// with. With neither, get() returns null and the call ends by its plain timeout. It must live
// until the call has ended, since its destructor withdraws the cancellable from the patience.
struct Bus::CallCancel {
    std::shared_ptr<GCancellable> cancellable;
    std::optional<CallDeadline::Waiting> waiting;
    std::shared_ptr<Patience> patience;
    explicit CallCancel(std::shared_ptr<Patience> waitsWith) : patience(std::move(waitsWith)) {
        if (!CallDeadline::current() && !patience) return;
        cancellable.reset(g_cancellable_new(), g_object_unref);
        if (CallDeadline::current()) {
            // The callback holds a share of its own, so the cancellable lives as long as anything
            // can still cancel it.
            std::shared_ptr<GCancellable> held = cancellable;
            waiting.emplace([held] { g_cancellable_cancel(held.get()); });
        }
        // The patience may have given way since callTimeout looked; a call sent with a cancelled
        // cancellable ends at once and is reported as Timeout.
        if (patience && !patience->waitWith(cancellable.get())) g_cancellable_cancel(cancellable.get());
    }
    ~CallCancel() {
        if (patience) patience->waited();
    }
    CallCancel(const CallCancel&) = delete;
    CallCancel& operator=(const CallCancel&) = delete;
    GCancellable* get() const { return cancellable.get(); }
};

// Without a deadline a call gets timeoutMs_; with a spent one it gets nothing and must not be
// sent. Say the own timeout is 200 ms: with 1500 ms left an ordinary call gets 200 and a patient
// one 1500, with 50 left both get 50. `patience` is filled in just when the long wait is due to a
// WaitingFor, so that giveWay can end that call.
std::optional<int> Bus::callTimeout(const std::string& application, std::shared_ptr<Patience>* patience) {
    auto left = CallDeadline::remainingOnThisThread();
    if (!left) return timeoutMs_;
    if (left->count() <= 0) return std::nullopt;
    const std::shared_ptr<Patience>& waited = patienceOnThisThread;
    const bool waitedFor = !application.empty() && waited && waited->application() == application && waited->lasts();
    if (CallDeadline::patientOnThisThread() || waitedFor) {
        std::lock_guard<std::mutex> lock(unansweringMutex_);
        // An application that let a patient wait run out gets the ordinary timeout until it
        // answers or noteRunning clears it, so a hung one costs the long wait once rather than on
        // each call.
        if (!unanswering_.count(application)) {
            if (waitedFor && patience) *patience = waited;
            return int(std::min<std::int64_t>(INT_MAX, left->count()));
        }
    }
    return int(std::min<std::int64_t>(timeoutMs_, left->count()));
}

void Bus::noteRunning(const std::string& application) {
    std::lock_guard<std::mutex> lock(unansweringMutex_);
    unanswering_.erase(application);
}

// An ordinary timeout changes nothing, as a slow application may miss 200 ms and still be running;
// it takes a patient wait that ran out to enter the set, and any answer to leave it.
void Bus::noteAnswer(const std::string& application, bool answered, bool patientWait) {
    // A few hundred applications at most; the set is emptied should it grow past that.
    constexpr std::size_t kMaxUnanswering = 256;
    std::lock_guard<std::mutex> lock(unansweringMutex_);
    if (answered) {
        unanswering_.erase(application);
    } else if (patientWait) {
        // Forgetting them all is harmless to results: each silent application may cost one more
        // patient wait before it is entered again.
        if (unanswering_.size() >= kMaxUnanswering) unanswering_.clear();
        unanswering_.insert(application);
    }
}

// Takes over `params` on every path. The cheap ways out come first, a null object, a kept answer,
// a spent deadline, no connection; past them the call blocks this thread for at most the timeout
// chosen.
CallResult<VariantPtr> Bus::call(const ObjectRef& object, const char* interfaceName, const char* method,
                                 GVariant* params, const char* replyType) {
    // A floating variant is consumed by the sending call; on the paths that send nothing it has to
    // be sunk and released here, or it would leak.
    auto drop = [&] {
        if (params) g_variant_unref(g_variant_ref_sink(params));
    };
    if (object.isNull()) {
        drop();
        return CallError::ElementNotAvailable;
    }
    // The key is built from the parameters, so it has to come before they are dropped or sent.
    const std::string memoKey = readmemo::keyOf(object, interfaceName, method, params);
    if (auto kept = readmemo::find(memoKey)) {
        drop();
        return std::move(*kept);
    }
    std::shared_ptr<Patience> patience;
    const std::optional<int> timeout = callTimeout(object.bus, &patience);
    if (!timeout) {
        drop();
        return CallError::Timeout;
    }
    GDBusConnection* connection = acquire();
    if (!connection) {
        drop();
        return CallError::ElementNotAvailable;
    }
    CallCancel cancel(std::move(patience));
    const auto sent = std::chrono::steady_clock::now();
    GError* error = nullptr;
    // NO_AUTO_START keeps a mere read from launching a program that has ended; it fails instead.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, object.bus.c_str(), object.path.c_str(), interfaceName, method, params,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, *timeout, cancel.get(),
        &error);
    g_object_unref(connection);
    if (!reply) {
        CallError failure = errorOf(error);
        g_clear_error(&error);
        const bool timedOut = failure == CallError::Timeout;
        if (timedOut) chargeWait(sent);
        // An error reply also shows that the application runs, so all but Timeout counts as
        // answered.
        noteAnswer(object.bus, !timedOut, timedOut && ranOutPatiently(sent, *timeout, timeoutMs_));
        // Failures are handed to the memo as well, so that a repeated read need not wait out the
        // same timeout again.
        readmemo::keep(memoKey, failure);
        return failure;
    }
    noteAnswer(object.bus, true, false);
    CallResult<VariantPtr> answer{VariantPtr(reply)};
    readmemo::keep(memoKey, answer);
    return answer;
}

CallResult<VariantPtr> Bus::property(const ObjectRef& object, const char* interfaceName, const char* name) {
    Call get = propertyCall(object, interfaceName, name);
    return unboxProperty(call(get.object, get.interfaceName, get.method, get.params, get.replyType));
}

// The parameters are floating, so a Call must be handed to call or callAll exactly once;
// unboxProperty then opens the reply. Kept apart from property so that many properties can be read
// in one batch.
Bus::Call Bus::propertyCall(const ObjectRef& object, const char* interfaceName, const char* name) {
    return Call{object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interfaceName, name), "(v)"};
}

// A failed reply passes its error on. The "(v)" reply type was demanded when the call was made, so
// the format fits; the value gets a reference of its own and outlives the reply.
CallResult<VariantPtr> Bus::unboxProperty(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    GVariant* value = nullptr;
    g_variant_get(reply.value().get(), "(v)", &value);
    return VariantPtr(value);
}

namespace {

// The replies of one batch, filled in by the connection's callbacks in the caller's own context.
struct Batch {
    // In the order of the calls and at full length before the first is sent, since onReply writes
    // by index.
    std::vector<CallResult<VariantPtr>> results;
    // Needs no lock: the callbacks run inside the main context iterations of the very thread that
    // waits for zero.
    std::size_t pending = 0;
};

// One per call sent, on the heap and freed by onReply. `batch` points into callAll's stack frame,
// which is sound because callAll does not leave before pending is zero.
struct Slot {
    Batch* batch;
    std::size_t index;
};

// Runs once for each call sent, also for one that timed out or was cancelled, so the count is sure
// to reach zero.
void onReply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Slot> slot(static_cast<Slot*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        slot->batch->results[slot->index] = VariantPtr(reply);
    } else {
        slot->batch->results[slot->index] = errorOf(error);
        g_clear_error(&error);
    }
    --slot->batch->pending;
}

// A main context of the calling thread's own for the replies of its batches.
GMainContext* batchContext() {
    // Waiting on a separate context keeps unrelated sources of the calling thread from being
    // dispatched in the middle of a read. It is made at the thread's first batch and released when
    // the thread ends.
    struct Owner {
        GMainContext* context = g_main_context_new();
        ~Owner() { g_main_context_unref(context); }
    };
    thread_local Owner owner;
    return owner.context;
}

}  // namespace

// Sends all calls at once and waits for them together, so ten unanswered calls at 200 ms cost
// about 200 ms, not 2000. The results stand in the order of `calls`, whose parameters are used up
// on every path.
std::vector<CallResult<VariantPtr>> Bus::callAll(std::vector<Call> calls) {
    Batch batch;
    batch.results.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) batch.results.emplace_back(CallError::Failed);
    // Reads answered in this read scope already are not asked again; null objects are not asked.
    std::vector<bool> settled(calls.size(), false);
    std::vector<std::string> memoKeys(calls.size());
    std::size_t toAsk = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Call& c = calls[i];
        std::optional<CallResult<VariantPtr>> kept;
        if (!c.object.isNull()) {
            memoKeys[i] = readmemo::keyOf(c.object, c.interfaceName, c.method, c.params);
            kept = readmemo::find(memoKeys[i]);
        }
        if (c.object.isNull() || kept) {
            if (c.params) g_variant_unref(g_variant_ref_sink(c.params));
            c.params = nullptr;
            batch.results[i] = kept ? std::move(*kept) : CallResult<VariantPtr>(CallError::ElementNotAvailable);
            settled[i] = true;
            continue;
        }
        ++toAsk;
    }
    // Releases the unsent parameters and gives each open call the same failure; answers already
    // settled from the memo are kept.
    auto failRest = [&](CallError failure) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (settled[i]) continue;
            if (calls[i].params) g_variant_unref(g_variant_ref_sink(calls[i].params));
            batch.results[i] = failure;
        }
        return std::move(batch.results);
    };
    if (toAsk == 0) return std::move(batch.results);
    std::string application;
    // The batch has one timeout, chosen by the application of the first call still to be asked, so
    // a batch is best kept to one application.
    for (std::size_t i = 0; i < calls.size() && application.empty(); ++i)
        if (!settled[i]) application = calls[i].object.bus;
    std::shared_ptr<Patience> patience;
    const std::optional<int> timeout = callTimeout(application, &patience);
    if (!timeout) return failRest(CallError::Timeout);
    GDBusConnection* connection = acquire();
    if (!connection) return failRest(CallError::ElementNotAvailable);
    CallCancel cancel(std::move(patience));
    GMainContext* context = batchContext();
    // Replies are dispatched in the context that is the thread default when the calls are made.
    g_main_context_push_thread_default(context);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (settled[i]) continue;
        Call& c = calls[i];
        ++batch.pending;
        g_dbus_connection_call(connection, c.object.bus.c_str(), c.object.path.c_str(), c.interfaceName, c.method,
                               c.params, c.replyType ? G_VARIANT_TYPE(c.replyType) : nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, *timeout, cancel.get(), &onReply,
                               new Slot{&batch, i});
    }
    const auto sent = std::chrono::steady_clock::now();
    // Every call ends by its reply, its timeout or its cancellation: this wait is bounded.
    while (batch.pending > 0) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_object_unref(connection);
    bool timedOut = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (settled[i]) continue;
        const bool answered = !(batch.results[i].failed() && batch.results[i].error() == CallError::Timeout);
        if (!answered) timedOut = true;
        noteAnswer(calls[i].object.bus, answered, !answered && ranOutPatiently(sent, *timeout, timeoutMs_));
        readmemo::keep(memoKeys[i], batch.results[i]);
    }
    // Charged once for the whole batch, because its calls waited side by side.
    if (timedOut) chargeWait(sent);
    return std::move(batch.results);
}

// Asked of the bus daemon, not of the application, so a hung application does not hold up the
// answer.
CallResult<std::int32_t> Bus::processIdOf(const std::string& busName) {
    auto reply = call(ObjectRef{"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (reply.failed()) return reply.error();
    guint32 pid = 0;
    g_variant_get(reply.value().get(), "(u)", &pid);
    return static_cast<std::int32_t>(pid);
}

namespace {

// "text-caret-moved" -> "TextCaretMoved".
std::string memberOf(const std::string& kebab) {
    std::string member;
    bool upper = true;
    for (char c : kebab) {
        if (c == '-') {
            upper = true;
            continue;
        }
        member += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return member;
}

// Names are the registry's and the applications' own (bus names, event names): letters, digits,
// ':', '.', '-' and '_' only, so that none can end a quoted value of the rule.
bool plainName(const std::string& text) {
    // An empty text passes: objectEventRule takes an empty name or sender to mean that part is
    // left out.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// An object path: letters, digits, '_' and '/' only (so none can end a quoted value either).
bool plainPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    for (char c : path)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '/') return false;
    return true;
}

}  // namespace

// "object:state-changed:focused" with sender ":1.5" adds member='StateChanged', arg0='focused' and
// sender=':1.5' to the base rule; "object:state-changed" alone adds just the member. A name
// without a colon gives the base rule even if a sender was passed. The path is added only along
// with a sender, as object paths repeat between applications.
std::string Bus::objectEventRule(const std::string& eventName, const std::string& sender, const std::string& path) {
    std::string rule = "type='signal',interface='org.a11y.atspi.Event.Object'";
    if (!plainName(eventName) || !plainName(sender)) return rule;  // broader, never wrong
    const auto first = eventName.find(':');
    if (first == std::string::npos) return rule;
    const auto second = eventName.find(':', first + 1);
    const std::string kind = eventName.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                      : second - first - 1);
    if (!kind.empty()) rule += ",member='" + memberOf(kind) + "'";
    // A colon with nothing after it names no detail, so arg0 is left out instead of being matched
    // against nothing.
    if (second != std::string::npos && second + 1 < eventName.size())
        rule += ",arg0='" + eventName.substr(second + 1) + "'";
    if (!sender.empty()) rule += ",sender='" + sender + "'";
    if (!sender.empty() && plainPath(path)) rule += ",path='" + path + "'";
    return rule;
}

void Bus::sendMatchRule(GDBusConnection* connection, const char* method, const std::string& rule) {
    // No reply awaited: the daemon handles a connection's messages in the order they were sent.
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           method, g_variant_new("(s)", rule.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
}

// Sends just the difference: going from {A, B} to {B, C} adds C, removes A and leaves B alone. The
// daemon counts a rule added twice as two, so a rule in force must not be sent again. The lock is
// held throughout, so the messages of two callers go out in the order in which objectRules_
// changes; without a connection the set waits for adopt.
void Bus::setObjectEventRules(std::set<std::string> rules) {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    if (connection_) {
        // Added before removed: an event both sets name is not lost in between.
        for (const std::string& rule : rules)
            if (!objectRules_.count(rule)) sendMatchRule(connection_, "AddMatch", rule);
        for (const std::string& rule : objectRules_)
            if (!rules.count(rule)) sendMatchRule(connection_, "RemoveMatch", rule);
    }
    objectRules_ = std::move(rules);
}

CallStatus Bus::registerEvent(const std::string& eventName) {
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionMutex_);
        // Registrations are not counted: a name already wanted reports success at once, and a
        // single deregisterEvent withdraws it for all who asked.
        if (!events_.insert(eventName).second) return CallStatus();
        if (connection_) connection = G_DBUS_CONNECTION(g_object_ref(connection_));
    }
    // Without a connection the request waits for the next one (adopt). With one, the answer is
    // waited for (no lock held): what the caller reads next may depend on the events that follow.
    if (!connection) return CallStatus();
    // Bound by the registry's own 3000 ms, not by callTimeout, so a deadline on this thread does
    // not shorten this wait.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
        "RegisterEvent", g_variant_new("(s@ass)", eventName.c_str(), g_variant_new_strv(nullptr, 0), ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kRegistryTimeoutMs, nullptr, &error);
    g_object_unref(connection);
    if (!reply) {
        // Kept as wanted: a later connection asks again.
        const CallError failure = errorOf(error);
        g_clear_error(&error);
        return failure;
    }
    g_variant_unref(reply);
    return CallStatus();
}

// The answer is not awaited and success is returned either way. Erasing the name matters even
// without a connection, since adopt would otherwise register it on the next one.
CallStatus Bus::deregisterEvent(const std::string& eventName) {
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionMutex_);
        if (!events_.erase(eventName)) return CallStatus();
        if (connection_) connection = G_DBUS_CONNECTION(g_object_ref(connection_));
    }
    if (connection) {
        sendRegistration(connection, "DeregisterEvent", eventName);
        g_object_unref(connection);
    }
    return CallStatus();
}

// The background thread writes bus_ through `this`, and destroying a thread object still joinable
// would end the program, so it is waited for.
BusHandle::~BusHandle() {
    if (connecting_.joinable()) connecting_.join();
}

void BusHandle::connectInBackground(std::function<std::unique_ptr<Bus>()> connect) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An earlier attempt must have ended first: two threads would write bus_ at once, and
    // assigning over a joinable thread ends the program.
    if (connecting_.joinable()) connecting_.join();
    ready_ = false;
    try {
        // The thread writes bus_ without the lock; that holds because readers join it before they
        // look, sent that way by ready_ being false.
        connecting_ = std::thread([this, connect = std::move(connect)] { bus_ = connect(); });
    } catch (const std::system_error&) {
        bus_ = connect();  // no thread to be had: here and now
        ready_ = true;
    }
}

BusHandle& BusHandle::operator=(std::unique_ptr<Bus> bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waited for first, or a late background result would overwrite the Bus assigned here.
    if (connecting_.joinable()) connecting_.join();
    bus_ = std::move(bus);
    ready_ = true;
    return *this;
}

// The first call after connectInBackground blocks until the attempt has ended; later ones cost one
// atomic read. The pointer stays the handle's own and is good until another Bus is put in its
// place; it may be null.
Bus* BusHandle::get() const {
    if (!ready_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Of several threads arriving together one joins under the lock; the others then find
        // nothing left to join. The release store after it pairs with the acquire load above, so
        // whoever reads true also sees bus_ as written.
        if (connecting_.joinable()) connecting_.join();
        ready_.store(true, std::memory_order_release);
    }
    return bus_.get();
}

}  // namespace platform::atspi
