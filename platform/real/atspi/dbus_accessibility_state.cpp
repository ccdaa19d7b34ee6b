// The screen-reader state on Linux: the AT-SPI bus status on the session bus.
#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "platform/automation/accessibility_state.h"
#include "platform/real/atspi/session_bus_address.h"

namespace platform {

namespace {

// A private connection to the session bus for one call; closed when it goes.
class SessionBus {
public:
    SessionBus() {
        const std::string address = sessionBusAddress();
        if (address.empty()) return;
        dbus_threads_init_default();
        dbus_error_init(&error_);
        connection_ = dbus_connection_open_private(address.c_str(), &error_);
        if (!connection_) return;
        dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        if (!dbus_bus_register(connection_, &error_)) close();
    }
    ~SessionBus() {
        close();
        dbus_error_free(&error_);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    explicit operator bool() const { return connection_ != nullptr; }

    // Sends the call (which it takes) and waits for the answer; null when none came. The bus may
    // have to start the accessibility bus launcher first, so the wait is a few seconds.
    DBusMessage* call(DBusMessage* message) {
        if (!message) return nullptr;
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, message, kReplyTimeoutMs, &error_);
        dbus_message_unref(message);
        if (dbus_error_is_set(&error_)) dbus_error_free(&error_);
        return reply;
    }

private:
    void close() {
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }

    static constexpr int kReplyTimeoutMs = 3000;
    DBusError error_{};
    DBusConnection* connection_ = nullptr;
};

const char* const kStatusInterface = "org.a11y.Status";
const char* const kEnabledProperty = "IsEnabled";

DBusMessage* propertiesCall(const char* method) {
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method);
    if (!call) return nullptr;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &kStatusInterface, DBUS_TYPE_STRING, &kEnabledProperty,
                             DBUS_TYPE_INVALID);
    return call;
}

class DBusAccessibilityState : public AccessibilityState {
public:
    void setScreenReaderFlag(bool on) override {
        SessionBus bus;
        if (!bus) return;
        DBusMessage* call = propertiesCall("Set");
        if (!call) return;
        dbus_bool_t value = on ? TRUE : FALSE;
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(call, &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
        dbus_message_iter_close_container(&args, &variant);
        if (DBusMessage* reply = bus.call(call)) dbus_message_unref(reply);
    }

    std::optional<bool> readScreenReaderFlag() override {
        SessionBus bus;
        if (!bus) return std::nullopt;
        DBusMessage* reply = bus.call(propertiesCall("Get"));
        if (!reply) return std::nullopt;
        std::optional<bool> result;
        DBusMessageIter args, variant;
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&args, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
                dbus_bool_t value = FALSE;
                dbus_message_iter_get_basic(&variant, &value);
                result = value != FALSE;
            }
        }
        dbus_message_unref(reply);
        return result;
    }

    // Windows+U means nothing on Linux, and injected keys would reach the focused application.
    void sendAccessibilityKeySequence() override {}
};

}  // namespace

std::shared_ptr<AccessibilityState> makeSystemAccessibilityState() {
    return std::make_shared<DBusAccessibilityState>();
}

}  // namespace platform
