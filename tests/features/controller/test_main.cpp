// Entry of the window tests of the screen features. The controller, the magnifier and the
// configuration lock are one per process, as in the program, so every test runs in a process of its
// own: without ONDIX_FEATURES_TEST_CHILD the executable starts itself once for each test that
// --gtest_filter selects and reports; a child initialises the toolkit and runs the one test it was
// given.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "test_support.h"

namespace {

constexpr const char* kChildVariable = "ONDIX_FEATURES_TEST_CHILD";

// gtest's filter syntax: patterns with * and ? separated by ':', negative ones after a '-'.
bool Glob(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') return Glob(pattern + 1, name) || (*name && Glob(pattern, name + 1));
    return *name && (*pattern == '?' || *pattern == *name) && Glob(pattern + 1, name + 1);
}

bool AnyMatches(const std::string& patterns, const std::string& name) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(':', start);
        if (end == std::string::npos) end = patterns.size();
        if (Glob(patterns.substr(start, end - start).c_str(), name.c_str())) return true;
        start = end + 1;
    }
    return false;
}

bool Selected(const std::string& filter, const std::string& name) {
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    return AnyMatches(positive.empty() ? "*" : positive, name) && !(dash != std::string::npos && AnyMatches(negative, name));
}

std::vector<std::string> SelectedTests() {
    const std::string filter = testing::GTEST_FLAG(filter);
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
        {
            std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            if (Selected(filter, name)) names.push_back(name);
        }
    }
    return names;
}

int RunEachInItsOwnProcess(const std::string& self) {
    int failed = 0;
    for (const std::string& name : SelectedTests()) {
        testsupport::ProcessResult result = testsupport::runProcess(
            {self, "--gtest_filter=" + name}, testsupport::scaledBound(std::chrono::seconds(300)), {std::string(kChildVariable) + "=1"});
        const bool passed = result.exitCode == 0;
        std::printf("[%s] %s\n", passed ? "  PASSED  " : "  FAILED  ", name.c_str());
        if (!passed) {
            ++failed;
            std::printf("%s\n", result.output.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d test(s) failed\n", failed);
    return failed == 0 ? 0 : 1;
}

int RunHere(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv(kChildVariable)) return RunHere(argc, argv);
    return RunEachInItsOwnProcess("/proc/self/exe");
}
