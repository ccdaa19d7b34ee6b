// The settings window as a user meets it: from a click on the dashboard's settings button until the
// window is on the screen with its General page loaded, as a ratio to the same run's start-up time
// (the application's start-up on the fake platform until the dashboard is on the screen); and the
// time to build the settings window, which the start-up does once, as its share of that start-up.
// Each run is a process of its own (the application object is one per process): the benchmark
// starts itself once per run and prints the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/init.h>
#include <wx/simplebook.h>

#include "OndixApp.h"
#include "settings/OndixSettings.h"
#include "settings/SettingsPageList.h"
#include "settings_test_env.h"
#include "shell/windows/OndixDashboard.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kChildVariable = "ONDIX_BENCH_CHILD";

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run in this process; prints "figures <start> <construction> <settings>" in milliseconds.
int RunOnce(int argc, char** argv) {
    wxApp::SetInstance(new OndixApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    settingstest::SettingsEnv env("en");
    std::vector<std::string> arguments{"Ondix"};
    std::vector<char*> pointers{arguments[0].data()};
    OndixApp* app = OndixApp::Get();
    app->argc = 1;
    app->argv.Init(1, pointers.data());

    const auto begin = Clock::now();
    if (!app->OnInit()) {
        std::fprintf(stderr, "the start-up failed\n");
        return 1;
    }
    auto* dashboard = dynamic_cast<OndixDashboard*>(app->mainFrame);
    if (!dashboard || !settingstest::PumpUntil([&] { return dashboard->IsShownOnScreen(); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "the dashboard did not appear\n");
        return 1;
    }
    const double start = Ms(begin);
    settingstest::PumpFor(std::chrono::milliseconds(500));  // the start-up's own requests and timers settle

    // The button's click, as the toolkit sends it, to the window on the screen with General loaded.
    OndixSettings* settings = GetSettingsWindow();
    const auto click = Clock::now();
    wxCommandEvent event(wxEVT_BUTTON, dashboard->settingsButton->GetId());
    event.SetEventObject(dashboard->settingsButton);
    dashboard->settingsButton->GetEventHandler()->ProcessEvent(event);
    if (!settingstest::PumpUntil([&] { return settings->IsShownOnScreen(); }, std::chrono::seconds(30)) ||
        settings->pageBook->GetSelection() != kGeneralPage) {
        std::fprintf(stderr, "the settings window did not appear with General\n");
        return 1;
    }
    const double shown = Ms(click);

    // A second construction, hidden, as the start-up makes it.
    DestroySettingsWindow();
    settingstest::Pump();
    const auto build = Clock::now();
    GetSettingsWindow();
    const double construction = Ms(build);

    std::printf("figures %.2f %.2f %.2f\n", start, construction, shown);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kChildVariable)) std::_Exit(RunOnce(argc > 1 ? 1 : argc, argv));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> starts, constructions, shows, ratios;
    for (int i = 0; i < runs; ++i) {
        const auto result = testsupport::runProcess({"/proc/self/exe"}, std::chrono::seconds(120),
                                                    {std::string(kChildVariable) + "=1"});
        double start = 0, construction = 0, shown = 0;
        const std::size_t at = result.output.find("figures ");
        if (result.exitCode != 0 || at == std::string::npos ||
            std::sscanf(result.output.c_str() + at, "figures %lf %lf %lf", &start, &construction, &shown) != 3) {
            std::fprintf(stderr, "run %d failed:\n%s\n", i + 1, result.output.c_str());
            return 1;
        }
        starts.push_back(start);
        constructions.push_back(construction);
        shows.push_back(shown);
        ratios.push_back(shown / start);
        std::printf("run %d: start to dashboard %.1f ms; settings button to window with General %.1f ms (%.3f of "
                    "start); window built in %.1f ms (%.3f of start)\n",
                    i + 1, start, shown, shown / start, construction, construction / start);
    }
    std::printf("settings button to window shown with General: median %.1f ms; start to dashboard: median %.1f ms; "
                "ratio (median of the runs' ratios) %.3f\n",
                Median(shows), Median(starts), Median(ratios));
    std::printf("settings window construction: median %.1f ms, %.3f of the start-up (%d runs)\n", Median(constructions),
                Median(constructions) / Median(starts), runs);
    return 0;
}
