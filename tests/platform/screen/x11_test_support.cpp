#include "x11_test_support.h"

#include <spawn.h>
#include <unistd.h>

#include <thread>

#include <wx/app.h>
#include <wx/utils.h>

#include "test_support.h"

extern char** environ;

namespace x11test {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        wxTheApp->Yield(true);
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void settle(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int xdotool(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ProcessResult result = testsupport::runProcess(argv, std::chrono::seconds(20));
    if (output) *output = result.output;
    return result.exitCode;
}

ColourFrame::ColourFrame(const platform::Rect& rect, const wxColour& colour, const wxString& title, long style)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(rect.left, rect.top), wxSize(rect.width(), rect.height()), style) {
    SetBackgroundColour(colour);
    // A second press soon after the first comes as a double click.
    auto count = [this](wxMouseEvent& e) {
        ++clicks_;
        e.Skip();
    };
    Bind(wxEVT_LEFT_DOWN, count);
    Bind(wxEVT_LEFT_DCLICK, count);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        ++closeRequests_;
        if (e.CanVeto()) e.Veto();
    });
}

platform::WindowHandle ColourFrame::handle() { return platform::windows()->handleOfToolkitWindow(GetHandle()); }

namespace {

// The window the running window manager names on the root as its own, when that window exists; a
// manager that has gone leaves its name behind.
std::string liveManagerCheckWindow() {
    const std::string prop = testsupport::runProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output;
    const std::size_t hash = prop.find("# ");
    if (prop.find("window id") == std::string::npos || hash == std::string::npos) return {};
    std::string id = prop.substr(hash + 2);
    id.erase(id.find_last_not_of(" \n") + 1);
    return testsupport::runProcess({"xwininfo", "-id", id}).exitCode == 0 ? id : std::string();
}

}  // namespace

WindowManager::WindowManager() {
    const char* path = "/usr/bin/evilwm";
    if (access(path, X_OK) != 0) return;
    char* argv[] = {const_cast<char*>("evilwm"), nullptr};
    pid_t pid = -1;
    const std::string before = liveManagerCheckWindow();  // one that ended a moment ago may linger
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return;
    pid_ = pid;
    // The manager takes over windows mapped before it came, but one that comes while a test's windows
    // map and stack rearranges them under the test (places them anew, stacks them in its own order):
    // it is waited for until it has put its own mark on the root.
    waitUntil([&] {
        const std::string now = liveManagerCheckWindow();
        return !now.empty() && now != before;
    }, std::chrono::seconds(20));
}

WindowManager::~WindowManager() { testsupport::endProcess(pid_); }

}  // namespace x11test
