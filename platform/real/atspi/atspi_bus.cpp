// The private accessibility bus connection: address lookup, bounded calls, the event thread.
#include "platform/real/atspi/atspi_bus.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/real/atspi/session_bus_address.h"

namespace platform::atspi {

namespace {

constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr int kAddressTimeoutMs = 3000;  // the bus launcher may have to start first

GDBusConnection* openBus(const std::string& address, GError** error) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

// The accessibility bus address: AT_SPI_BUS_ADDRESS, else what the session's bus launcher says.
std::string accessibilityBusAddress(const Bus::Where& where, std::string& why) {
    if (!where.atspiAddress.empty()) return where.atspiAddress;
    const std::string& session = where.sessionAddress;
    if (session.empty()) {
        why = "no session bus";
        return {};
    }
    GError* error = nullptr;
    GDBusConnection* connection = openBus(session, &error);
    if (!connection) {
        why = error ? error->message : "session bus unreachable";
        g_clear_error(&error);
        return {};
    }
    std::string address;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kAddressTimeoutMs, nullptr, &error);
    if (reply) {
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s)", &value);
        address = value ? value : "";
        g_variant_unref(reply);
    } else {
        why = error ? error->message : "no accessibility bus";
        g_clear_error(&error);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return address;
}

CallError errorOf(const GError* error) {
    if (!error) return CallError::Failed;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return CallError::Timeout;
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
    return params && (g_variant_is_of_type(params, G_VARIANT_TYPE("(siiva{sv})")) ||
                      g_variant_is_of_type(params, G_VARIANT_TYPE("(siiv(so))")) ||
                      g_variant_is_of_type(params, G_VARIANT_TYPE("(siiv)")));
}

ObjectRef desktopRef() { return {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}; }

ObjectRef refFromVariant(GVariant* so) {
    if (!so || !g_variant_is_of_type(so, G_VARIANT_TYPE("(so)"))) return {};
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(so, "(&s&o)", &bus, &path);
    ObjectRef ref{bus ? bus : "", path ? path : ""};
    if (ref.path == kNullPath) return {};
    return ref;
}

Bus::Where Bus::whereToConnect() {
    const char* atspi = std::getenv("AT_SPI_BUS_ADDRESS");
    return {atspi ? atspi : "", sessionBusAddress()};
}

std::unique_ptr<Bus> Bus::connect(int timeoutMs, EventSink sink) {
    return connect(timeoutMs, std::move(sink), whereToConnect());
}

std::unique_ptr<Bus> Bus::connect(int timeoutMs, EventSink sink, const Where& where) {
    std::string why;
    const std::string address = accessibilityBusAddress(where, why);
    GDBusConnection* connection = nullptr;
    if (!address.empty()) {
        GError* error = nullptr;
        connection = openBus(address, &error);
        if (!connection) why = error ? error->message : "accessibility bus unreachable";
        g_clear_error(&error);
    }
    if (!connection) {
        std::fprintf(stderr, "Ondix: no accessibility bus (%s): the desktop reads as empty\n", why.c_str());
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::unique_ptr<Bus>(new Bus(connection, timeoutMs, std::move(sink)));
}

Bus::Bus(GDBusConnection* connection, int timeoutMs, EventSink sink)
    : connection_(connection), timeoutMs_(timeoutMs), sink_(std::move(sink)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::unique_lock<std::mutex> lock(startMutex_);
    std::condition_variable started;
    bool ready = false;
    thread_ = std::thread([&] {
        g_main_context_push_thread_default(context_);
        // Signals are dispatched in the context that is the thread default when subscribing.
        subscriptions_[0] = g_dbus_connection_signal_subscribe(
            connection_, nullptr, "org.a11y.atspi.Event.Object", nullptr, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onSignal, this, nullptr);
        subscriptions_[1] = g_dbus_connection_signal_subscribe(
            connection_, nullptr, "org.a11y.atspi.Event.Window", nullptr, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onSignal, this, nullptr);
        {
            std::lock_guard<std::mutex> guard(startMutex_);
            ready = true;
        }
        started.notify_all();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    started.wait(lock, [&] { return ready; });
}

void Bus::stopEvents() {
    {
        std::lock_guard<std::mutex> guard(startMutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    for (guint& id : subscriptions_) {
        if (id) g_dbus_connection_signal_unsubscribe(connection_, id);
        id = 0;
    }
    // Quit from inside the loop, so that a loop not yet running cannot miss it.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    if (thread_.joinable()) thread_.join();
}

void Bus::runLater(int delayMs, std::function<void()> task) {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (stopped_) return;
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

Bus::~Bus() {
    stopEvents();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

void Bus::onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                   const gchar* member, GVariant* params, gpointer self) {
    auto* bus = static_cast<Bus*>(self);
    if (!bus->sink_ || !sender || !path) return;
    if (!isEventBody(params)) return;
    bus->sink_(Event{interfaceName, member, ObjectRef{sender, path}, params});
}

CallResult<VariantPtr> Bus::call(const ObjectRef& object, const char* interfaceName, const char* method,
                                 GVariant* params, const char* replyType) {
    if (object.isNull()) {
        if (params) g_variant_unref(g_variant_ref_sink(params));
        return CallError::ElementNotAvailable;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, object.bus.c_str(), object.path.c_str(), interfaceName, method, params,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs_, nullptr,
        &error);
    if (!reply) {
        CallError failure = errorOf(error);
        g_clear_error(&error);
        return failure;
    }
    return VariantPtr(reply);
}

CallResult<VariantPtr> Bus::property(const ObjectRef& object, const char* interfaceName, const char* name) {
    Call get = propertyCall(object, interfaceName, name);
    return unboxProperty(call(get.object, get.interfaceName, get.method, get.params, get.replyType));
}

Bus::Call Bus::propertyCall(const ObjectRef& object, const char* interfaceName, const char* name) {
    return Call{object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interfaceName, name), "(v)"};
}

CallResult<VariantPtr> Bus::unboxProperty(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    GVariant* value = nullptr;
    g_variant_get(reply.value().get(), "(v)", &value);
    return VariantPtr(value);
}

namespace {

// The replies of one batch, filled in by the connection's callbacks in the caller's own context.
struct Batch {
    std::vector<CallResult<VariantPtr>> results;
    std::size_t pending = 0;
};

struct Slot {
    Batch* batch;
    std::size_t index;
};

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
    struct Owner {
        GMainContext* context = g_main_context_new();
        ~Owner() { g_main_context_unref(context); }
    };
    thread_local Owner owner;
    return owner.context;
}

}  // namespace

std::vector<CallResult<VariantPtr>> Bus::callAll(std::vector<Call> calls) {
    Batch batch;
    batch.results.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) batch.results.emplace_back(CallError::Failed);
    GMainContext* context = batchContext();
    // Replies are dispatched in the context that is the thread default when the calls are made.
    g_main_context_push_thread_default(context);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Call& c = calls[i];
        if (c.object.isNull()) {
            if (c.params) g_variant_unref(g_variant_ref_sink(c.params));
            batch.results[i] = CallError::ElementNotAvailable;
            continue;
        }
        ++batch.pending;
        g_dbus_connection_call(connection_, c.object.bus.c_str(), c.object.path.c_str(), c.interfaceName, c.method,
                               c.params, c.replyType ? G_VARIANT_TYPE(c.replyType) : nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs_, nullptr, &onReply, new Slot{&batch, i});
    }
    // Every call ends by its reply or its timeout, so this wait is bounded by the call timeout.
    while (batch.pending > 0) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    return std::move(batch.results);
}

CallResult<std::int32_t> Bus::processIdOf(const std::string& busName) {
    auto reply = call(ObjectRef{"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (reply.failed()) return reply.error();
    guint32 pid = 0;
    g_variant_get(reply.value().get(), "(u)", &pid);
    return static_cast<std::int32_t>(pid);
}

CallStatus Bus::registerEvent(const std::string& eventName) {
    // The registry daemon is started on demand, unlike an application: this call may start it, and
    // waits as long as a start takes.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
        "RegisterEvent", g_variant_new("(s@ass)", eventName.c_str(), g_variant_new_strv(nullptr, 0), ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kAddressTimeoutMs, nullptr, &error);
    if (!reply) {
        CallError failure = errorOf(error);
        g_clear_error(&error);
        return failure;
    }
    g_variant_unref(reply);
    return CallStatus();
}

CallStatus Bus::deregisterEvent(const std::string& eventName) {
    auto reply = call(ObjectRef{"org.a11y.atspi.Registry", "/org/a11y/atspi/registry"}, "org.a11y.atspi.Registry",
                      "DeregisterEvent", g_variant_new("(s)", eventName.c_str()), nullptr);
    if (reply.failed()) return reply.error();
    return CallStatus();
}

BusHandle::~BusHandle() {
    if (connecting_.joinable()) connecting_.join();
}

void BusHandle::connectInBackground(std::function<std::unique_ptr<Bus>()> connect) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connecting_.joinable()) connecting_.join();
    ready_ = false;
    try {
        connecting_ = std::thread([this, connect = std::move(connect)] { bus_ = connect(); });
    } catch (const std::system_error&) {
        bus_ = connect();  // no thread to be had: here and now
        ready_ = true;
    }
}

BusHandle& BusHandle::operator=(std::unique_ptr<Bus> bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connecting_.joinable()) connecting_.join();
    bus_ = std::move(bus);
    ready_ = true;
    return *this;
}

Bus* BusHandle::get() const {
    if (!ready_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connecting_.joinable()) connecting_.join();
        ready_.store(true, std::memory_order_release);
    }
    return bus_.get();
}

}  // namespace platform::atspi
