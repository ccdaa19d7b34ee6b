// Entry of the in-process window tests of the application. The application object, the
// controller and the configuration lock are one per process, as in the program, so each test runs
// in a process of its own: without ONDIX_APP_TEST_CHILD the executable starts itself once per test
// and reports; a child makes an OndixApp the application, starts the toolkit (without OnInit: a
// test runs it when it wants the whole start-up) and runs the one test it was given.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "OndixApp.h"
#include "test_support.h"

namespace {

constexpr const char* kChildVariable = "ONDIX_APP_TEST_CHILD";

int RunEachInItsOwnProcess() {
    int failed = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            auto result = testsupport::runProcess({"/proc/self/exe", "--gtest_filter=" + name},
                                                  std::chrono::seconds(120), {std::string(kChildVariable) + "=1"});
            std::printf("[%s] %s\n", result.exitCode == 0 ? "  PASSED  " : "  FAILED  ", name.c_str());
            if (result.exitCode != 0) {
                ++failed;
                std::printf("%s\n", result.output.c_str());
                if (result.exitCode == -1) std::printf("(the test did not end within 120 s and was killed)\n");
            }
            std::fflush(stdout);
        }
    }
    std::printf("%d test(s) failed\n", failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv(kChildVariable) && testing::GTEST_FLAG(filter) == "*") return RunEachInItsOwnProcess();
    wxApp::SetInstance(new OndixApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::_Exit(result);  // the program's windows and threads end with the process, as in the program
}
