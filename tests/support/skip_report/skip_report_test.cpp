// A test program that tested nothing tells ctest so: every test skipped for a reason of its own ends
// it with the skip code (77), every test skipped as another case's (a misspelt case name) or no test
// run fails it, and a run in which a test ran passes as before. Run on this program itself, started
// as a test program of its own with the case in its environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

bool child() { return std::getenv("ONDIX_SKIP_REPORT_CHILD") != nullptr; }

std::string given() {
    const char* value = std::getenv("ONDIX_SKIP_REPORT_CASE");
    return value ? value : "";
}

// The cases of the child program: as the reading tests pick theirs.
TEST(SkipReportChild, First) {
    if (!child()) return;
    if (given() != "first" && given() != "missing") GTEST_SKIP() << "another case of this program";
    if (given() == "missing") GTEST_SKIP() << "the program is not installed";
}

TEST(SkipReportChild, Second) {
    if (!child()) return;
    if (given() != "second") GTEST_SKIP() << "another case of this program";
}

TEST(SkipReport, ARunThatTestedNothingIsNoPass) {
    struct Case {
        const char* name;
        std::string given;
        std::string filter;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"a case runs", "first", "SkipReportChild.*", 0},
        {"the other case runs", "second", "SkipReportChild.*", 0},
        {"the case's program is missing: skipped", "missing", "SkipReportChild.*", 77},
        {"a misspelt case: fails", "frist", "SkipReportChild.*", 1},
        {"no case named: fails", "", "SkipReportChild.*", 1},
        {"no test runs: fails", "first", "NoSuchTest.*", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child is a first test process, as ctest starts one.
        const auto result = testsupport::runProcess(
            {"env", "-u", "ONDIX_FIRST_TEST_PROCESS", "ONDIX_SKIP_REPORT_CHILD=1", "ONDIX_SKIP_REPORT_CASE=" + c.given,
             self(), "--gtest_filter=" + c.filter},
            std::chrono::seconds(60));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    }
}

// A test program that a test program runs as its child (the window tests run each test so) ends as
// gtest ends it when all its tests skipped: its parent reads the skip as before.
TEST(SkipReport, AChildTestProgramThatSkippedEndsAsBefore) {
    const auto result = testsupport::runProcess(
        {"env", "ONDIX_SKIP_REPORT_CHILD=1", "ONDIX_SKIP_REPORT_CASE=missing", self(),
         "--gtest_filter=SkipReportChild.*"},
        std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace

