// The configuration store: one getter, one setter, and the write-back of all settings (about fifty
// rewrites in a row, as the settings window does before it copies the settings), on a full file
// (about seventy entries) in a temporary folder; and one getter on a settings file grown to a
// few megabytes (a broken writer or a sync tool), where what a read costs shows most, and the first
// read of a file just under the largest read. The getters
// read a file that has not changed for a while (the store trusts the stamp of a file only once it
// has settled for a second after a change); OneGetterAfterAWrite reads right after a write.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "platform/core/paths.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/LoadedConfigFile.h"
#include "shell/config/RegistryIntegration.h"
#include "test_support.h"

namespace {

class FullSettingsFile {
public:
    FullSettingsFile() : dataHome_("XDG_DATA_HOME", dir_.path()) {
        platform::setPaths(platform::makeSystemPaths());
        CreateConfigLock();
        WriteConfigString("/deviceId", "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
        SetFeatures("q2v0ZXN0IGFjY291bnQgcmVjb3JkIGRhdGEgaW4gYmFzZTY0IGZvcm0=");
        SetToken("dG9rZW4tdG9rZW4tdG9rZW4tdG9rZW4tdG9rZW4tdG9rZW4=");
        SetDisplayName("Reader");
        SetDeviceName("desk-7");
        SetVersion("1.0.0.1");
        WriteConfigLong("/hideOnStartup", 0);
        WriteBackAllSettings();
        for (const char* key : {"/Camera/muteVoice", "/Camera/hideStatus", "/Camera/hidePIP",
                                "/Camera/autoPlay", "/Camera/AI", "/Camera/ignoreGestures",
                                "/Window/state", "/Window/left", "/Window/top", "/Window/menuState",
                                "/OCR/engine", "/Magnifier/smoothEdge"})
            WriteConfigLong(key, 0);
        WriteConfigLong("/Window/right", 800);
        WriteConfigLong("/Window/bottom", 600);
        WriteConfigLong("/Text/width", 50);
        WriteConfigString("/Camera/lastDevice", "USB Camera");
        WriteConfigLong("/\"USB Camera\"/flip", 0);
        WriteConfigLong("/\"USB Camera\"/orientation", 0);
        SetOcrLanguage(0, "ko");
        SetOcrLanguage(1, "kor");
    }
    // Waits until the file's last change is more than the store's second of settling ago.
    static void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }
    ~FullSettingsFile() {
        DeleteConfigLock();
        platform::setPaths(nullptr);
    }
    std::string path() const { return dir_ / "Ondix/Ondix.ini"; }
    size_t entries() const {
        const std::string text = testsupport::readFile(path());
        size_t count = 0;
        for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) ++count;
        return count;
    }

private:
    testsupport::TempDir dir_{"ondix-bench"};
    testsupport::ScopedEnv dataHome_;
};

void OneGetter(benchmark::State& state) {
    FullSettingsFile file;
    state.counters["entries"] = static_cast<double>(file.entries());
    FullSettingsFile::LetSettle();
    for (auto _ : state) benchmark::DoNotOptimize(GetReaderRate());
}
BENCHMARK(OneGetter)->Unit(benchmark::kMicrosecond);

void OneGetterAfterAWrite(benchmark::State& state) {
    FullSettingsFile file;
    for (auto _ : state) {
        state.PauseTiming();
        SetReaderRate(50);
        state.ResumeTiming();
        benchmark::DoNotOptimize(GetReaderRate());
    }
}
BENCHMARK(OneGetterAfterAWrite)->Unit(benchmark::kMicrosecond);

// The full file with `lines` more entries of about 40 bytes each in a group no key uses.
void OneGetterOnAGrownFile(benchmark::State& state) {
    FullSettingsFile file;
    std::string grown = testsupport::readFile(file.path());
    grown += "[Grown]\r\n";
    for (int64_t i = 0; i < state.range(0); ++i)
        grown += "entry" + std::to_string(i) + "=some value that nobody reads\r\n";
    testsupport::writeFile(file.path(), grown);
    state.counters["bytes"] = static_cast<double>(grown.size());
    FullSettingsFile::LetSettle();
    for (auto _ : state) benchmark::DoNotOptimize(GetReaderRate());
}
BENCHMARK(OneGetterOnAGrownFile)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

// The first read of a settings file just under the largest the store reads (4 MiB): the start of
// a program that finds such a file waits for it.
void FirstReadOfANearCapFile(benchmark::State& state) {
    testsupport::TempDir dir("ondix-bench");
    std::string text = "hideOnStartup=0\r\n[Reader]\r\nrate=3\r\n[Grown]\r\n";
    for (int i = 0; text.size() < 4'100'000; ++i)
        text += "entry" + std::to_string(i) + "=a value that a broken writer wrote again and again\r\n";
    const std::string path = dir / "Ondix.ini";
    testsupport::writeFile(path, text);
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        LoadedConfigFile loaded;
        benchmark::DoNotOptimize(loaded.Refresh(path, {}));
    }
}
BENCHMARK(FirstReadOfANearCapFile)->Unit(benchmark::kMillisecond);

void OneSetter(benchmark::State& state) {
    FullSettingsFile file;
    std::int32_t rate = 0;
    for (auto _ : state) SetReaderRate(rate++ % 100);
}
BENCHMARK(OneSetter)->Unit(benchmark::kMicrosecond);

void WriteBackAll(benchmark::State& state) {
    FullSettingsFile file;
    state.counters["entries"] = static_cast<double>(file.entries());
    for (auto _ : state) WriteBackAllSettings();
}
BENCHMARK(WriteBackAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
