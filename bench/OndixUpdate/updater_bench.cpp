// The real updater in update mode against the service stand-in on loopback: 200 outdated items of
// 512 KiB (100 MiB) installed, from the process start to its exit; beside it a plain copy of the
// same files on the same disk. Prints the medians, the throughputs and their ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app_sandbox.h"
#include "service_standin.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 512 * 1024;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    testsupport::ServiceStandIn service;
    if (!service.started()) {
        std::fprintf(stderr, "the service stand-in did not start: %s\n", service.error().c_str());
        return 1;
    }
    std::string manifest = R"({"items": [)";
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes(kFileSize, '\0');
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + i) & 0xff);
        service.putFile("ondix_win/bench/" + Name(i), bytes);
        manifest += std::string(i ? ", " : "") + R"({"path": "/bench", "name": ")" + Name(i) +
                    R"(", "mdt": "2024-03-01T09:30:00+0900", "size": )" + std::to_string(kFileSize) + "}";
    }
    manifest += "]}";
    const double mebibytes = kFiles * static_cast<double>(kFileSize) / (1024.0 * 1024.0);

    std::vector<double> updater, copy;
    for (int run = 0; run < runs; ++run) {
        apptest::AppSandbox box;
        ::unlink(box.Binary().c_str());  // no main program to stop or start again
        // The updater, and OndixAdmin, which writes the files for it.
        testsupport::placeProgram(testsupport::binDir() + "/OndixUpdate", box.prog + "/OndixUpdate");
        testsupport::placeProgram(testsupport::binDir() + "/OndixAdmin", box.prog + "/OndixAdmin");
        service.writeMachineRegistry(box.MachineRegistry());
        testsupport::writeFile(box.data + "/Ondix/items.json", manifest);
        box.extraEnv = {"ONDIX_TEST_CONNECTIVITY=0", "ONDIX_TEST_CA_FILE=" + service.trustedAuthority(),
                        "XDG_CONFIG_HOME=" + box.home + "/.config", "LANGUAGE=", "LANG=en_US.UTF-8"};
        const auto start = Clock::now();
        // The process helper puts the (absent) main program after the launcher: an argument the
        // updater does not read.
        apptest::AppProcess process(box, {}, {box.prog + "/OndixUpdate", "--update"});
        const auto code = process.WaitExit(std::chrono::minutes(10));
        updater.push_back(Seconds(start));
        const int installed = static_cast<int>(std::count_if(
            std::filesystem::directory_iterator(box.prog + "/bench"), std::filesystem::directory_iterator(),
            [](const auto& e) { return e.path().extension() == ".bin"; }));
        if (code != 0 || installed != kFiles || box.CountTrace("updater progress 100 -1") != 1) {
            std::fprintf(stderr, "run %d: exit %d, %d files installed\n%s\n", run, code.value_or(-1), installed,
                         process.Output().c_str());
            return 1;
        }

        testsupport::TempDir target("ondix-copy");
        const auto copyStart = Clock::now();
        for (int i = 0; i < kFiles; ++i) {
            std::filesystem::copy_file(service.filesFolder() + "/ondix_win/bench/" + Name(i), target / Name(i));
        }
        ::sync();
        copy.push_back(Seconds(copyStart));
    }
    const double u = Median(updater), c = Median(copy);
    std::printf("updater --update, %d files, %.0f MiB: %.2f s start to exit (%.1f MiB/s), median of %d\n", kFiles,
                mebibytes, u, mebibytes / u, runs);
    std::printf("plain copy of the same files (with sync): %.3f s (%.1f MiB/s)\n", c, mebibytes / c);
    std::printf("updater throughput / copy throughput: %.3f\n", c / u);
    return 0;
}
