// The start of the real program. What it loads: its start needs neither the web view of the release notes
// (WebKit with its GStreamer and GL stack), nor an OpenGL driver, nor the program's own tesseract
// module, nor the helper library's (the helper itself loads at start, for speech), nor OpenCV's
// video input and image files (with GStreamer, FFmpeg and GDAL); those come when first used. (The vendor-neutral GL dispatch libraries that OpenCV's core links may load:
// they load no driver until a GL call is made.) The line it writes when the dashboard is on the
// screen, drawn, which is where the start-up's benchmark stops its clock too; and its own windows
// on the accessibility bus, whose toolkit bridge it starts after that.
#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "app_screen.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "test_support.h"

namespace {

std::set<std::string> MappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos) files.insert(line.substr(slash + line.substr(slash).rfind('/') + 1));
    }
    return files;
}

bool AnyStartsWith(const std::set<std::string>& names, const std::string& prefix) {
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Loading, StartLoadsNoWebViewNoOpenGlDriverAndNoHeavyModule) {
    apptest::AppSandbox box;
    apptest::AppProcess app(box, {});
    // The whole start, the screen features (which load the helper library) included.
    ASSERT_TRUE(box.WaitForTrace("started normal", 1, testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
    const std::set<std::string> files = MappedFiles(app.pid());
    ASSERT_TRUE(AnyStartsWith(files, "libgtk-3.so")) << "the maps were read";
    EXPECT_TRUE(AnyStartsWith(files, "libOndixHelper.so")) << "the screen features load the helper at start";
    for (const char* library : {"libOndixWebView.so", "libwebkit2gtk", "libgstreamer", "libGLX_mesa", "libEGL_mesa",
                                "libLLVM", "swrast_dri", "libOndixTesseract.so", "libOndixHelperOcr.so",
                                "libtesseract", "libOndixVideo.so",
                                "libopencv_videoio", "libopencv_imgcodecs", "libgdal", "libavcodec"})
        EXPECT_FALSE(AnyStartsWith(files, library)) << library << " is loaded at start";
    // The start decodes the pictures of its first windows ahead, on another thread: each one the
    // windows then load, and none they do not.
    EXPECT_TRUE(box.WaitForTrace("pictures decoded ahead and not taken: 0", 1, std::chrono::seconds(5)))
        << app.Output();
}

// Libraries the program uses only after its start are loaded when first used, not linked: the
// loader would map and relocate them (and what they link) before the program's first line runs.
// PortAudio (with ALSA and JACK) comes with the speech engine, TBB with the modules that need it.
TEST(Loading, ProgramDoesNotLinkWhatItLoadsWhenFirstUsed) {
    const testsupport::ProcessResult ldd = testsupport::runProcess({"ldd", testsupport::binDir() + "/Ondix"});
    ASSERT_EQ(ldd.exitCode, 0) << ldd.output;
    ASSERT_NE(ldd.output.find("libgtk-3.so"), std::string::npos) << ldd.output;
    for (const char* library : {"libportaudio", "libasound", "libjack", "libtbb", "libOndixWebView.so",
                                "libwebkit2gtk", "libopencv_videoio"})
        EXPECT_EQ(ldd.output.find(library), std::string::npos) << library << " is linked";
}

// With a window manager on the display, as on a desktop: the moment the program says the dashboard
// is painted, the screen shows it drawn; the settings pages follow when the program is idle.
TEST(Loading, DashboardPaintedLineComesWithTheDashboardOnTheScreen) {
    apptest::DesktopWindowManager windowManager;
    ASSERT_TRUE(windowManager.running()) << "evilwm is not installed (scripts/install-deps.sh installs it)";
    apptest::ScreenCentre screen;
    ASSERT_TRUE(screen.Ready());
    ASSERT_FALSE(screen.DashboardDrawn());

    apptest::AppSandbox box;
    apptest::AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("dashboard painted", 1, testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
    EXPECT_TRUE(screen.DashboardDrawn()) << "the dashboard is not on the screen yet";
    const std::vector<std::string> lines = box.TraceLines();
    const auto shown = std::find(lines.begin(), lines.end(), "dashboard shown");
    const auto painted = std::find(lines.begin(), lines.end(), "dashboard painted");
    EXPECT_LT(shown, painted);
    EXPECT_TRUE(box.WaitForTrace("settings pages built", 1, testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
}

namespace {

// What one look at the accessibility bus's desktop found: whether the program stood there with its
// dashboard, and what each application there was (process id, windows) or which read failed, for
// the message of a wait that ran out.
struct DesktopLook {
    bool found = false;
    std::string seen;
};

const char* FailureName(platform::CallError error) {
    switch (error) {
        case platform::CallError::Timeout: return "no answer in time";
        case platform::CallError::ElementNotAvailable: return "gone";
        case platform::CallError::NotSupported: return "not supported";
        default: return "failed";
    }
}

DesktopLook LookAtDesktop(platform::Automation& automation, pid_t pid, const std::wstring& windowName) {
    DesktopLook look;
    auto root = automation.getRootElement();
    if (!root.ok() || !root.value()) {
        look.seen = "no desktop\n";
        return look;
    }
    auto program = root.value()->rawFirstChild();
    for (; program.ok() && program.value(); program = program.value()->rawNextSibling()) {
        const auto id = program.value()->getCurrent<std::int32_t>(platform::property::ProcessId);
        look.seen += "application of process " + (id.ok() ? std::to_string(id.value()) : FailureName(id.error()));
        if (!id.ok() || id.value() != pid) {
            look.seen += "\n";
            continue;
        }
        auto window = program.value()->rawFirstChild();
        for (; window.ok() && window.value(); window = window.value()->rawNextSibling()) {
            const auto name = window.value()->currentName();
            look.seen += name.ok() ? ", window \"" + platform::toUtf8(name.value()) + "\""
                                   : std::string(", a window's name: ") + FailureName(name.error());
            if (name.ok() && name.value() == windowName) look.found = true;
        }
        if (!window.ok()) look.seen += std::string(", its windows: ") + FailureName(window.error());
        look.seen += "\n";
        if (look.found) return look;
    }
    if (!program.ok()) look.seen += std::string("the next application: ") + FailureName(program.error()) + "\n";
    if (look.seen.empty()) look.seen = "no application\n";
    return look;
}

// Has the accessibility registry list an application that is not on the bus (a bus name nobody
// holds), as it keeps one that ended while the registry started: the registry missed its end. True
// when the registry took it.
bool ListEndedApplication() {
    const testsupport::ProcessResult address = testsupport::runProcess(
        {"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
         "org.a11y.Bus.GetAddress"});
    const std::size_t open = address.output.find('\'');
    const std::size_t close = address.output.rfind('\'');
    if (address.exitCode != 0 || open == std::string::npos || close <= open) return false;
    const testsupport::ProcessResult embed = testsupport::runProcess(
        {"gdbus", "call", "--address", address.output.substr(open + 1, close - open - 1), "--dest",
         "org.a11y.atspi.Registry", "--object-path", "/org/a11y/atspi/accessible/root", "--method",
         "org.a11y.atspi.Socket.Embed", "(':1.999999', objectpath '/org/a11y/atspi/accessible/root')"});
    return embed.exitCode == 0;
}

std::string TraceText(const apptest::AppSandbox& box) {
    std::string text;
    for (const std::string& line : box.TraceLines()) text += "  " + line + "\n";
    return text;
}

}  // namespace

// Assistive programs find the program's own windows: once the dashboard is on the screen, the
// program stands on the accessibility bus's desktop with its dashboard. Also when the desktop still
// lists, before it, an application that has ended (which answers nothing).
TEST(Loading, OwnWindowsReachAssistivePrograms) {
    ASSERT_TRUE(ListEndedApplication());
    apptest::AppSandbox box;
    apptest::AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("dashboard painted", 1, testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
    // The program registers on the bus and answers for its windows on its own time: slower sanitized,
    // and on a busy machine, each of its answers may take a while.
    const auto answerBound = testsupport::scaledBound(std::chrono::seconds(5));
    auto automation = platform::makeAtspiAutomation(static_cast<int>(answerBound.count()));
    DesktopLook look;
    const bool found = testsupport::waitFor(
        [&] {
            look = LookAtDesktop(*automation, app.pid(), L"Ondix");
            return look.found;
        },
        testsupport::scaledBound(std::chrono::seconds(60)));
    if (found) return;
    const std::optional<int> ended = app.WaitExit(std::chrono::milliseconds(0));
    ADD_FAILURE() << "the dashboard is not on the accessibility bus; the last look found:\n"
                  << look.seen << "the program's steps:\n" << TraceText(box)
                  << (ended ? "the program has ended, with " + std::to_string(*ended) + "\n" : "the program runs\n")
                  << app.Output();
}

// Where the program cannot reach the accessibility bus when it starts the toolkit's bridge, assistive
// programs will not find its windows: it says so on its output instead of leaving it to be guessed.
TEST(Loading, BridgeThatCannotStartIsSaid) {
    apptest::AppSandbox box;
    box.extraEnv = {"AT_SPI_BUS_ADDRESS=unix:path=" + std::string(box.dir / "no-bus")};
    apptest::AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("dashboard painted", 1, testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
    EXPECT_TRUE(box.WaitForTrace("toolkit accessibility not started", 1,
                                 testsupport::scaledBound(std::chrono::seconds(30))))
        << TraceText(box) << app.Output();
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return app.Output().find("accessibility bridge did not start") != std::string::npos; },
        testsupport::scaledBound(std::chrono::seconds(10))))
        << app.Output();
}
