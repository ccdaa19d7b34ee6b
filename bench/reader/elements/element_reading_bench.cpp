// What one reading of the keyboard focus asks of the element model, for the focused control of
// each fake application: ClassifyElement, CreateElement and the texts a focus reading composes
// (label, spoken value, role, state, enabled, help, position, level). Reports the time per reading
// on the fake desktop and the number of accessibility-layer calls it makes ("layer_calls"): on
// AT-SPI each call is a round trip to the application, so the count is what the real back end
// multiplies; "round_trips" leaves out the cached reads, which the back end answers from what it
// fetched with the element (goal: 1 ms per reading on the fake, and few enough calls to speak within 40 ms of
// the focus change).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "features/controller/ScreenFeatureController.h"
#include "platform/fake/fake_automation.h"
#include "platform/fake/fixtures_automation.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/readers/AutomationThread.h"

namespace {

using namespace platform;

struct Desktop {
    std::shared_ptr<FakeAutomation> fake = std::make_shared<FakeAutomation>();
    ScreenFeatureController::AutomationObjects objects;
    PropertyId itemIndex = 0, itemCount = 0;

    Desktop() {
        setAutomation(fake);
        fixtures::addDialog(*fake);
        fixtures::addEditor(*fake);
        fixtures::addList(*fake);
        fixtures::addTree(*fake);
        fixtures::addMenu(*fake);
        fixtures::addBrowser(*fake);
        MakeAutomationObjects(objects);
        SetElementAutomationSource([objects = objects] {
            return ElementAutomation{objects.automation, objects.rootElement, objects.windowWalker,
                                     objects.cacheRequest};
        });
        itemIndex = fake->registerProperty(L"ItemIndex", PropertyType::Int).value();
        itemCount = fake->registerProperty(L"ItemCount", PropertyType::Int).value();
    }
    ~Desktop() {
        SetElementAutomationSource(nullptr);
        setAutomation(nullptr);
    }
};

// One focus reading; returns a checksum of the text lengths so nothing is optimised away.
std::size_t ReadFocus(Desktop& d, const ElementPtr& element) {
    const CacheRequest* cache = d.objects.cacheRequest.get();
    const TreeWalkerPtr& walker = d.objects.rawViewWalker;
    const ControlTypeId type = element->cachedControlType().valueOr(0);
    const std::int32_t kind = ClassifyElement(element, type);
    OndixElementRef e(CreateElement(element, type, kind, walker, cache));
    if (!e) return 0;
    std::size_t sum = e->GetLabel(walker, cache).size();
    sum += e->GetSpokenValue(walker, cache).size();
    sum += e->GetRole().size();
    sum += e->GetStateText().size();
    sum += e->IsEnabled() ? 1 : 0;
    sum += e->GetHelpText().size();
    sum += e->GetPositionText(walker, cache, d.itemIndex, d.itemCount).size();
    sum += static_cast<std::size_t>(e->GetLevel(walker, cache, nullptr) + 1);
    return sum;
}

void FocusReading(benchmark::State& state, const wchar_t* key) {
    Desktop d;
    FakeNode& node = d.fake->node(key);
    d.fake->setFocus(&node, false);
    if (node.textContent().size() > 3) node.setCaret(3);
    ElementPtr element = d.fake->elementFor(node, d.objects.cacheRequest.get());

    d.fake->clearCalls();
    benchmark::DoNotOptimize(ReadFocus(d, element));
    const auto log = d.fake->calls();
    double calls = 0, cached = 0;
    for (const FakeCall& call : log) {
        ++calls;
        if (call.operation == "cachedProperty" || call.operation == "cachedPattern") ++cached;
    }

    int sinceClear = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadFocus(d, element));
        if (++sinceClear == 256) {  // the fake records every call: keep its log short
            state.PauseTiming();
            d.fake->clearCalls();
            sinceClear = 0;
            state.ResumeTiming();
        }
    }
    state.counters["layer_calls"] = calls;
    state.counters["round_trips"] = calls - cached;  // cached reads stay in the process
}

}  // namespace

BENCHMARK_CAPTURE(FocusReading, dialog_button, L"dialog.save")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, dialog_check_box, L"dialog.dontAsk")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, editor_text, L"editor.text")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, list_item, L"list.notes")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, tree_item, L"tree.letters")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, menu_item, L"menu.recent")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, browser_page, L"browser.page")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FocusReading, browser_cell, L"browser.applePrice")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
