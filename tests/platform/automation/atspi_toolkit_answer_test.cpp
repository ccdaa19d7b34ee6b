// An application's states and name are read as its toolkit means them only once that toolkit is
// known. A small application of the test's own on a bus of its own answers as GTK 4 does (a
// control sensitive without `enabled`, a class name for its name) and, for a while, leaves the
// question of its toolkit unanswered, as a busy application does.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "gtk_desktop.h"
#include "platform/real/atspi/atspi_object.h"

namespace {

using namespace platform;
using namespace platform::atspi;

constexpr const char* kControlPath = "/org/a11y/atspi/accessible/1";

// The application: answers its calls from GDBus's worker thread through a message filter.
class Gtk4LikeApplication {
public:
    explicit Gtk4LikeApplication(const std::string& address) {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            ADD_FAILURE() << (error ? error->message : "no connection");
            g_clear_error(&error);
            return;
        }
        filter_ = g_dbus_connection_add_filter(connection_, &Gtk4LikeApplication::filter, this, nullptr);
    }
    ~Gtk4LikeApplication() {
        if (!connection_) return;
        g_dbus_connection_remove_filter(connection_, filter_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    std::string busName() const { return connection_ ? g_dbus_connection_get_unique_name(connection_) : ""; }
    void answerToolkit(bool answer) { answersToolkit_ = answer; }
    // The question refused, as by an application without the Application interface.
    void refuseToolkit() { refusesToolkit_ = true; }
    int toolkitQuestions() const { return toolkitQuestions_; }

private:
    static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
        auto* self = static_cast<Gtk4LikeApplication*>(data);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        const std::string path = g_dbus_message_get_path(message) ? g_dbus_message_get_path(message) : "";
        const std::string member = g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "";
        GVariant* body = g_dbus_message_get_body(message);
        GVariant* answer = nullptr;
        bool silent = false;
        if (member == "Get" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
            const gchar* interfaceName = nullptr;
            const gchar* property = nullptr;
            g_variant_get(body, "(&s&s)", &interfaceName, &property);
            if (std::string(property) == "ToolkitName") {
                ++self->toolkitQuestions_;
                if (self->refusesToolkit_) return message;
                silent = !self->answersToolkit_;
                answer = g_variant_new("(v)", g_variant_new_string("GTK"));
            } else if (std::string(property) == "Name" && path == kControlPath) {
                answer = g_variant_new("(v)", g_variant_new_string("KgxTerminal"));
            }
        } else if (member == "GetState" && path == kControlPath) {
            const guint32 states = (1u << ATSPI_STATE_SENSITIVE) | (1u << ATSPI_STATE_VISIBLE) |
                                   (1u << ATSPI_STATE_FOCUSABLE);
            GVariantBuilder words;
            g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
            g_variant_builder_add(&words, "u", states);
            g_variant_builder_add(&words, "u", 0u);
            answer = g_variant_new("(au)", &words);
        }
        if (!answer && !silent) return message;  // GDBus refuses it: no such object or method
        if (silent) {
            if (answer) g_variant_unref(g_variant_ref_sink(answer));
        } else {
            GDBusMessage* reply = g_dbus_message_new_method_reply(message);
            g_dbus_message_set_body(reply, answer);
            g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
            g_object_unref(reply);
        }
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    std::atomic<bool> answersToolkit_{false};
    std::atomic<bool> refusesToolkit_{false};
    std::atomic<int> toolkitQuestions_{0};
};

struct BusOnly : Backend {
    ElementPtr element(const ObjectRef&) override { return nullptr; }
    ObjectRef refOf(const ElementPtr&) const override { return {}; }
};

bool enabled(const CallResult<StateSet>& states) {
    return states.ok() && states.value().has(ATSPI_STATE_ENABLED);
}

TEST(AtspiToolkitAnswer, StatesAndNamesOfAnUnknownToolkitAreNotReadAsTheyStand) {
    char dir[] = "/tmp/ondix-toolkit-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string socket = std::string(dir) + "/bus";
    auto bus = testsupport::startAccessibilityBus(socket);
    ASSERT_TRUE(bus);
    const std::string address = "unix:path=" + socket;
    {
        Gtk4LikeApplication application(address);
        BusOnly backend;
        backend.bus = Bus::connect(300, [](const Bus::Event&) {}, {}, Bus::Where{address, ""});
        ASSERT_TRUE(backend.bus && backend.bus->connected());
        const ObjectRef control{application.busName(), kControlPath};

        // Its toolkit unanswered: what it gives is not taken as it stands ("unavailable", a class
        // name), whether read alone or with other facts.
        auto states = readStates(backend, control);
        EXPECT_FALSE(states.ok() && !states.value().has(ATSPI_STATE_ENABLED)) << "read as unavailable";
        EXPECT_EQ(states.error(), CallError::Timeout);
        auto name = readString(backend, control, "Name");
        EXPECT_FALSE(name.ok()) << "a name read while the toolkit is unknown";
        {
            ObjectFacts facts(backend, control);
            facts.prefetch(ObjectFacts::States | ObjectFacts::Name | ObjectFacts::Role);
            EXPECT_FALSE(facts.states().ok() && !enabled(facts.states()));
            EXPECT_FALSE(facts.name().ok());
        }
        EXPECT_GE(application.toolkitQuestions(), 3);

        // Once it answers, the same reads come as GTK 4 means them, and the toolkit is kept.
        application.answerToolkit(true);
        ObjectFacts facts(backend, control);
        facts.prefetch(ObjectFacts::States | ObjectFacts::Name);
        EXPECT_TRUE(enabled(facts.states()));
        EXPECT_TRUE(facts.states().ok() && facts.states().value().has(ATSPI_STATE_SHOWING));
        EXPECT_EQ(facts.name().valueOr(L"?"), L"");
        const int asked = application.toolkitQuestions();
        EXPECT_TRUE(enabled(readStates(backend, control)));
        EXPECT_EQ(readString(backend, control, "Name").valueOr(L"?"), L"");
        EXPECT_EQ(application.toolkitQuestions(), asked);

        // An application that refuses the question has no toolkit to read by: read as it stands.
        Gtk4LikeApplication refusing(address);
        refusing.refuseToolkit();
        const ObjectRef other{refusing.busName(), kControlPath};
        auto raw = readStates(backend, other);
        EXPECT_TRUE(raw.ok() && raw.value().has(ATSPI_STATE_SENSITIVE) && !raw.value().has(ATSPI_STATE_ENABLED));
        EXPECT_EQ(readString(backend, other, "Name").valueOr(L"?"), L"KgxTerminal");
        EXPECT_GE(refusing.toolkitQuestions(), 1);
        backend.bus = nullptr;
    }
    bus.reset();
    ::unlink(socket.c_str());
    ::rmdir(dir);
}

}  // namespace
