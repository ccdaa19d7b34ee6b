// A private connection to the accessibility bus (GDBus), callable from any thread, every call
// bounded in time, with one thread of its own that receives the applications' events.
//
// A connection of our own, not libatspi: libatspi has no locks and lives on the default main
// context, which the program's window loop runs (and which the toolkit's own accessibility bridge
// shares). GDBus connections are thread safe, and blocking calls on them need no main loop.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/automation_types.h"

namespace platform::atspi {

// One accessible object on the bus: the application's bus name and the object path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool isNull() const { return bus.empty() || path.empty() || path == "/org/a11y/atspi/null"; }
    bool operator==(const ObjectRef& o) const { return bus == o.bus && path == o.path; }
    bool operator!=(const ObjectRef& o) const { return !(*this == o); }
};

// The desktop: the registry daemon's root object.
ObjectRef desktopRef();

struct VariantUnref {
    void operator()(GVariant* v) const { if (v) g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Reads an (so) reference out of a variant holding one.
ObjectRef refFromVariant(GVariant* so);

// True for the bodies AT-SPI2 event signals are sent with: (siiva{sv}) (GTK), (siiv(so)) (Qt), and
// (siiv) (older bridges).
bool isEventBody(GVariant* params);

class Bus {
public:
    // An event: signal interface and member, the sender's object, and the signal's arguments
    // (detail, detail1, detail2, any data, then what the toolkit adds: see isEventBody).
    struct Event {
        const char* interfaceName;
        const char* member;
        ObjectRef source;
        GVariant* args;
    };
    using EventSink = std::function<void(const Event&)>;
    // Told on the event thread when a connection was made (true) or lost (false).
    using ConnectionSink = std::function<void(bool connected)>;

    // Where to look for the bus (AT_SPI_BUS_ADDRESS, the session bus), read from the environment:
    // the attempts to connect, made on the event thread, read no environment, which the program's
    // start still changes meanwhile.
    struct Where {
        std::string atspiAddress;
        std::string sessionAddress;
    };
    static Where whereToConnect();

    // A connection to the accessibility bus of the session, made now when the bus is there. When it
    // is not, or when a connection closes later (the bus ended), the event thread tries again, with
    // growing pauses up to one second, and asks the registry again for the event kinds asked for
    // so far; while there is no connection every call fails with ElementNotAvailable (one line on
    // stderr says so each time the state changes). `sink` is called on the bus's event thread.
    static std::unique_ptr<Bus> connect(int timeoutMs, EventSink sink, ConnectionSink connectionSink = {});
    static std::unique_ptr<Bus> connect(int timeoutMs, EventSink sink, ConnectionSink connectionSink,
                                        const Where& where);
    // A connection that receives only the object events its match rules name (objectEventRule), at
    // first `objectRules`, and no window events: the bus sends it nothing else, so a flood of other
    // events costs it nothing. setObjectEventRules changes them.
    static std::unique_ptr<Bus> connectFor(int timeoutMs, std::set<std::string> objectRules, EventSink sink);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    bool connected() const;
    // Counts the connections made: objects read under one connection are not those of another.
    std::uint64_t generation() const;

    // A method call waiting at most the call timeout, and no longer than the calling thread's call
    // deadline (call_deadline.h) leaves; expiring that deadline cuts the wait short. Failures:
    // Timeout when the application did not answer in time (or the deadline passed),
    // ElementNotAvailable when it or the object is gone (or there is no connection), NotSupported
    // when the object lacks the interface or method, Failed otherwise.
    CallResult<VariantPtr> call(const ObjectRef& object, const char* interfaceName, const char* method,
                                GVariant* params, const char* replyType);
    // A property of an object through org.freedesktop.DBus.Properties (the value unboxed).
    CallResult<VariantPtr> property(const ObjectRef& object, const char* interfaceName, const char* name);

    // One method call of a batch; `params` (floating or null) is consumed by callAll.
    struct Call {
        ObjectRef object;
        const char* interfaceName;
        const char* method;
        GVariant* params;
        const char* replyType;
    };
    // The calls sent at once and their replies awaited together, each bounded as `call` is; the
    // results in the order of `calls`. One round trip to an application in place of one per call.
    std::vector<CallResult<VariantPtr>> callAll(std::vector<Call> calls);
    // A property read as one call of a batch; its reply holds (v) (see unboxProperty).
    static Call propertyCall(const ObjectRef& object, const char* interfaceName, const char* name);
    static CallResult<VariantPtr> unboxProperty(CallResult<VariantPtr> reply);
    // The process id of a bus name's owner.
    CallResult<std::int32_t> processIdOf(const std::string& busName);
    // Asks the registry to have applications send an event kind ("object:state-changed:focused"),
    // on this connection and on every later one. Waits for the registry's answer (bounded; it
    // may have to start first); without a connection the request waits for the next one.
    CallStatus registerEvent(const std::string& eventName);
    // Withdraws such a request.
    CallStatus deregisterEvent(const std::string& eventName);

    // Which object events the bus sends this connection: D-Bus match rules (see objectEventRule),
    // on this connection and every later one. Until this is first called every object event is
    // sent. Rules are sent in order before any later call of the caller's, without a wait.
    void setObjectEventRules(std::set<std::string> rules);
    // The match rule for one AT-SPI2 event name ("object:state-changed:showing": its member and,
    // when given, its detail) from `sender` (a bus name; empty: from every application), and when
    // `path` is given, of that object only.
    static std::string objectEventRule(const std::string& eventName, const std::string& sender,
                                       const std::string& path = "");

    // Runs `task` on the event thread after `delayMs`, unless the event thread has ended by then.
    void runLater(int delayMs, std::function<void()> task);

    // Ends the event thread (and the attempts to connect): no event reaches the sink after it
    // returned. Idempotent.
    void stopEvents();

    int timeoutMs() const { return timeoutMs_; }

    // The patience of one reading with the application that told what it reads (one that just told
    // an event, so runs): while it lasts, the reading's calls to that application wait for it as a
    // patient deadline lets them (callTimeout). giveWay ends it, from any thread: the calls made
    // after it keep the short timeout, and one waiting for its answer then stops waiting (it fails
    // as timed out).
    class Patience {
    public:
        explicit Patience(std::string application) : application_(std::move(application)) {}
        ~Patience();
        Patience(const Patience&) = delete;
        Patience& operator=(const Patience&) = delete;

        const std::string& application() const { return application_; }
        bool lasts() const;
        void giveWay();

    private:
        friend class Bus;
        // A call to the application waits with `cancellable` (its own reference is taken); false when
        // patience gave way already (the caller cancels it).
        bool waitWith(GCancellable* cancellable);
        void waited();

        const std::string application_;
        mutable std::mutex mutex_;
        bool givenWay_ = false;
        GCancellable* waiting_ = nullptr;
    };

    // While it stands, calls of this thread to `patience`'s application wait for it as long as the
    // patience lasts, those to every other application as before.
    class WaitingFor {
    public:
        explicit WaitingFor(std::shared_ptr<Patience> patience);
        ~WaitingFor();
        WaitingFor(const WaitingFor&) = delete;
        WaitingFor& operator=(const WaitingFor&) = delete;

    private:
        std::shared_ptr<Patience> outer_;
    };

private:
    // The timeout of a call to `application` made now: the bus's own, shortened to what the
    // thread's deadline leaves; under a patient deadline (or a lasting Patience with the
    // application, then given in `patience`) all that it leaves, unless the application let a
    // patient call go unanswered and has since neither answered nor told a window activation or a
    // focus gain (it is stopped or hung: one long wait for it is enough). Nothing when the deadline
    // has passed.
    std::optional<int> callTimeout(const std::string& application, std::shared_ptr<Patience>* patience = nullptr);
    // A call's cancellable, cancelled when the thread's deadline expires or the patience it waits
    // with gives way.
    struct CallCancel;
    // What a call to `application` came to: an answer (or a refusal), or a patient wait that ran out.
    void noteAnswer(const std::string& application, bool answered, bool patientWait);
    // `application` told that it handled input again (a window activation, a focus gain): it runs,
    // and a reading of what it told may wait for its answers again.
    void noteRunning(const std::string& application);

    Bus(int timeoutMs, EventSink sink, ConnectionSink connectionSink, Where where, bool windowEvents,
        std::set<std::string> objectRules);
    void eventLoop();
    // On the event thread: one attempt to connect; schedules the next when it fails.
    void tryConnect();
    void scheduleAttempt();
    void adopt(GDBusConnection* connection);
    static void sendMatchRule(GDBusConnection* connection, const char* method, const std::string& rule);
    void onClosed(GDBusConnection* connection);
    // The current connection with a reference of the caller's; null when there is none.
    GDBusConnection* acquire() const;
    static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                         const gchar* member, GVariant* params, gpointer self);

    int timeoutMs_;
    // Applications whose patient call went unanswered; dropped at their next answer, window activation
    // or focus gain.
    std::mutex unansweringMutex_;
    std::set<std::string> unanswering_;
    Where where_;
    EventSink sink_;
    ConnectionSink connectionSink_;
    bool windowEvents_;  // window and legacy focus events are sent too (object events: objectRules_)
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GCancellable* attempts_ = nullptr;  // cancelled when the event thread ends
    std::mutex startMutex_;
    bool stopped_ = false;
    std::thread thread_;

    mutable std::mutex connectionMutex_;
    GDBusConnection* connection_ = nullptr;  // under connectionMutex_
    std::uint64_t generation_ = 0;           // under connectionMutex_
    std::set<std::string> events_;           // the kinds asked for, under connectionMutex_
    std::set<std::string> objectRules_;      // the match rules in force, under connectionMutex_
    // Event-thread state.
    std::vector<guint> subscriptions_;
    gulong closedHandler_ = 0;
    int pauseMs_ = 0;        // before the next attempt
    bool sayLost_ = true;    // the next failed attempt writes its line
};

// A connection that may still be being made on a thread of its own, so that the program's start
// goes on meanwhile (a session's first request launches the accessibility bus): the first use
// waits for it. Used as the pointer it holds; null when there is no accessibility bus.
class BusHandle {
public:
    BusHandle() = default;
    ~BusHandle();
    BusHandle(const BusHandle&) = delete;
    BusHandle& operator=(const BusHandle&) = delete;

    // Runs `connect` on a thread; the handle holds what it returns.
    void connectInBackground(std::function<std::unique_ptr<Bus>()> connect);
    BusHandle& operator=(std::unique_ptr<Bus> bus);

    Bus* get() const;
    Bus* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    mutable std::mutex mutex_;
    mutable std::thread connecting_;
    mutable std::atomic<bool> ready_{true};
    std::unique_ptr<Bus> bus_;
};

}  // namespace platform::atspi
