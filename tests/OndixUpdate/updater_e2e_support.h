// What the updater's end-to-end tests share: the real OndixUpdate and OndixAdmin in a sandbox program
// folder under Xvfb against the service stand-in, a recording program in place of the main program,
// and the manifest, item and record helpers.
#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "service_standin.h"
#include "test_support.h"

namespace updatertest {

extern const char* const kMdt;
extern const std::time_t kMdtSeconds;  // kMdt in seconds since the epoch
extern const std::time_t kOldTime;     // older than kMdt
extern const char* const kTitle;       // the updater's window and message

using testsupport::modifiedAt;
using testsupport::setModified;
// A manifest item of that size with the time kMdt; `extra` adds fields (", ...").
std::string Item(const std::string& path, const std::string& name, std::size_t size, const std::string& extra = "");
std::string Bytes(char seed, std::size_t size);
// The processes whose image is `image`.
std::vector<int> ProcessesOf(const std::string& image);

// One line of the recording program: pid, uid, arguments.
struct Recorded {
    int pid = 0;
    unsigned uid = 0;
    std::string arguments;
};

class UpdaterE2E : public ::testing::Test {
protected:
    void SetUp() override;
    // The programs started from the sandbox's program folder end before the sandbox goes.
    void TearDown() override;
    void UseRecordingProgram(const std::string& at) const;

    std::string Manifest() const { return box.data + "/Ondix/items.json"; }
    void WriteManifest(const std::vector<std::string>& items) const;
    // The updater with these arguments (run through `asUser` when that is set).
    std::unique_ptr<apptest::AppProcess> Start(const std::vector<std::string>& arguments) const;
    // Runs the updater to its end, answering its message with Return when it shows one.
    std::optional<int> Run(const std::vector<std::string>& arguments) const;
    std::vector<Recorded> Records() const;
    // The records once there are `count` (the restarted program writes its own after the updater ended).
    std::vector<Recorded> WaitForRecords(std::size_t count) const;
    // The descriptors each recorded program had at its start, as "0 1 2".
    std::vector<std::string> Descriptors() const;
    int FileRequests(const std::string& filePath) const;

    testsupport::ServiceStandIn service;
    apptest::AppSandbox box;
    std::string record = box.dir / "record";
    // A command put before the updater (and the main program the test starts), e.g. a user switch.
    std::vector<std::string> asUser;
};

}  // namespace updatertest
