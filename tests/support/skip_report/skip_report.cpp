// Linked into every test program (ondix_add_test): tells ctest what a run that tested nothing was.
//  - Every test that ran was skipped for a reason of its own (a program that is not installed, no
//    root): the program ends with kSkipExitCode, which ctest reports as the test's skip
//    (SKIP_RETURN_CODE), not as a pass. A test program that runs itself as a child for each test
//    (the window tests) is told the child's skip as before: only the first test process of a
//    test ends so.
//  - No test ran, or each one skipped only because the case it was given (ONDIX_*_APP, _CASE) is
//    none of the program's: the program fails, so that a misspelt case name is no green test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The exit code of a skipped test program: SKIP_RETURN_CODE of every test (tests/CMakeLists.txt).
constexpr int kSkipExitCode = 77;

// The words a test skips with when the case it was given is another test's of the same program.
bool otherCase(const std::string& reason) {
    for (const char* words : {"another case of this program", "no program named", "no application named"})
        if (reason.find(words) != std::string::npos) return true;
    return false;
}

class SkipReport : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& part) override {
        if (!part.skipped()) return;
        const std::string reason = part.message() ? part.message() : "";
        if (otherCase(reason)) sawOtherCase_ = true;
        else if (reason_.empty()) reason_ = reason.empty() ? "no reason given" : reason;
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        ++ran_;
        if (!test.result()->Skipped()) {
            ++notSkipped_;
        } else if (sawOtherCase_) {
            ++otherCases_;
        }
        sawOtherCase_ = false;
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (ran_ == 0 || otherCases_ == ran_) {
            const char* cases[] = {"ONDIX_BUSY_CASE", "ONDIX_BUS_CASE", "ONDIX_ROWS_APP", "ONDIX_READ_APP",
                                   "ONDIX_TYPING_APP", "ONDIX_PROGRAM_KEY_APP", "ONDIX_SEARCH_APP",
                                   "ONDIX_REPEATS_APP", "ONDIX_GTK4_APP"};
            std::string given;
            for (const char* name : cases)
                if (const char* value = std::getenv(name)) given += std::string(" ") + name + "=" + value;
            std::printf("No test of this program ran its case: %s (given:%s)\n",
                        ran_ == 0 ? "no test ran" : "each was another case's", given.empty() ? " none" : given.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (notSkipped_ == 0) {
            std::printf("Every test of this program was skipped: %s\n", reason_.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            if (firstTestProcess()) std::_Exit(kSkipExitCode);
        }
    }

    // The variable names the first test process; its children inherit it.
    static bool firstTestProcess() {
        const char* first = std::getenv("ONDIX_FIRST_TEST_PROCESS");
        return first && std::atol(first) == long(::getpid());
    }

    int ran_ = 0, notSkipped_ = 0, otherCases_ = 0;
    bool sawOtherCase_ = false;
    std::string reason_;
};

// Registered before main() runs. Its program end comes after gtest printed its summary and wrote
// its reports.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport);
    ::setenv("ONDIX_FIRST_TEST_PROCESS", std::to_string(::getpid()).c_str(), 0);
    return true;
}();

}  // namespace
