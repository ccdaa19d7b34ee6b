// The X11 back-end tests run inside a toolkit application, as the program does: our own windows
// are toolkit windows, and the toolkit shares the process with the back ends' own connections.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "platform/real/x11/x11_services.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 2;
    platform::setWindows(platform::makeX11Windows());
    platform::setScreen(platform::makeX11Screen());
    int result = RUN_ALL_TESTS();
    platform::setWindows(nullptr);
    platform::setScreen(nullptr);
    wxEntryCleanup();
    return result;
}
