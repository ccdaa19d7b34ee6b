// The real Ondix reads typing and caret moves in real applications, one table per application: the
// key typed, then exactly what must be spoken. After the table the caret highlight (the program key
// and Tab) must stand on the caret as AT-SPI reports it. Within a line the caret's move speaks the character
// after the caret (nothing when it stands at the end of the line); a caret on another line speaks
// that line; a terminal speaks the lines a command wrote before its new prompt line. One application
// per test program (ONDIX_TYPING_APP), started once for all its rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <sstream>

#include <unistd.h>

#include "features/highlight/CaretLocator.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "reader/elements/ToldCaret.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

struct TypingCase {
    std::vector<std::string> argv;
    bool ours = false;
    std::string windowRegex;
    std::string warmUpKeys;
    std::string focusCommand;  // for a program of ours: the command that puts the focus in the text
    std::string primeKeys;     // typed before the table, whatever they read
    std::vector<ReadingStep> steps;
};

// The element that gained the focus last and the text whose caret moved last (with the offset its
// event told), as this test's own AT-SPI connection hears them: a search of the active window for
// the focused object can give up in a large tree (an office suite's), and an application may tell
// its window's focus after its text's.
class FocusWatch : public platform::FocusChangedEventHandler, public platform::AutomationEventHandler {
public:
    void handleFocusChangedEvent(const platform::ElementPtr& sender) override {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = sender;
        ++heard_;
    }
    void handleAutomationEvent(const platform::ElementPtr& sender, platform::EventId) override {
        handleCaretMovedEvent(sender, platform::eventid::TextSelectionChanged, -1);
    }
    void handleCaretMovedEvent(const platform::ElementPtr& sender, platform::EventId, int caretOffset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        caretText_ = sender;
        toldCaret_ = caretOffset;
        ++heard_;
    }
    // How many focus gains and caret moves were heard so far.
    int heard() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    platform::ElementPtr last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }
    // The text whose caret moved last and the offset told with it (-1: none).
    std::pair<platform::ElementPtr, int> lastCaret() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {caretText_, toldCaret_};
    }

private:
    std::mutex mutex_;
    platform::ElementPtr last_;
    platform::ElementPtr caretText_;
    int toldCaret_ = -1;
    int heard_ = 0;
};

// The caret of a text as a degenerate range: the text's selection; where the text answers none (an
// office suite's paragraph may, for a while), the offset its caret event told.
platform::TextRangePtr caretRangeOf(const std::shared_ptr<platform::TextPattern>& text, int toldCaret) {
    auto selection = text->getSelection();
    if (selection.ok() && !selection.value().empty()) return selection.value().front();
    if (toldCaret < 0) return nullptr;
    auto document = text->documentRange();
    if (document.failed() || !document.value()) return nullptr;
    return RangeAtOffset(document.value(), toldCaret);
}

// The character at the caret of a text (or of the paragraph holding the caret inside a document), as
// AT-SPI reports its extents (screen pixels).
std::optional<platform::RectD> caretCharacterOf(platform::Automation& automation, const platform::ElementPtr& focused,
                                                int toldCaret = -1) {
    if (!focused) return std::nullopt;
    const platform::ElementPtr holder = TextHoldingTheCaret(automation, focused);
    auto text = holder->getCurrentPatternAs<platform::TextPattern>();
    if (text.failed() || !text.value()) return std::nullopt;
    const platform::TextRangePtr caret = caretRangeOf(text.value(), holder == focused ? toldCaret : -1);
    if (!caret) return std::nullopt;
    auto range = caret->clone();
    if (range.failed() || range.value()->expandToEnclosingUnit(platform::TextUnit::Character).failed())
        return std::nullopt;
    auto rects = range.value()->getBoundingRectangles();
    if (rects.failed() || rects.value().empty()) return std::nullopt;
    return rects.value().front();
}

