// OndixHelper figures: recognition of a full 1280x800 screen through RecognizeImage against a
// direct tesseract call on the same image in the same process (the library's overhead), and
// synthesis speed as seconds of audio per second of work. Runs with OMP_THREAD_LIMIT=1 unless the
// variable is set (set it to the number of cores to see tesseract's own threading).
#include <benchmark/benchmark.h>

#include "OndixHelper/OndixHelperApi.h"
#include "test_support.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Library {
    void* module = nullptr;
    RecognizeImageFn recognizeImage = nullptr;
    InitTTSFn initTTS = nullptr;
    CleanUpFn cleanUp = nullptr;
    SpeakFn speak = nullptr;
    SetCallbackFn setCallback = nullptr;
};

Library& Lib() {
    static Library lib = [] {
        Library l;
        const std::string path = testsupport::binDir() + "/" + kOndixHelperLibraryName;
        l.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.module) return l;
        l.recognizeImage = reinterpret_cast<RecognizeImageFn>(dlsym(l.module, OndixHelperExport::RecognizeImage));
        l.initTTS = reinterpret_cast<InitTTSFn>(dlsym(l.module, OndixHelperExport::InitTTS));
        l.cleanUp = reinterpret_cast<CleanUpFn>(dlsym(l.module, OndixHelperExport::CleanUp));
        l.speak = reinterpret_cast<SpeakFn>(dlsym(l.module, OndixHelperExport::Speak));
        l.setCallback = reinterpret_cast<SetCallbackFn>(dlsym(l.module, OndixHelperExport::SetCallback));
        return l;
    }();
    return lib;
}

