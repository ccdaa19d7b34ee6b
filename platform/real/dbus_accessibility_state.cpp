// The screen-reader state on Linux: the AT-SPI bus status on the session bus.
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/automation/accessibility_state.h"

namespace platform {

namespace {

// The session bus address, or empty when there is none to reach. Never starts a bus of its own.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        struct stat st{};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

class DBusAccessibilityState : public AccessibilityState {
public:
    void setScreenReaderFlag(bool on) override {
        const std::string address = sessionBusAddress();
        if (address.empty()) return;
        dbus_threads_init_default();
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
        if (!connection) {
            dbus_error_free(&error);
            return;
        }
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        if (dbus_bus_register(connection, &error)) {
            DBusMessage* call = dbus_message_new_method_call(
                "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
            if (call) {
                const char* interfaceName = "org.a11y.Status";
                const char* property = "IsEnabled";
                dbus_bool_t value = on ? TRUE : FALSE;
                DBusMessageIter args, variant;
                dbus_message_iter_init_append(call, &args);
                dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interfaceName);
                dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &property);
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING,
                                                 &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
                dbus_message_iter_close_container(&args, &variant);
                // The bus may have to start the accessibility bus launcher first; wait a little for it.
                DBusMessage* reply =
                    dbus_connection_send_with_reply_and_block(connection, call, kReplyTimeoutMs, &error);
                if (reply) dbus_message_unref(reply);
                dbus_message_unref(call);
            }
        }
        dbus_error_free(&error);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }

    // Windows+U means nothing on Linux, and injected keys would reach the focused application.
    void sendAccessibilityKeySequence() override {}

private:
    static constexpr int kReplyTimeoutMs = 3000;
};

}  // namespace

std::shared_ptr<AccessibilityState> makeSystemAccessibilityState() {
    return std::make_shared<DBusAccessibilityState>();
}

}  // namespace platform