// The caret character of the text whose caret moved last, else of the last focus gain heard, else of
// the focus a search of the active window finds (the last gain heard may be a menu the warm-up keys
// opened and closed).
std::optional<platform::RectD> caretCharacter(platform::Automation& automation, FocusWatch& watch) {
    std::optional<platform::RectD> caret;
    testsupport::waitFor([&] {
        const auto [caretText, toldCaret] = watch.lastCaret();
        caret = caretCharacterOf(automation, caretText, toldCaret);
        if (!caret) caret = caretCharacterOf(automation, watch.last());
        if (!caret) {
            auto searched = automation.getFocusedElement();
            if (searched.ok()) caret = caretCharacterOf(automation, searched.value());
        }
        return caret.has_value();
    }, std::chrono::seconds(5));
    return caret;
}

// The centre of the shown caret highlight (a 240 x 240 window) once it stands where `on` accepts it
// (bounded: it may show where it stood last before its first search places it); else the last seen.
std::optional<platform::Point> highlightCentre(const std::function<bool(platform::Point)>& on) {
    std::optional<platform::Point> centre;
    testsupport::waitFor([&] {
        std::istringstream windows(apptest::Shell("xdotool search --onlyvisible --name '.*' 2>/dev/null"));
        for (std::string id; windows >> id;) {
            std::istringstream shell(apptest::Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
            int x = 0, y = 0, width = 0, height = 0;
            for (std::string line; std::getline(shell, line);) {
                if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
                if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
                if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
                if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
            }
            if (width == 240 && height == 240) {
                centre = platform::Point{x + 120, y + 120};
                if (on(*centre)) return true;
            }
        }
        return false;
    }, std::chrono::seconds(10));
    return centre;
}

// The program key held with Tab (or alone, `withTab` false) shows the caret highlight: its centre must
// lie on the caret, at the left edge of the character after it (or inside that character), within the
// character's line.
void caretHighlightOnTheCaret(testsupport::ReaderDesktop& desktop, const std::string& window,
                              platform::Automation& automation, FocusWatch& watch, bool withTab = true) {
    const std::optional<platform::RectD> caret = caretCharacter(automation, watch);
    ASSERT_TRUE(caret.has_value()) << "AT-SPI gives no caret character";
    const int left = static_cast<int>(caret->left), top = static_cast<int>(caret->top);
    const int right = left + static_cast<int>(caret->width), bottom = top + static_cast<int>(caret->height);
    auto onCaret = [&](platform::Point p) { return p.x >= left - 1 && p.x <= right + 1 && p.y >= top && p.y <= bottom; };
    // The pointer's own highlight (also 240 x 240, shown while the program key is held) goes to a corner.
    apptest::Shell("xdotool mousemove 5 5");
    desktop.keys(window, withTab ? "keydown Insert keydown Tab" : "keydown Insert");  // shown while held
    const std::optional<platform::Point> centre = highlightCentre(onCaret);
    apptest::Shell(withTab ? "xdotool keyup Tab keyup Insert" : "xdotool keyup Insert");
    ASSERT_TRUE(centre.has_value()) << "no caret highlight shown";
    EXPECT_TRUE(onCaret(*centre)) << "highlight centre " << centre->x << "," << centre->y << ", caret character "
                                  << left << "," << top << " to " << right << "," << bottom;
}

// This test's own AT-SPI connection, hearing focus gains and caret moves as long as it lives.
struct Watching {
    std::shared_ptr<platform::Automation> automation = platform::makeAtspiAutomation(3000);
    std::shared_ptr<FocusWatch> watch = std::make_shared<FocusWatch>();
    platform::ElementPtr root;
    bool listening() {
        auto desktop = automation->getRootElement();
        if (desktop.failed()) return false;
        root = desktop.value();
        return automation->addFocusChangedEventHandler(nullptr, watch).ok() &&
               automation->addAutomationEventHandler(platform::eventid::TextSelectionChanged, root,
                                                     platform::TreeScope::Subtree, nullptr, watch).ok();
    }
    ~Watching() {
        automation->removeFocusChangedEventHandler(watch);
        if (root) automation->removeAutomationEventHandler(platform::eventid::TextSelectionChanged, root, watch);
    }
};

void readsTyping(const TypingCase& app) {
    if (!app.ours && apptest::Shell("command -v " + app.argv[0] + " 2>/dev/null").empty())
        GTEST_SKIP() << app.argv[0] << " is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    desktop.readCaretToo();
    Watching watching;
    ASSERT_TRUE(watching.listening());
    platform::Automation* automation = watching.automation.get();
    FocusWatch* watch = watching.watch.get();
    std::string why;
    const std::string window = desktop.openWithReader(app.argv, app.ours, app.windowRegex, app.warmUpKeys, why);
    ASSERT_FALSE(window.empty()) << why;
    if (app.warmUpKeys == "F10") {
        // The warm-up opens a menu. On a busy machine its reading can come after the warm-up pressed
        // again and so closed it: the menu is opened until a menu is what was read last.
        const auto inMenu = [](const std::string& t) { return t.find("menu") != std::string::npos; };
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto said = desktop.spoken();
            if (!said.empty() && inMenu(said.back().text)) return true;
            desktop.keys(window, "F10");
            desktop.waitSpoken(said.size(), inMenu, std::chrono::seconds(10));
            desktop.waitForQuiet();
            return false;
        }, std::chrono::seconds(60))) << "no menu opened: " << testsupport::joinedSpoken(desktop.spoken());
    }
    if (!app.focusCommand.empty()) {
        // The focus the command moves is read before the steps start (bounded: it may already be there).
        const std::size_t before = desktop.spoken().size();
        desktop.lastStarted().send(app.focusCommand);
        desktop.waitSpoken(before, [](const std::string&) { return true; },
                           testsupport::scaledBound(std::chrono::seconds(10)));
    }
    desktop.keys(window, app.primeKeys);
    // The focus the warm-up left is read before the table starts (bounded): a loaded browser may tell
    // it, and answer for it, seconds after the warm-up's last key, past the warm-up's own wait.
    if (const platform::ElementPtr focused = watch->last()) {
        const auto name = focused->currentName();
        const std::string text = name.ok() ? platform::toUtf8(name.value()) : std::string();
        if (!text.empty())
            testsupport::waitFor([&] {
                const auto said = desktop.spoken();
                return !said.empty() && said.back().text.find(text) != std::string::npos;
            }, testsupport::scaledBound(std::chrono::seconds(15)));
    }
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    // Each key's reading is whole before the next key: the application has told what the key did
    // (a caret move or a focus gain heard here, bounded: a key may move nothing), and Ondix has
    // finished saying it. A browser takes its keys on its own time; a key typed while the last one's
    // changes are still coming is another case than the one each row states.
    int heard = watch->heard();
    const auto settle = [&] {
        testsupport::waitFor([&] { return watch->heard() != heard; }, std::chrono::seconds(3));
        desktop.waitForQuiet();
        heard = watch->heard();
    };
    const std::string differences =
        desktop.runSteps(window, app.steps, {"", {}}, std::chrono::seconds(10), settle);
    EXPECT_EQ(differences, "") << testsupport::joinedSpoken(desktop.spoken(), from);
    caretHighlightOnTheCaret(desktop, window, *automation, *watch);
}