// A desktop-like 1280x800 picture: a menu bar, a window with paragraphs, a second column.
const std::vector<std::uint8_t>& ScreenPng() {
    static std::vector<std::uint8_t> png = [] {
        testsupport::TempDir dir("ondix-bench");
        std::vector<std::string> args = {"convert", "-size", "1280x800", "xc:#f0f0f0", "-font", "DejaVu-Sans",
                                         "-pointsize", "13", "-fill", "#202020",
                                         "-draw", "text 8,16 'File   Edit   View   Bookmarks   Tools   Help'",
                                         "-fill", "white", "-draw", "rectangle 40,40 820,760", "-fill", "#202020"};
        const char* lines[] = {
            "Settings were saved to the configuration file in your home folder.",
            "The magnifier follows the mouse pointer, the text caret or the keyboard focus.",
            "Press the program key and F1 to switch the highlight of the pointer on or off.",
            "Text under the pointer is read aloud and shown in large print as you move.",
            "Recognition languages can be downloaded from the settings window at any time.",
        };
        int y = 80;
        for (int block = 0; block < 4; ++block) {
            for (const char* line : lines) {
                args.push_back("-draw");
                args.push_back("text 60," + std::to_string(y) + " '" + line + "'");
                y += 22;
            }
            y += 40;
        }
        for (int i = 0; i < 12; ++i) {
            args.push_back("-draw");
            args.push_back("text 880," + std::to_string(80 + i * 40) + " 'Item number " + std::to_string(i + 1) + "'");
        }
        args.push_back("-alpha");
        args.push_back("off");
        args.push_back("PNG24:" + dir / "screen.png");  // RGB, as a screen capture
        testsupport::runProcess(args);
        std::string bytes = testsupport::readFile(dir / "screen.png");
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    return png;
}

// The reference: tesseract called directly on the same PNG, with an engine loaded beforehand and
// one page layout (sparse text). The library reads with two layouts and keeps the better reading,
// so it takes about twice as long.
bool InitDirect(tesseract::TessBaseAPI& api) {
    if (api.Init("/usr/share/tesseract-ocr/5/tessdata", "eng", tesseract::OEM_LSTM_ONLY) != 0) return false;
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    return true;
}

void RecognizeDirect(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& png) {
    Pix* pix = pixReadMem(png.data(), png.size());
    pixSetResolution(pix, 96, 96);
    api.SetImage(pix);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    benchmark::DoNotOptimize(text.get());
    pixDestroy(&pix);
}

web::json::value RecognizeHelper(const std::vector<std::uint8_t>& png) {
    return Lib().recognizeImage(png.data(), static_cast<std::uint32_t>(png.size()), L"en");
}

void BM_DirectTesseract(benchmark::State& state) {
    const std::vector<std::uint8_t>& png = ScreenPng();
    tesseract::TessBaseAPI api;
    if (png.empty() || !InitDirect(api)) {
        state.SkipWithError("no image or no English data");
        return;
    }
    for (auto _ : state) RecognizeDirect(api, png);
}

void BM_RecognizeImage(benchmark::State& state) {
    const std::vector<std::uint8_t>& png = ScreenPng();
    if (!Lib().recognizeImage || png.empty()) {
        state.SkipWithError("library or image missing");
        return;
    }
    RecognizeHelper(png);  // loads the engine
    std::size_t lines = 0;
    for (auto _ : state) {
        web::json::value result = RecognizeHelper(png);
        lines = result.has_field("lines") ? result.at("lines").size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// The first recognition in a language, which loads its data: Korean, on a one-word picture.
void BM_FirstKoreanCallLoadsData(benchmark::State& state) {
    static const std::vector<std::uint8_t> word = [] {
        testsupport::TempDir dir("ondix-bench");
        testsupport::runProcess({"convert", "-font", "NanumGothic", "-pointsize", "24", "label:인식", dir / "w.png"});
        std::string bytes = testsupport::readFile(dir / "w.png");
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    if (!Lib().recognizeImage || word.empty()) {
        state.SkipWithError("library or image missing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lib().recognizeImage(word.data(), static_cast<std::uint32_t>(word.size()), L"ko"));
    }
}

void BM_Synthesis(benchmark::State& state) {
    if (!Lib().initTTS) {
        state.SkipWithError("library missing");
        return;
    }
    SpeechContext* handle = Lib().initTTS();
    double audioSeconds = 0;
    Lib().setCallback(handle, [&](std::uint64_t bytes, const void*, std::int64_t, web::json::value) {
        if (bytes > 44) audioSeconds += (bytes - 44) / 32000.0;
    });
    // One chunk as the speech engine sends it: at most 50 characters, a mark before each word.
    const std::wstring chunk =
        L"<mark name='0:8'/>Settings <mark name='9:13'/>were <mark name='14:19'/>saved <mark name='20:22'/>to "
        L"<mark name='23:26'/>the <mark name='27:40'/>configuration <mark name='41:46'/>file.";
    for (auto _ : state) Lib().speak(handle, chunk, 1);
    state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    Lib().cleanUp(handle);
}

BENCHMARK(BM_DirectTesseract)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RecognizeImage)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FirstKoreanCallLoadsData)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Synthesis)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The two calls in turn, so that a busy machine slows both alike; medians of each.
void PrintOverheadRatio() {
    const std::vector<std::uint8_t>& png = ScreenPng();
    tesseract::TessBaseAPI api;
    if (png.empty() || !Lib().recognizeImage || !InitDirect(api)) return;
    RecognizeDirect(api, png);
    RecognizeHelper(png);
    std::vector<double> direct, helper;
    for (int round = 0; round < 15; ++round) {
        auto start = Clock::now();
        RecognizeDirect(api, png);
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        benchmark::DoNotOptimize(RecognizeHelper(png));
        helper.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(direct.begin(), direct.end());
    std::sort(helper.begin(), helper.end());
    const double d = direct[direct.size() / 2], h = helper[helper.size() / 2];
    std::printf("RecognizeImage of a 1280x800 screen: %.1f ms, direct tesseract call: %.1f ms (medians of %zu "
                "alternating calls); ratio %.2f\n", h, d, direct.size(), h / d);
}

}  // namespace

int main(int argc, char** argv) {
    // tesseract's OpenMP threads slow it down (many times over on a busy machine); the limit is read
    // only when the process starts, so start again with it.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintOverheadRatio();
    benchmark::Shutdown();
    return 0;
}
