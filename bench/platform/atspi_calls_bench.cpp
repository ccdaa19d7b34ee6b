// The cost of the accessibility calls the reader makes most, each one round trip over the private
// AT-SPI2 connection to our GTK3 test program: name, role, states, extents, text at offset,
// character extents, offset at point, child at index; and a whole hit test through the layer.
// Reports the median and 95th percentile per call ("median_us", "p95_us"). A focus reading makes
// the number of round trips element_reading_bench reports ("round_trips"); times the median here,
// that is its cost on a real application.
// The Gtk4 cases ask the same of our GTK 4 test window (python), a program that serves AT-SPI from
// its own main loop: its button and its text view, beside the GTK3 program's, in the same run.
#include <benchmark/benchmark.h>
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "gtk_desktop.h"
#include "platform/real/atspi/atspi_automation.h"
#include "platform/real/atspi/atspi_object.h"

namespace {

using namespace platform;
using namespace platform::atspi;

// The connection alone: the bench names objects itself.
struct BareBackend : Backend {
    ElementPtr element(const ObjectRef&) override { return nullptr; }
    ObjectRef refOf(const ElementPtr&) const override { return {}; }
};

struct Desktop {
    std::unique_ptr<testsupport::GtkDesktop> desktop;
    BareBackend backend;
    std::shared_ptr<Automation> automation;
    ObjectRef button, notes;
    RectD buttonBox, notesBox;

    Desktop() {
        if (!std::getenv("ONDIX_GTK_TEST_APP")) ::setenv("ONDIX_GTK_TEST_APP", ONDIX_GTK_TEST_APP_PATH, 1);
        desktop = std::make_unique<testsupport::GtkDesktop>();
        backend.bus = Bus::connect(2000, nullptr);
        automation = makeAtspiAutomation(2000);
        // The program's controls, found by name (the program may take a moment to show on the bus).
        for (int attempt = 0; attempt < 200 && (button.isNull() || notes.isNull()); ++attempt) {
            find(desktopRef(), 0);
            if (button.isNull() || notes.isNull()) {
                struct timespec ts{0, 50 * 1000 * 1000};
                nanosleep(&ts, nullptr);  // polling the bus until the program's tree is there
            }
        }
        if (!button.isNull()) buttonBox = readExtents(backend, button).valueOr({});
        if (!notes.isNull()) notesBox = readExtents(backend, notes).valueOr({});
    }

    void find(const ObjectRef& at, int depth) {
        if (depth > 12) return;
        auto name = readString(backend, at, "Name");
        if (name.ok() && name.value() == L"Press") button = at;
        if (name.ok() && name.value() == L"Notes") notes = at;
        auto kids = readChildren(backend, at);
        if (kids.failed()) return;
        for (const ObjectRef& kid : kids.value()) find(kid, depth + 1);
    }
    bool ready() const { return backend.bus && !button.isNull() && !notes.isNull(); }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

// The GTK 4 window: its button "Basic" and its text view (the text of some length).
struct Gtk4Window {
    std::unique_ptr<testsupport::Child> app;
    BareBackend backend;
    ObjectRef button, text;

    Gtk4Window() {
        app = std::make_unique<testsupport::Child>(
            std::vector<std::string>{"/usr/bin/python3", ONDIX_SOURCE_DIR "/tests/platform/automation/gtk4_test_app.py"},
            true);
        if (app->waitForLine("ready", std::chrono::seconds(90)).empty()) return;
        backend.bus = Bus::connect(2000, nullptr);
        for (int attempt = 0; attempt < 200 && (button.isNull() || text.isNull()); ++attempt) {
            find(desktopRef(), 0);
            if (button.isNull() || text.isNull()) {
                struct timespec ts{0, 50 * 1000 * 1000};
                nanosleep(&ts, nullptr);  // polling the bus until the program's tree is there
            }
        }
    }

