// Downloads from the service stand-in in this process, as the updater and OndixAdmin make them: a
// body that trickles in is dropped at a deadline its length sets (the time-out alone bounds only
// each read), a cancel ends a transfer that waits for bytes at once, and a kept connection that the
// service closed while it was idle is not used: the request goes once on a new connection.
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "base/ServiceClient.h"
#include "platform/core/registry.h"
#include "service_standin.h"
#include "test_support.h"

namespace {

class ServiceTransfers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        service.writeMachineRegistry(dir / "machine.ini");
        platform::setRegistry(platform::makeFileRegistry(dir / "user.ini", dir / "machine.ini", false));
    }

    static DownloadRequest GetFile(const std::string& file, std::chrono::seconds timeout) {
        DownloadRequest request;
        request.name = "getFile";
        request.fields = {ServiceField::Text("file_path", file)};
        request.timeout = timeout;
        return request;
    }

    // The stand-in's log line of the last request of that file.
    testsupport::LoggedRequest LastOf(const std::string& file) const {
        testsupport::LoggedRequest last;
        for (const auto& r : service.log())
            if (r.field("file_path") == file) last = r;
        return last;
    }

    testsupport::ServiceStandIn service;
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir dir{"ondix-transfers"};
};

TEST_F(ServiceTransfers, ABodyMustArriveWithinATimeItsLengthSets) {
    const struct Case {
        const char* name;
        std::string body;
        int bytesPerPiece;
        double secondsPerPiece;
        bool complete;
    } cases[] = {
        // Each piece (the library's read size) comes well within the time-out of a read, the whole
        // far slower than the slowest pace.
        {"2 KiB, 512 bytes a second", std::string(2048, 'a'), 512, 1, false},
        // Twice the slowest pace a transfer may keep on the whole.
        {"64 KiB at 16 KiB a second", std::string(64 * 1024, 'b'), 4096, 0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("ondix_win/") + (c.complete ? "paced" : "dripped") + ".bin";
        service.putFile(file, c.body);
        service.script(R"({"rules": [{"request": "getFile", "file": ")" + file + R"(", "drip": {"bytes": )" +
                       std::to_string(c.bytesPerPiece) + R"(, "every": )" + std::to_string(c.secondsPerPiece) +
                       "}}]}");
        const DownloadResult result =
            DownloadToFile(GetFile(file, std::chrono::seconds(2)), dir / (c.complete ? "paced" : "dripped"));
        EXPECT_TRUE(result.answered);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.bodyWritten, c.complete);
        EXPECT_EQ(testsupport::readFile(dir / (c.complete ? "paced" : "dripped")).size() == c.body.size(), c.complete);
        // The stand-in stops at the first piece after the client went.
        ASSERT_TRUE(testsupport::waitFor([&] { return !LastOf(file).line.empty(); },
                                         testsupport::scaledBound(std::chrono::seconds(30))));
        if (!c.complete) { EXPECT_LT(LastOf(file).sent, static_cast<long long>(c.body.size())) << LastOf(file).line; }
    }
}

TEST_F(ServiceTransfers, ACancelEndsATransferThatWaitsForTheNextBytes) {
    // The head comes at once, the body's first byte only after a minute, well within the time-out.
    const std::string file = "ondix_win/slow.bin";
    service.putFile(file, "slow bytes");
    service.script(R"({"rules": [{"request": "getFile", "file": ")" + file + R"(", "drip": {"bytes": 1, "every": 60}}]})");
    std::atomic<bool> cancel{false};
    DownloadRequest request = GetFile(file, std::chrono::seconds(90));
    request.cancel = &cancel;
    // Cancelled once the head is in: the transfer then waits for the body's bytes.
    request.onHead = [&](int, std::optional<std::uint64_t>) { cancel = true; };
    auto transfer = std::async(std::launch::async, [&] { return DownloadToFile(request, dir / "slow"); });
    ASSERT_EQ(transfer.wait_for(testsupport::scaledBound(std::chrono::seconds(20))), std::future_status::ready)
        << "the cancelled transfer still waits for the next byte";
    const DownloadResult result = transfer.get();
    EXPECT_TRUE(result.answered);
    EXPECT_FALSE(result.bodyWritten);
}

TEST_F(ServiceTransfers, AKeptConnectionTheServiceClosedWhileIdleIsNotUsed) {
    // The first answer keeps its connection open without a word and closes it when it stays idle.
    service.putFile("ondix_win/first.bin", "the first file");
    service.putFile("ondix_win/second.bin", "the second file");
    service.script(R"({"rules": [{"request": "getFile", "file": "ondix_win/first.bin", "keep_open": true,
                                  "idle_close": 0.2}]})");
    const DownloadResult first = DownloadToFile(GetFile("ondix_win/first.bin", std::chrono::seconds(30)), dir / "first");
    ASSERT_TRUE(first.bodyWritten);
    ASSERT_TRUE(testsupport::waitFor([&] { return service.idleClosings() == 1; },
                                     testsupport::scaledBound(std::chrono::seconds(15))));
    const DownloadResult second =
        DownloadToFile(GetFile("ondix_win/second.bin", std::chrono::seconds(30)), dir / "second");
    EXPECT_TRUE(second.bodyWritten);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(testsupport::readFile(dir / "second"), "the second file");
    // Sent once, and answered.
    ASSERT_TRUE(service.waitForRequests(2));
    int asked = 0;
    for (const auto& r : service.log())
        if (r.field("file_path") == "ondix_win/second.bin") ++asked;
    EXPECT_EQ(asked, 1);
}

}  // namespace
