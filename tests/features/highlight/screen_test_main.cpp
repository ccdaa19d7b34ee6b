// Entry of the window tests on a virtual screen: the toolkit is started, the services installed,
// the tests run, and a controller one of them built is shut down before the toolkit ends.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "features/controller/ScreenFeatureController.h"
#include "screen_test_support.h"

namespace screentest {
ScreenTestEnv* gEnv = nullptr;
}

namespace {

// A failed toolkit assertion would wait for a person to close its message box.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "toolkit assertion %s(%d) %s: %s %s\n", file.utf8_str().data(), line,
                 func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    wxSetAssertHandler(ReportAssert);
    int result = 0;
    {
        screentest::ScreenTestEnv env;
        screentest::gEnv = &env;
        result = RUN_ALL_TESTS();
        if (ScreenFeatureController* controller = ScreenFeatureController::Published()) controller->Close();
        screentest::PumpFor(std::chrono::milliseconds(100));
        screentest::gEnv = nullptr;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
