// The cost of the accessibility calls the reader makes most, each one round trip over the private
// AT-SPI2 connection to our GTK3 test program: name, role, states, extents, text at offset,
// character extents, offset at point, child at index; and a whole hit test through the layer.
// Reports the median and 95th percentile per call ("median_us", "p95_us"). A focus reading makes
// the number of round trips element_reading_bench reports ("round_trips"); times the median here,
// that is its cost on a real application.
#include <benchmark/benchmark.h>
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// Times every call; reports the median and 95th percentile in microseconds.
void measure(benchmark::State& state, const std::function<bool()>& call) {
    if (!desktop().ready()) {
        state.SkipWithError("the GTK test program is not on the accessibility bus");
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

BENCHMARK(BM_Name);
BENCHMARK(BM_Role);
BENCHMARK(BM_States);
BENCHMARK(BM_Extents);
BENCHMARK(BM_TextAtOffset);
BENCHMARK(BM_CharacterExtents);
BENCHMARK(BM_OffsetAtPoint);
BENCHMARK(BM_ChildAtIndex);
BENCHMARK(BM_HitTest);

}  // namespace

BENCHMARK_MAIN();
