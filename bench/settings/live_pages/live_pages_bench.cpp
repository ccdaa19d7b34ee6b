// What one live change costs on the GUI thread. The highlight page rewrites the settings file at
// every step of a dragged opacity thumb: one step is the handler (file written, colour handed to
// the highlight) and the repaint of the pointer highlight. A drag keeps up while a step stays well
// under the display's 16 ms frame. The voice page asks the speech library for the current voice
// and the whole voice list at every load, on the GUI thread.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "alsa_file_device.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/OndixCursor.h"
#include "features_test_env.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixVoicePage.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigKeys.h"

namespace {

struct Setup {
    testsupport::AlsaFileDevice device;  // before the engine opens its output
    featurestest::FeaturesTestEnv env{true};
    ScreenFeatureController* controller = nullptr;
    wxFrame* frame = nullptr;
    OndixHighlightPage* highlight = nullptr;
    OndixVoicePage* voice = nullptr;

    Setup() {
        controller = ScreenFeatureController::GetInstance();
        featurestest::PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); });
        controller->highlightOn = true;
        controller->HighlightOn(false, false);
        frame = new wxFrame(nullptr, wxID_ANY, "settings", wxDefaultPosition, wxSize(800, 600));
        highlight = new OndixHighlightPage(frame);
        voice = new OndixVoicePage(frame);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(highlight, 1, wxEXPAND);
        sizer->Add(voice, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        featurestest::PumpUntil([&] { return frame->IsShownOnScreen(); });
    }
};

Setup& TheSetup() {
    static Setup* setup = new Setup;
    return *setup;
}

void BM_OpacityStepWrittenAndRepainted(benchmark::State& state) {
    Setup& s = TheSetup();
    OndixCursor* cursor = s.controller->pointerHighlight.load();
    if (!cursor) {
        state.SkipWithError("no pointer highlight");
        return;
    }
    wxSlider* slider = s.highlight->pointerOpacitySlider;
    int value = 10;
    for (auto _ : state) {
        value = value >= 90 ? 10 : value + 1;
        slider->SetValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), value, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
        cursor->Update();  // the repaint the step asked for
    }
    state.counters["frame_budget_ms"] = 16;
}
BENCHMARK(BM_OpacityStepWrittenAndRepainted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The file write alone, the part of a step that grows with the settings file.
void BM_OpacityStoredOnly(benchmark::State& state) {
    TheSetup();
    int value = 10;
    for (auto _ : state) {
        value = value >= 90 ? 10 : value + 1;
        SetHighlightCursorOpacity(value);
    }
}
BENCHMARK(BM_OpacityStoredOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_VoicePageLoadWithRealVoices(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.controller->speech.load()) {
        state.SkipWithError("no speech engine (libOndixHelper.so or audio output missing)");
        return;
    }
    for (auto _ : state) s.voice->LoadSettings();
    state.counters["voices"] = static_cast<double>(s.voice->voiceIds.size());
}
BENCHMARK(BM_VoicePageLoadWithRealVoices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TheSetup().controller->Close();
    return 0;
}
