// The real Ondix reads our GTK3 test program: Tab to its check box is spoken (the audio reaches an
// ALSA file device) and shown in the larger-text window (read back from a screenshot by tesseract);
// with the program key held in its entry, the caret highlight stands on the entry's caret as the
// program reports it over AT-SPI2 (read here with libatspi).
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <sstream>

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

// The caret of the focused text of the test program as AT-SPI2 gives it: the screen boxes of the
// characters before and at the caret.
struct CaretBoxes {
    int offset = -1;
    AtspiRect before{}, at{};
};

AtspiAccessible* focusedText(AtspiAccessible* node, int depth) {
    if (!node || depth > 16) return nullptr;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states) g_object_unref(states);
    if (focused) {
        if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
            g_object_unref(text);
            return static_cast<AtspiAccessible*>(g_object_ref(node));
        }
    }
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count && i < 200; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        AtspiAccessible* found = focusedText(child, depth + 1);
        if (child) g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

std::optional<CaretBoxes> caretOfProgram(pid_t pid) {
    std::optional<CaretBoxes> result;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps && !result; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (pid_t(atspi_accessible_get_process_id(app, nullptr)) == pid) {
            if (AtspiAccessible* found = focusedText(app, 0)) {
                AtspiText* text = atspi_accessible_get_text_iface(found);
                CaretBoxes boxes;
                boxes.offset = atspi_text_get_caret_offset(text, nullptr);
                auto box = [&](int offset) {
                    AtspiRect* r = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr);
                    AtspiRect out = r ? *r : AtspiRect{};
                    g_free(r);
                    return out;
                };
                if (boxes.offset > 0) {
                    boxes.before = box(boxes.offset - 1);
                    boxes.at = box(boxes.offset);
                    result = boxes;
                }
                g_object_unref(text);
                g_object_unref(found);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return result;
}

// The top-left corners of the shown 240 x 240 windows (the highlight windows) on the screen.
std::vector<std::pair<int, int>> highlightWindows() {
    std::vector<std::pair<int, int>> found;
    std::istringstream tree(run("xwininfo -root -tree 2>/dev/null"));
    for (std::string line; std::getline(tree, line);) {
        const auto size = line.find(" 240x240+");
        if (size == std::string::npos) continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        // The last field is the position on the screen ("+x+y", either may be negative).
        const auto absolute = line.rfind(" +");
        int x = 0, y = 0;
        if (absolute == std::string::npos || absolute < size || std::sscanf(line.c_str() + absolute, " +%d+%d", &x, &y) != 2)
            continue;
        if (run("xwininfo -id " + id + " 2>/dev/null").find("Map State: IsViewable") == std::string::npos) continue;
        found.emplace_back(x, y);
    }
    return found;
}

}  // namespace

// Held in the entry, the program key shows the caret highlight centred on the entry's caret: its
// centre lies on the characters on both sides of the caret that AT-SPI2 reports.
TEST(GtkReadingEndToEnd, TheProgramKeyHeldInTheEntryHighlightsItsCaret) {
    apptest::AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=7\r\n");
    // A sound device (a file), so that the voice finds sound and no message about it takes the focus.
    testsupport::writeFile(box.home + "/.asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                                         box.home + "/played.raw\"; format \"raw\" }\n");
    box.extraEnv = {"JACK_NO_START_SERVER=1"};
    testsupport::GtkDesktop desktop;
    apptest::AppProcess ondix(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("started normal", 1, std::chrono::seconds(60))) << ondix.Output();
    // Keys typed before the program keys hold the keyboard would not be seen as program keys.
    ASSERT_TRUE(box.WaitForTrace("program keys held 3", 1, std::chrono::seconds(60))) << ondix.Output();
    ASSERT_EQ(atspi_init(), 0);

    // A caret in the middle of a line of text, far from the entry's edges; the pointer far away.
    // The entry gains the focus anew each time, so that Ondix hears of it once it listens.
    desktop.app().send("settext The quick brown fox jumps");
    std::system("xdotool mousemove 1 1 >/dev/null 2>&1");
    std::optional<CaretBoxes> caret;
    auto caretInTheEntry = [&] {
        desktop.app().send("focus check");
        desktop.app().send("focus entry");
        keys("key Home Right Right Right Right Right Right Right Right Right");
        return waitFor([&] { return (caret = caretOfProgram(desktop.app().pid())) && caret->offset == 9; },
                       std::chrono::seconds(10));
    };
    ASSERT_TRUE(caretInTheEntry()) << (caret ? caret->offset : -1);
    const int left = std::min(caret->before.x, caret->at.x) - 1;
    const int right = std::max(caret->before.x + caret->before.width, caret->at.x + caret->at.width) + 1;
    const int top = caret->at.y - 1;
    const int bottom = caret->at.y + caret->at.height + 1;
    ASSERT_GT(caret->at.width, 0);

    auto onCaret = [&](const std::pair<int, int>& topLeft) {
        const int x = topLeft.first + 120, y = topLeft.second + 120;
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    std::vector<std::pair<int, int>> seen;
    bool placed = false;
    // The program key is held until the highlight is there (or the bound runs out); a focus gain
    // that came before the program's listeners were in place is made again.
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        if (attempt > 0) { ASSERT_TRUE(caretInTheEntry()); }
        keys("keydown Insert");
        placed = waitFor([&] {
            seen = highlightWindows();
            return std::any_of(seen.begin(), seen.end(), onCaret);
        }, std::chrono::seconds(20));
        keys("keyup Insert");
    }
    std::string where;
    for (const auto& [x, y] : seen) where += " " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_TRUE(placed) << "caret characters x " << left << ".." << right << ", y " << top << ".." << bottom
                        << "; highlight windows at" << where << "\n"
                        << ondix.Output();
}