    void find(const ObjectRef& at, int depth) {
        if (depth > 12) return;
        auto name = readString(backend, at, "Name");
        if (name.ok() && name.value() == L"Basic" && readRole(backend, at).valueOr(0) == ATSPI_ROLE_PUSH_BUTTON)
            button = at;
        if (readRole(backend, at).valueOr(0) == ATSPI_ROLE_TEXT) {
            auto count = backend.bus->property(at, kText, "CharacterCount");
            if (count.ok() && g_variant_get_int32(count.value().get()) > 30) text = at;
        }
        auto kids = readChildren(backend, at);
        if (kids.failed()) return;
        for (const ObjectRef& kid : kids.value()) find(kid, depth + 1);
    }
    bool ready() const { return backend.bus && !button.isNull() && !text.isNull(); }
};

Gtk4Window& gtk4() {
    static Gtk4Window w;
    return w;
}

// Times every call; reports the median and 95th percentile in microseconds.
void measure(benchmark::State& state, const std::function<bool()>& call, bool ofGtk4 = false) {
    if (ofGtk4 ? !gtk4().ready() : !desktop().ready()) {
        state.SkipWithError(ofGtk4 ? "the GTK 4 test program is not on the accessibility bus"
                                   : "the GTK test program is not on the accessibility bus");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = call();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the call failed");
            return;
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p95_us"] = us[std::min(us.size() - 1, us.size() * 95 / 100)];
}

void BM_Name(benchmark::State& state) {
    measure(state, [] { return readString(desktop().backend, desktop().button, "Name").ok(); });
}
void BM_Role(benchmark::State& state) {
    measure(state, [] { return readRole(desktop().backend, desktop().button).ok(); });
}
void BM_States(benchmark::State& state) {
    measure(state, [] { return readStates(desktop().backend, desktop().button).ok(); });
}
void BM_Extents(benchmark::State& state) {
    measure(state, [] { return readExtents(desktop().backend, desktop().button).ok(); });
}
void BM_TextAtOffset(benchmark::State& state) {
    measure(state, [] {
        return desktop().backend.bus->call(desktop().notes, kText, "GetStringAtOffset",
                                           g_variant_new("(iu)", 14, guint32(ATSPI_TEXT_GRANULARITY_WORD)), "(sii)")
            .ok();
    });
}
void BM_CharacterExtents(benchmark::State& state) {
    measure(state, [] {
        return desktop().backend.bus->call(desktop().notes, kText, "GetCharacterExtents",
                                           g_variant_new("(iu)", 14, guint32(ATSPI_COORD_TYPE_SCREEN)), "(iiii)")
            .ok();
    });
}
void BM_OffsetAtPoint(benchmark::State& state) {
    const RectD r = desktop().notesBox;
    measure(state, [r] {
        return desktop().backend.bus->call(desktop().notes, kText, "GetOffsetAtPoint",
                                           g_variant_new("(iiu)", int(r.left) + 20, int(r.top) + 5,
                                                         guint32(ATSPI_COORD_TYPE_SCREEN)), "(i)")
            .ok();
    });
}
void BM_ChildAtIndex(benchmark::State& state) {
    measure(state, [] {
        auto parent = readParent(desktop().backend, desktop().button);
        return parent.ok() && readChildAt(desktop().backend, parent.value(), 0).ok();
    });
    state.SetLabel("parent read and child at index: two round trips");
}
// A whole hit test as the reader asks it: the frame under the point, then downward to the button.
void BM_HitTest(benchmark::State& state) {
    const RectD r = desktop().buttonBox;
    measure(state, [r] {
        auto at = desktop().automation->elementFromPoint(Point{int(r.left + r.width / 2), int(r.top + r.height / 2)});
        return at.ok() && at.value();
    });
}

// The program moves its focus between two controls (by a command, no key); right after each move
// the next ten calls are timed, as a focus reading makes them. Reports the median and 95th
// percentile per call, and the median of the ten together ("ten_calls_us").
constexpr int kCallsAfterMove = 10;
void measureAfterFocusMove(benchmark::State& state, testsupport::Child& app, const char* one, const char* other,
                           const std::function<bool()>& call) {
    std::vector<double> us, tens;
    int move = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.send(std::string("focus ") + (move++ % 2 ? other : one));
        const bool moved = !app.waitForLine("done focus", std::chrono::seconds(5)).empty();
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the program did not move its focus");
            return;
        }
        double ten = 0;
        for (int i = 0; i < kCallsAfterMove; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!call()) {
                state.SkipWithError("the call failed");
                return;
            }
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            ten += us.back();
        }
        tens.push_back(ten);
    }
    std::sort(us.begin(), us.end());
    std::sort(tens.begin(), tens.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p95_us"] = us[std::min(us.size() - 1, us.size() * 95 / 100)];
    state.counters["ten_calls_us"] = tens[tens.size() / 2];
}
void BM_StatesAfterFocusMove(benchmark::State& state) {
    if (!desktop().ready()) {
        state.SkipWithError("the GTK test program is not on the accessibility bus");
        return;
    }
    measureAfterFocusMove(state, desktop().desktop->app(), "check", "button",
                          [] { return readStates(desktop().backend, desktop().button).ok(); });
}

void BM_Gtk4Name(benchmark::State& state) {
    measure(state, [] { return readString(gtk4().backend, gtk4().button, "Name").ok(); }, true);
}
void BM_Gtk4Role(benchmark::State& state) {
    measure(state, [] { return readRole(gtk4().backend, gtk4().button).ok(); }, true);
}
void BM_Gtk4States(benchmark::State& state) {
    measure(state, [] { return readStates(gtk4().backend, gtk4().button).ok(); }, true);
}
void BM_Gtk4Extents(benchmark::State& state) {
    measure(state, [] { return readExtents(gtk4().backend, gtk4().button).ok(); }, true);
}
void BM_Gtk4TextAtOffset(benchmark::State& state) {
    measure(state, [] {
        return gtk4().backend.bus->call(gtk4().text, kText, "GetStringAtOffset",
                                        g_variant_new("(iu)", 14, guint32(ATSPI_TEXT_GRANULARITY_WORD)), "(sii)")
            .ok();
    }, true);
}
void BM_Gtk4CharacterExtents(benchmark::State& state) {
    measure(state, [] {
        // GTK 4 on X11 knows no screen coordinates: its text views answer in the window's.
        return gtk4().backend.bus->call(gtk4().text, kText, "GetCharacterExtents",
                                        g_variant_new("(iu)", 14, guint32(ATSPI_COORD_TYPE_WINDOW)), "(iiii)")
            .ok();
    }, true);
}
void BM_Gtk4ChildAtIndex(benchmark::State& state) {
    measure(state, [] {
        auto parent = readParent(gtk4().backend, gtk4().button);
        return parent.ok() && readChildAt(gtk4().backend, parent.value(), 0).ok();
    }, true);
    state.SetLabel("parent read and child at index: two round trips");
}
void BM_Gtk4StatesAfterFocusMove(benchmark::State& state) {
    if (!gtk4().ready()) {
        state.SkipWithError("the GTK 4 test program is not on the accessibility bus");
        return;
    }
    measureAfterFocusMove(state, *gtk4().app, "cancel", "basic",
                          [] { return readStates(gtk4().backend, gtk4().button).ok(); });
}

BENCHMARK(BM_Name);
BENCHMARK(BM_Role);
BENCHMARK(BM_States);
BENCHMARK(BM_Extents);
BENCHMARK(BM_TextAtOffset);
BENCHMARK(BM_CharacterExtents);
BENCHMARK(BM_OffsetAtPoint);
BENCHMARK(BM_ChildAtIndex);
BENCHMARK(BM_HitTest);
BENCHMARK(BM_Gtk4Name);
BENCHMARK(BM_Gtk4Role);
BENCHMARK(BM_Gtk4States);
BENCHMARK(BM_Gtk4Extents);
BENCHMARK(BM_Gtk4TextAtOffset);
BENCHMARK(BM_Gtk4CharacterExtents);
BENCHMARK(BM_Gtk4ChildAtIndex);
BENCHMARK(BM_StatesAfterFocusMove)->Iterations(60);
BENCHMARK(BM_Gtk4StatesAfterFocusMove)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
