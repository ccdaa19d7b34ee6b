// The real Ondix reads our GTK3 test program: Tab to its check box is spoken (the audio reaches an
// ALSA file device) and shown in the larger-text window (read back from a screenshot by tesseract).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_sandbox.h"
#include "gtk_desktop.h"
#include "test_support.h"

namespace {

using testsupport::waitFor;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::size_t sizeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? std::size_t(st.st_size) : 0;
}

void keys(const std::string& xdotoolArguments) {
    std::system(("xdotool search --sync --name '^Ondix GTK Test$' windowfocus --sync " + xdotoolArguments +
                 " >/dev/null 2>&1")
                    .c_str());
}

// The text tesseract reads on the whole screen.
std::string textOnScreen(const std::string& folder) {
    const std::string png = folder + "/screen.png";
    if (std::system(("import -window root " + png + " >/dev/null 2>&1").c_str()) != 0) return {};
    // Sparse text: words anywhere on a mostly empty screen.
    return run("tesseract " + png + " - --psm 11 2>/dev/null");
}

TEST(GtkReadingEndToEnd, TabToTheCheckBoxIsSpokenAndShownInLargePrint) {
    apptest::AppSandbox box;
    box.WriteUserSettings(
        "hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=7\r\n[Text]\r\nmode=1\r\nreadingMode=7\r\n"
        "autoHide=0\r\n");  // the large print stays until the screenshot
    // The default ALSA device of the program's HOME is a file.
    const std::string played = box.home + "/played.raw";
    testsupport::writeFile(box.home + "/.asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" + played +
                                                         "\"; format \"raw\" }\n");
    box.extraEnv = {"JACK_NO_START_SERVER=1"};

    testsupport::GtkDesktop desktop;
    auto focusLines = [&] {
        std::string lines;
        for (std::string l; !(l = desktop.app().waitForLine("focus", std::chrono::milliseconds(0))).empty();)
            lines += l + "\n";
        return lines;
    };
    apptest::AppProcess ondix(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << ondix.Output();

    // Ondix's listeners reach the program on its own time: go back and forth between the text
    // view and the check box until a Tab to the check box is heard.
    // The check box's accessible name differs from its label, so that only Ondix's window shows it.
    desktop.app().send("rename check Stay signed in");
    desktop.app().send("focus check");
    bool heard = waitFor([&] {
        keys("key shift+Tab");
        const std::size_t before = sizeOf(played);
        keys("key Tab");
        return waitFor([&] { return sizeOf(played) > before; }, std::chrono::seconds(2));
    }, std::chrono::seconds(60));
    ASSERT_TRUE(heard) << ondix.Output() << focusLines();

    // Once more, now that everything is set up: the reading plays in full.
    keys("key shift+Tab");
    ASSERT_TRUE(waitFor([&] {
        const std::size_t a = sizeOf(played);
        return waitFor([&] { return sizeOf(played) != a; }, std::chrono::milliseconds(700)) == false;
    }, std::chrono::seconds(20)));
    const std::size_t before = sizeOf(played);
    keys("key Tab");
    ASSERT_TRUE(waitFor([&] { return sizeOf(played) > before + 16000; }, std::chrono::seconds(20)))
        << "played " << sizeOf(played) - before << " bytes";

    // The larger-text window shows the check box's name, which nothing else on the screen shows.
    testsupport::TempDir shots("ondix-shots");
    std::string seen;
    EXPECT_TRUE(waitFor([&] {
        seen = textOnScreen(shots.path());
        return seen.find("signed in") != std::string::npos;
    }, std::chrono::seconds(30)))
        << seen << focusLines();
}

}  // namespace