// Keys typed one by one, each followed by the same readings.
void typeEach(std::vector<ReadingStep>& steps, const std::vector<std::string>& keys,
              const std::vector<std::string>& each) {
    for (const std::string& key : keys) steps.push_back({key, each});
}

// The web page's text area (focused as the page opens; empty, so each key typed stands at the end of
// its line and has nothing after the caret to speak), then the page's editable part, whose caret
// stands before its text: each key there speaks the character after the caret. Firefox reads the
// editable part with its text and tells its caret with the focus; chromium names it alone and tells
// its caret at the first key, which then reads the paragraph's line.
void browserTypingSteps(std::vector<ReadingStep>& steps, bool chromium) {
    typeEach(steps, {"shift+h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, {});
    steps.push_back({"Left", {"d"}});
    steps.push_back({"Left", {"l"}});
    steps.push_back({"Left", {"r"}});
    steps.push_back({"Home", {"H"}});
    steps.push_back({"Tab", {chromium ? "Letter, section" : "Letter : Dear reader , section"}});
    steps.push_back({"shift+h", {chromium ? "HDear reader" : "D"}});
    steps.push_back({"i", {"D"}});
    steps.push_back({"Left", {"i"}});
    steps.push_back({"Home", {"H"}});
}

// Chromium with its accessibility tree built for every page, a fresh profile and nothing beyond this
// machine: no background requests, every address unresolved, any proxy use sent to a closed port on
// loopback. As root it runs only without its sandbox.
std::vector<std::string> chromiumCommand(const std::string& profile, const std::string& page) {
    std::vector<std::string> argv{"chromium", "--user-data-dir=" + profile, "--force-renderer-accessibility",
                                  "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync", "--disable-default-apps",
                                  "--password-store=basic", "--proxy-server=127.0.0.1:9",
                                  "--host-resolver-rules=MAP * ~NOTFOUND", "--disable-gpu"};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back(page);
    return argv;
}

TEST(TypingReading, TypedTextAndCaretMovesAreRead) {
    const std::string app = std::getenv("ONDIX_TYPING_APP") ? std::getenv("ONDIX_TYPING_APP") : "";
    std::vector<ReadingStep> steps;
    if (app == "gtk") {
        // The text view's last line is "third line", the caret already at its end (where setting the
        // text left it, as the focus move read it): going to the end moves nothing and says nothing.
        steps.push_back({"ctrl+End", {}});
        // At the line's end a typed key leaves nothing after the caret to speak.
        typeEach(steps, {"space", "shift+h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, {});
        steps.push_back({"Left", {"d"}});
        steps.push_back({"Left", {"l"}});
        steps.push_back({"Left", {"r"}});
        steps.push_back({"Home", {"t"}});
        steps.push_back({"Up", {"second line "}});
        readsTyping({{std::getenv("ONDIX_GTK_TEST_APP")}, true, "^Ondix GTK Test$", "shift+Tab Tab", "focus text",
                     "", steps});
    } else if (app == "terminal") {
        // A shell with a known prompt and nothing else; the terminal pads its lines with blanks, so a
        // key typed at the end of the command speaks the blank after the caret.
        // The menu opened by the warm-up closes: the terminal is read with its prompt line.
        steps.push_back({"Escape", {"Terminal : ondix$   , terminal"}});
        // The first key reads the prompt line, unless the prompt's own caret was read as that line.
        steps.push_back({"e", {"ondix$ e || "}});
        typeEach(steps, {"c", "h", "o", "space", "h", "e", "l", "l", "o"}, {" "});
        steps.push_back({"Left", {"o"}});
        steps.push_back({"ctrl+a", {"e"}});  // the shell's start of line (its Home key depends on its set-up)
        // The command's output, then the new prompt line (the reading's line breaks are spoken as blanks).
        steps.push_back({"Return", {"hello ondix$  "}});
        readsTyping({{"xfce4-terminal", "--disable-server", "-x", "env", "PS1=ondix$ ", "bash",
                      "--norc", "--noprofile", "-i"},
                     false, "^Terminal", "F10", "", "", steps});
    } else if (app == "libreoffice") {
        testsupport::TempDir profile("ondix-office");
        // Writer's new document: its caret stands at the end of its empty line, where each key typed
        // has nothing after the caret to speak. The warm-up leaves the Format menu open a moment:
        // Writer tells no loss for it once closed, and the first letter typed gives the paragraph
        // the focus back, read as typing.
        typeEach(steps, {"shift+h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, {});
        steps.push_back({"Left", {"d"}});
        steps.push_back({"Left", {"l"}});
        steps.push_back({"Left", {"r"}});
        steps.push_back({"Home", {"H"}});
        readsTyping({{"lowriter", "--norestore", "--nologo", "--nolockcheck",
                      "-env:UserInstallation=file://" + profile.path()},
                     false, "LibreOffice Writer$", testsupport::kWriterWarmUpKeys, "", "", steps});
    } else if (app == "firefox" || app == "chromium") {
        const std::string data = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data";
        const std::string page = "file://" + data + "/typing.html";
        testsupport::TempDir profile("ondix-" + app);
        browserTypingSteps(steps, app == "chromium");
        if (app == "firefox") {
            readsTyping({testsupport::firefoxCommand(profile.path(), page), false, "^Ondix Typing", "Tab shift+Tab", "",
                         "", steps});
        } else {
            // Chromium puts its single-instance socket in a folder of its own in the temporary folder and
            // ends at once when that path is longer than a socket's (108 bytes).
            const char* tmp = std::getenv("TMPDIR");
            const std::string socket =
                std::string(tmp && *tmp ? tmp : "/tmp") + "/org.chromium.Chromium.XXXXXX/SingletonSocket";
            ASSERT_LT(socket.size(), 108u) << "the temporary folder's path is too long for chromium to start: "
                                           << socket << " (run the suite with a shorter TMPDIR)";
            readsTyping({chromiumCommand(profile.path(), page), false, "^Ondix Typing", "Tab shift+Tab", "", "", steps});
        }
    } else if (app == "qt5" || app == "qt6") {
        // Our Qt program's line edit, holding an emoji (two UTF-16 code units, Qt's unit of offsets)
        // before the caret: each caret move still reads the character it should. Setting the text
        // tells the caret at its end, so each key typed there has nothing after the caret to speak.
        typeEach(steps, {"shift+h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, {});
        steps.push_back({"Left", {"d"}});
        steps.push_back({"Left", {"l"}});
        steps.push_back({"Left", {"r"}});
        steps.push_back({"Home", {"\xF0\x9F\x98\x80"}});
        const std::string program =
            std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/qt_test_app.py";
        // Two commands: the entry's text, then the focus into it.
        readsTyping({{"/usr/bin/python3", program, app.substr(2)}, true, "^Ondix Qt Test$", "shift+Tab Tab",
                     "settext \xF0\x9F\x98\x80 \nfocus entry", "", steps});
    } else if (app == "gtk4") {
        // Our GTK 4 window's text view ("First line of the text", "Second line", "Third line", then an
        // empty line holding the caret). GTK 4.8 answers lines differently from GTK 3; each move still
        // reads the character after the caret within a line and the whole line on another.
        steps.push_back({"ctrl+Home", {"First line of the text "}});
        typeEach(steps, {"Right"}, {"i"});
        typeEach(steps, {"Right"}, {"r"});
        typeEach(steps, {"Right"}, {"s"});
        typeEach(steps, {"Right"}, {"t"});
        typeEach(steps, {"Right"}, {" "});
        steps.push_back({"Down", {"Second line "}});
        // The empty line after the last break.
        steps.push_back({"ctrl+End", {"blank line"}});
        // After Up the program is busy for a while, answering nothing (as on a loaded machine): its
        // caret move is still read, once it answers.
        steps.push_back({"Up", {"Third line "}});
        const std::string program =
            std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/gtk4_test_app.py";
        readsTyping({{"/usr/bin/python3", program}, true, "^Ondix GTK4 Test$", "Tab shift+Tab",
                     "busy-after Up 1.5\nfocus text", "", steps});
    } else if (app == "gnome_terminal") {
        // As the other terminal: a shell with a known prompt and nothing else.
        steps.push_back({"Escape", {"Terminal : ondix$   , terminal"}});
        steps.push_back({"e", {"ondix$ e || "}});
        typeEach(steps, {"c", "h", "o", "space", "h", "e", "l", "l", "o"}, {" "});
        steps.push_back({"Left", {"o"}});
        steps.push_back({"ctrl+a", {"e"}});
        steps.push_back({"Return", {"hello ondix$  "}});
        readsTyping({{"gnome-terminal", "--wait", "--", "env", "PS1=ondix$ ", "bash", "--norc", "--noprofile", "-i"},
                     false, "^Terminal", "F10", "", "", steps});
    } else {
        GTEST_SKIP() << "no application named";
    }
}

// Holding the program key takes the keyboard from the application, which many toolkits tell as the
// focus going away and coming back: no move of the user's. In Writer, after its menu closed (it tells
// nothing then, its menus keep their focused state) or its dialog closed (its window's root pane may
// be told focused after the paragraph), the caret moves in the paragraph are read, and the caret
// highlight the key shows stands on the caret as AT-SPI reports it, with nothing read while the key
// is held or after. One test program for it (ONDIX_PROGRAM_KEY_APP=writer).
TEST(TypingReading, ProgramKeyHeldLeavesTheFocus) {
    const std::string app = std::getenv("ONDIX_PROGRAM_KEY_APP") ? std::getenv("ONDIX_PROGRAM_KEY_APP") : "";
    if (app != "writer") GTEST_SKIP() << "no application named";
    if (apptest::Shell("command -v lowriter 2>/dev/null").empty())
        GTEST_SKIP() << "lowriter is not installed (scripts/install-deps.sh installs it)";
    testsupport::TempDir profile("ondix-office");
    testsupport::ReaderDesktop desktop;
    desktop.readCaretToo();
    Watching watching;
    ASSERT_TRUE(watching.listening());
    std::string why;
    const std::string window = desktop.openWithReader(
        {"lowriter", "--norestore", "--nologo", "--nolockcheck", "-env:UserInstallation=file://" + profile.path()},
        false, "LibreOffice Writer$", testsupport::kWriterWarmUpKeys, why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.keys(window, "Escape h e l l o space w o r l d");
    desktop.waitForQuiet();
    // What is opened from the Format menu (read as it opens) before Escape closes it; then the caret
    // moves.
    struct Case {
        std::string name;
        std::string openKeys;  // after the menu opened
        std::string opened;    // a word of what they open, as read
        std::string back;  // a word of the reading of the return to the document; empty: none
        std::vector<testsupport::ReadingStep> caretSteps;  // each read by the character after the caret
    };
    // Writer's autocorrection makes the typed text "Hello world".
    const Case cases[] = {
        {"the Format menu closed", "", "", "",
         {{"Home", {"H"}}, {"Right", {"e"}}, {"Right", {"l"}}, {"Right", {"l"}}, {"Right", {"o"}}}},
        // Its Character dialog, the fifth item below the first.
        {"the Character dialog closed", "Down Down Down Down Down Return", "Character", "paragraph",
         {{"Home", {"H"}}, {"Right", {"e"}}, {"Right", {"l"}}, {"Right", {"l"}}}},
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        std::size_t before = desktop.spoken().size();
        desktop.keys(window, "alt+o");
        ASSERT_GE(desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20)), 0)
            << "the menu read nothing; all spoken:\n" << testsupport::joinedSpoken(desktop.spoken());
        desktop.waitForQuiet();
        if (!c.openKeys.empty()) {
            before = desktop.spoken().size();
            desktop.keys(window, c.openKeys);
            ASSERT_GE(desktop.waitSpoken(before, [&](const std::string& t) { return t.find(c.opened) != std::string::npos; },
                                         std::chrono::seconds(30)), 0)
                << testsupport::joinedSpoken(desktop.spoken(), before);
            desktop.waitForQuiet();
        }
        before = desktop.spoken().size();
        desktop.typeKeys("Escape");
        if (!c.back.empty()) {
            EXPECT_GE(desktop.waitSpoken(before, [&](const std::string& t) { return t.find(c.back) != std::string::npos; },
                                         std::chrono::seconds(30)), 0)
                << testsupport::joinedSpoken(desktop.spoken(), before);
        }
        desktop.waitForQuiet();
        // The caret moves after it are read, the menu's closing told or not.
        int heard = watching.watch->heard();
        const auto settle = [&] {
            testsupport::waitFor([&] { return watching.watch->heard() != heard; }, std::chrono::seconds(3));
            desktop.waitForQuiet();
            heard = watching.watch->heard();
        };
        before = desktop.spoken().size();
        EXPECT_EQ(desktop.runSteps(window, c.caretSteps, {"", {}}, std::chrono::seconds(10), settle), "")
            << testsupport::joinedSpoken(desktop.spoken(), before);
        before = desktop.spoken().size();
        caretHighlightOnTheCaret(desktop, window, *watching.automation, *watching.watch, false);
        // The focus coming back as the key goes up is no reading either (bounded wait for one).
        desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(3));
        EXPECT_EQ(testsupport::joinedSpoken(desktop.spoken(), before), "");
    };
    for (const Case& c : cases) run(c);
}

}  // namespace
