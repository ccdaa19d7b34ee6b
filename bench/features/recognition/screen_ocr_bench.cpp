// Screen text recognition as the tesseract engine does it: a desktop-like text window fills a
// virtual 1280x800 screen; the whole screen and a 400x100 area of it are captured, made PNG files
// and recognised, each call loading its language data anew. The reference is tesseract on the same
// picture with an engine loaded once, so the ratio shows what the load per call costs. Runs with
// OMP_THREAD_LIMIT=1 unless the variable is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "features/recognition/ScreenTextRecognition.h"
#include "features/recognition/TesseractModuleApi.h"
#include "tests/features/highlight/screen_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kLanguage = "eng";
const platform::Rect kArea{60, 80, 460, 180};  // 400 x 100 holding two lines of the first block

// Paragraphs in a window over the whole screen, as a text editor or a web page shows them.
class DesktopWindow : public wxFrame {
public:
    DesktopWindow() : wxFrame(nullptr, wxID_ANY, "desktop", wxPoint(0, 0), wxSize(1280, 800), wxBORDER_NONE) {
        SetBackgroundColour(wxColour(240, 240, 240));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetTextForeground(wxColour(32, 32, 32));
            dc.SetFont(wxFontInfo(wxSize(0, 15)).FaceName("DejaVu Sans"));
            dc.DrawText("File   Edit   View   Bookmarks   Tools   Help", 8, 4);
            const char* lines[] = {
                "Settings were saved to the configuration file in your home folder.",
                "The magnifier follows the mouse pointer, the text caret or the keyboard focus.",
                "Press the program key and F1 to switch the highlight of the pointer on or off.",
                "Text under the pointer is read aloud and shown in large print as you move.",
                "Recognition languages can be downloaded from the settings window at any time.",
            };
            int y = 90;
            for (int block = 0; block < 4; ++block, y += 40)
                for (const char* line : lines) dc.DrawText(line, 60, (y += 24) - 24);
            for (int i = 0; i < 12; ++i) dc.DrawText(wxString::Format("Item number %d", i + 1), 880, 80 + i * 40);
        });
    }
};

std::vector<std::uint8_t> CapturePng(const platform::Rect& area) {
    std::vector<std::uint8_t> png;
    if (auto image = CaptureScreenRect(area.left, area.top, area.width(), area.height())) EncodePng(*image, png);
    return png;
}

const std::vector<std::uint8_t>& ScreenPng() {
    static const std::vector<std::uint8_t> png = CapturePng({0, 0, 1280, 800});
    return png;
}

const std::vector<std::uint8_t>& AreaPng() {
    static const std::vector<std::uint8_t> png = CapturePng(kArea);
    return png;
}

const std::vector<std::uint8_t>& PngOf(int which) { return which == 0 ? ScreenPng() : AreaPng(); }

void BM_CaptureAndEncode(benchmark::State& state) {
    const platform::Rect area = state.range(0) == 0 ? platform::Rect{0, 0, 1280, 800} : kArea;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = CapturePng(area).size();
    state.counters["png_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_CaptureAndEncode)->ArgName("area")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What RecognizeText does with engine 1: a new engine on the language data, recognition, the walk.
void BM_TesseractRecognize(benchmark::State& state) {
    const std::vector<std::uint8_t>& png = PngOf(int(state.range(0)));
    std::size_t characters = 0;
    for (auto _ : state)
        characters = TesseractRecognize(png.data(), static_cast<std::uint32_t>(png.size()), kLanguage).size();
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_TesseractRecognize)->ArgName("area")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TesseractRecognizeJson(benchmark::State& state) {
    const std::vector<std::uint8_t>& png = PngOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TesseractRecognizeJson(png.data(), static_cast<std::uint32_t>(png.size()), kLanguage));
}
BENCHMARK(BM_TesseractRecognizeJson)->ArgName("area")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: an engine loaded once, the same picture and page segmentation.
void RecognizeWithLoadedEngine(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& png) {
    Pix* pix = pixReadMemPng(png.data(), png.size());
    api.SetImage(pix);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    benchmark::DoNotOptimize(text.get());
    pixDestroy(&pix);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The call and the reference in turn, so that a busy machine slows both alike; medians of each.
void PrintRatios() {
    tesseract::TessBaseAPI api;
    if (api.Init(TesseractDataFolder(kLanguage).c_str(), kLanguage, tesseract::OEM_DEFAULT) != 0) return;
    std::printf("\n");
    for (int which : {0, 1}) {
        const std::vector<std::uint8_t>& png = PngOf(which);
        std::vector<double> ours, reference;
        for (int round = 0; round < 7; ++round) {
            auto start = Clock::now();
            benchmark::DoNotOptimize(TesseractRecognize(png.data(), static_cast<std::uint32_t>(png.size()), kLanguage));
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            RecognizeWithLoadedEngine(api, png);
            reference.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double o = Median(ours), r = Median(reference);
        std::printf("%s: recognition %.1f ms, with an engine loaded once %.1f ms (medians of 7 alternating "
                    "calls); ratio %.2f\n",
                    which == 0 ? "1280x800 screen" : "400x100 area", o, r, o / r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // tesseract's OpenMP threads slow it down; the limit is read when the process starts.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display: nothing measured\n");
        return 0;
    }
    {
        screentest::ScreenTestEnv env;
        // The program's tesseract engine is a module of its program folder.
        const std::string module = testsupport::binDir() + "/" + kTesseractModuleName;
        if (symlink(module.c_str(), (env.dir / ("bin/" + std::string(kTesseractModuleName))).c_str()) != 0) std::perror("symlink");
        auto* desktop = new DesktopWindow();
        desktop->Show();
        screentest::PumpFor(std::chrono::milliseconds(500));
        std::printf("screen PNG %zu bytes, area PNG %zu bytes\n", ScreenPng().size(), AreaPng().size());
        const std::vector<std::uint8_t>& area = AreaPng();
        std::printf("the area reads: %s\n",
                    wxString(TesseractRecognize(area.data(), static_cast<std::uint32_t>(area.size()), kLanguage))
                        .utf8_str().data());
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PrintRatios();
        desktop->Destroy();
        screentest::PumpFor(std::chrono::milliseconds(50));
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
