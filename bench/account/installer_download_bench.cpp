// A 64 MiB installer through the version check (the answer names a newer version; the installer is
// fetched with the client's 512-byte chunk, written under a temporary name, its size and SHA-256
// checked and renamed), from the call until it is offered; beside it a plain copy of the same file
// on disk and one fetch of the same address by a bare REST-library client with its default chunk,
// written to a file. Prints the medians, the throughputs and their ratios.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <cpprest/filestream.h>
#include <cpprest/http_client.h>

#include "base/DownloadedFiles.h"
#include "account_test_env.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = 64u << 20;
const char* const kPath = "files/Ondix-Setup-2.0.exe";

// The vector is taken by value, so sorting leaves the caller's run order alone. It must not be
// empty, which holds because at least one run is made. With 5 runs this picks the third smallest
// value; with 4 it also picks the third, the upper of the middle two, not their mean.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Valid only for times spent on the whole kSize bytes: 500 ms gives 64 / 0.5 = 128 MiB/s.
double MiBPerSecond(double ms) { return (kSize / double(1 << 20)) / (ms / 1000.0); }

// Returns true only when both files opened, every block was written whole, reading ended at end of
// file and the output closed without error. Nothing forces the data to disk, so the time may be
// mostly that of the page cache.
bool PlainCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool good = in >= 0 && out >= 0;
    // Blocks of 64 KiB, so full reads take the 64 MiB in 1024 rounds.
    std::vector<char> buffer(1 << 16);
    while (good) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            good = n == 0;
            break;
        }
        good = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    }
    if (in >= 0) ::close(in);
    // close comes first in the condition so that the descriptor is released even after a failed
    // copy.
    if (out >= 0) good = ::close(out) == 0 && good;
    return good;
}

bool BareFetch(const testsupport::ServiceStandIn& service, const std::string& to) {
    web::http::client::http_client_config config;
    config.set_timeout(std::chrono::seconds(60));
    const std::string authority = service.trustedAuthority();
    config.set_ssl_context_callback([authority](boost::asio::ssl::context& context) { context.load_verify_file(authority); });
    web::http::client::http_client client(service.baseAddress() + "/" + kPath, config);
    auto file = concurrency::streams::fstream::open_ostream(to).get();
    const web::http::http_response response = client.request(web::http::methods::GET).get();
    response.body().read_to_end(file.streambuf()).get();
    // Closing is waited for inside the timed call, so data still buffered in the stream counts
    // towards the fetch.
    file.close().get();
    return response.status_code() == 200;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 in atoi and is raised to 1, so the medians have a value
    // to pick.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    accounttest::AccountEnvironment env;
    testsupport::ServiceStandIn service;
    if (!service.started()) {
        std::fprintf(stderr, "the service stand-in did not start: %s\n", service.error().c_str());
        return 1;
    }
    env.UseService(service);
    std::string bytes(kSize, '\0');
    // Each byte is bits 13 to 20 of the product: index 1 gives 0xBB, index 2 gives 0x77. The
    // pattern is the same on each start and repeats every 2 MiB.
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    service.putFile(kPath, bytes);
    const std::string source = service.filesFolder() + "/" + kPath;
    // Hashed from the file the service hands out, so putFile has to come first.
    const std::string digest = FileSha256Hex(source).value_or("");
    service.script(R"({"rules": [{"request": "getClientVersionList", "body": {"result": true, "additional_data":
        {"latest_version": {"version_string": "2.0.0.0", "filename": "Ondix-Setup-2.0.exe", "file_size": )" +
                   std::to_string(kSize) + R"(, "download_path": "/)" + kPath + R"(", "sha256": ")" + digest + R"("}}}}]})");

    OndixAccount& account = env.NewAccount();
    account.runningVersion.Set("1.0.0.0");
    testsupport::TempDir scratch("ondix-bench-installer");
    std::vector<double> check, copy, bare;
    // The three measurements alternate within a run, so a drift in machine load touches all of
    // them rather than one series.
    for (int i = 0; i < runs; ++i) {
        const std::string installer = UserDataFolder() + "/Ondix-Setup-2.0.exe";
        ::unlink(installer.c_str());  // else the file already there is offered without a download
        // Without this reset the wait below would see the previous run's path and end at once.
        account.verifiedInstallerPath.Set(wxString());
        const auto begin = Clock::now();
        account.CheckLatestVersion(AccountCompletion(), false);
        if (!testsupport::waitFor([&] { return !account.verifiedInstallerPath.Get().empty(); }, std::chrono::seconds(300))) {
            std::fprintf(stderr, "run %d: the installer was not offered (alerts: %zu)\n", i + 1, env.alerts().size());
            return 1;
        }
        check.push_back(Ms(begin));
        // Called after the time is taken, so it adds nothing to the check, and before the copy, so
        // leftover requests do not disturb that.
        accounttest::AccountEnvironment::WaitForRequestsToEnd();

        const auto copyBegin = Clock::now();
        if (!PlainCopy(source, scratch / "copy")) return 1;
        copy.push_back(Ms(copyBegin));

        const auto bareBegin = Clock::now();
        if (!BareFetch(service, scratch / "bare")) {
            std::fprintf(stderr, "run %d: the bare fetch failed\n", i + 1);
            return 1;
        }
        bare.push_back(Ms(bareBegin));
        std::printf("run %d: version check to offered installer %.0f ms (%.1f MiB/s); plain copy %.0f ms; bare client %.0f ms\n",
                    i + 1, check.back(), MiBPerSecond(check.back()), copy.back(), bare.back());
    }
    const double a = Median(check), b = Median(copy), c = Median(bare);
    std::printf("64 MiB installer, medians of %d runs: through CheckLatestVersion (512-byte chunk) %.0f ms = %.1f MiB/s; "
                "plain copy %.0f ms = %.1f MiB/s; bare REST client (default chunk) %.0f ms = %.1f MiB/s\n",
                runs, a, MiBPerSecond(a), b, MiBPerSecond(b), c, MiBPerSecond(c));
    // All three move the same bytes, so a throughput ratio is the inverse ratio of the times: a
    // copy of 50 ms against a check of 500 ms prints 0.100.
    std::printf("throughput ratios: check / plain copy %.3f; check / bare client %.3f\n", b / a, c / a);
    return 0;
}
