// A desktop on which the real Ondix reads real applications, and what it said.
//
// Set-up order matters: the window manager first, then the accessibility bus launcher, which puts
// the bus address on the root window (Qt 5 joins the bus only when it finds it there as it starts; the
// display runs without resets, so the address stays), and the bus's IsEnabled switched on (Qt and
// the browsers serve the bus only then). Applications are started with their accessibility on.
//
// Ondix runs with voice on and focus reading; every reading it speaks is one line of its test trace,
// "speak <monotonic microseconds> <text>", which the tests read back as what was spoken.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_sandbox.h"
#include "gtk_desktop.h"

namespace testsupport {

// One reading of Ondix.
struct Spoken {
    std::int64_t timeUs = 0;  // CLOCK_MONOTONIC microseconds
    std::string text;
};

// One step of a table: keys typed into the application, and the readings that must follow, in order
// and nothing else (empty: nothing may be spoken). A reading written "?text" may be left out (those
// after the last one that must come are waited for until the readings go quiet); one written "a||b"
// may be either.
struct ReadingStep {
    std::string keys;  // xdotool key names ("Tab", "alt+f"), or commands (see keys()); empty: no key
    std::vector<std::string> expected;
};

// Now, in CLOCK_MONOTONIC microseconds (the clock of Spoken::timeUs and of the focus gains heard).
std::int64_t nowUs();

// The readings from index `from` on, one per line (for failure messages).
std::string joinedSpoken(const std::vector<Spoken>& spoken, std::size_t from = 0);

// Warm-up keys for libreoffice-writer: its Format menu opened, left open for a moment, closed. Writer's
// toolkit (GTK 3) tells a menu item's focus only once its main loop is idle with the item selected:
// the menu closed by keys right behind the opening one (one burst of xdotool, 12 ms apart) is never
// told focused while writer is busy (rebuilding the menu's items on their first showing, a loaded
// machine), and what is told then is its window's root pane regaining the focus that its document
// kept, which is no move and is not read.
inline const std::string kWriterWarmUpKeys = "keydown alt key o keyup alt sleep 1 key Escape Escape";

// firefox-esr on `url`, with the profile folder `profile` set up as the tests need it (the settings
// of data/firefox-user.js: no first-run pages, accessibility on): its command line.
std::vector<std::string> firefoxCommand(const std::string& profile, const std::string& url);

class ReaderDesktop {
public:
    ReaderDesktop();
    ~ReaderDesktop();
    ReaderDesktop(const ReaderDesktop&) = delete;
    ReaderDesktop& operator=(const ReaderDesktop&) = delete;

    // The environment an application gets to serve the accessibility bus.
    static std::vector<std::string> accessibleEnv();

    // Starts an application (argv, with `env` entries added); `pipes` for a program of ours that
    // talks on stdin and stdout. Kept until the desktop goes.
    Child& start(const std::vector<std::string>& argv, bool pipes = false);

    // Starts an application, waits for its window (and for a program of ours, `ours`, its "ready"
    // line), starts Ondix and presses `warmUpKeys` until a reading is heard. The window's id; "" with
    // `why` saying which step failed. The application is started().back().
    std::string openWithReader(const std::vector<std::string>& argv, bool ours, const std::string& windowRegex,
                               const std::string& warmUpKeys, std::string& why);
    // openWithReader for one of our test programs (warmed up by shift+Tab Tab), whose focus then goes to
    // `control` ("focus <control>") until a reading holding `heard` comes, so that the next step's move
    // starts from a known place.
    std::string openOursAt(const std::vector<std::string>& argv, const std::string& windowRegex,
                           const std::string& control, const std::string& heard, std::string& why);
    // openWithReader for a page of the tests' data folder in firefox-esr (a profile of its own, kept
    // until the desktop goes, warmed up by shift+Tab Tab), then from the top of the page: the
    // address bar, then the page, until the page is read (again while the browser is busy starting
    // and the keys are lost).
    std::string openPageAtTop(const std::string& page, const std::string& windowRegex, std::string& why);
    Child& lastStarted() { return *apps_.back(); }
    // Why Ondix read nothing since `sinceUs` in `window`: the focus gains the test heard meanwhile
    // (listenToFocus first), the active window, whether Ondix still runs, its output and recorded
    // steps, and where its threads stand.
    std::string whyNothingWasRead(const std::string& window, std::int64_t sinceUs);
    // Sends a command to a program of ours and waits (bounded) for a reading that `match` accepts.
    bool commandAndHear(Child& app, const std::string& command, const std::function<bool(const std::string&)>& match);

    // Starts Ondix reading aloud the keyboard focus (and what readCaretToo adds); false when it did
    // not start.
    bool startReader();
    // From the next start of Ondix on, it reads caret moves and typing as well as the focus.
    void readCaretToo() { readingMode_ = 6; }
    // From the next start of Ondix on, its audio lands in `file` (raw samples) instead of nowhere.
    void playTo(const std::string& file) { audioFile_ = file; }
    // From the next start of Ondix on, `lines` join its settings file ("[Mon]\r\nuseOcrForFocus=1\r\n")
    // and `entry` (NAME=VALUE) its environment.
    void addReaderSettings(const std::string& lines) { readerSettings_ += lines; }
    void addReaderEnv(const std::string& entry) { readerEnv_.push_back(entry); }
    std::string readerOutput() const;
    // Ondix's sandbox and process, once startReader ran (null before).
    apptest::AppSandbox* readerBox() { return box_.get(); }
    apptest::AppProcess* readerProcess() { return reader_.get(); }

    // Waits until a visible window whose title matches `titleRegex` (xdotool) is shown; its id.
    std::string waitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout);
    // Types keys into the window (activated first); `keys` as xdotool's key command takes them, or,
    // starting with "keydown", xdotool commands as they stand ("keydown Insert sleep 1 keyup Insert").
    // typeKeys types them into whatever has the keyboard.
    void keys(const std::string& window, const std::string& keys);
    static void typeKeys(const std::string& keys);

    // What Ondix has spoken so far.
    std::vector<Spoken> spoken() const;
    // Waits until a reading after the first `from` readings satisfies `match`; its index, or -1.
    int waitSpoken(std::size_t from, const std::function<bool(const std::string&)>& match,
                   std::chrono::milliseconds timeout);
    // Presses `keys` until any reading follows (the applications hear Ondix's listeners on their
    // own time); true once one did.
    bool warmUp(const std::string& window, const std::string& keys, std::chrono::milliseconds timeout);

    // Listens to focus gains on the accessibility bus from now on (this process's own connection).
    void listenToFocus();
    // The focus gains heard at or after `timeUs` (CLOCK_MONOTONIC microseconds): time and name.
    std::vector<Spoken> focusGainsSince(std::int64_t timeUs) const;

    // One key press (into the active window, which the caller activated) checked against the focus: Ondix must say exactly one reading, and it must hold
    // the name AT-SPI gives the object that took the focus (listenToFocus first). Empty when it did;
    // else what went wrong. The times from the key and from the focus gain to the reading, in ms,
    // where there was a reading.
    struct FocusStep {
        std::string difference;
        std::optional<double> keyToReadingMs, focusToReadingMs;
    };
    FocusStep checkFocusReading(const std::string& window, const std::string& keys);
    // Waits until Ondix has said nothing for `quiet` (bounded).
    void waitForQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(700));

    // Runs the steps of a table in one window: each step's readings are those spoken after its keys
    // until the next step's first expected reading (the last step is followed by `closing`, whose
    // expected reading ends it). Returns a description of every difference; empty when all match.
    // `settle`, where given, runs after each step's expected reading was heard (or at once after its
    // keys when it expects none), before the next step's keys: an application that takes its keys
    // and tells their changes on its own time is given that time.
    std::string runSteps(const std::string& window, const std::vector<ReadingStep>& steps,
                         const ReadingStep& closing, std::chrono::milliseconds stepTimeout,
                         const std::function<void()>& settle = {});

private:
    std::string ondixState();
    struct FocusLog;
    std::shared_ptr<FocusLog> focusLog_;
    int readingMode_ = 4;  // the reader's reading modes: 4 the focus, 2 caret moves and typing
    std::string audioFile_ = "/dev/null";
    std::string readerSettings_;
    std::vector<std::string> readerEnv_;
    std::shared_ptr<void> automation_;  // the accessibility service that hears the focus gains
    std::unique_ptr<Child> windowManager_;
    std::unique_ptr<Child> launcher_;
    std::vector<std::unique_ptr<Child>> apps_;
    std::unique_ptr<apptest::AppSandbox> box_;
    std::unique_ptr<TempDir> browserProfile_;
    std::unique_ptr<apptest::AppProcess> reader_;
};

}  // namespace testsupport
