// Start-up of the real program as on a user's first start of the day: each run gets a fresh home,
// settings and program folder and a D-Bus session of its own, on a display with a window manager
// (evilwm), as every desktop has one. The clock runs from starting the process until the dashboard
// is on the screen and drawn: mapped by the window manager and its first paint shown, which the
// bench sees on the screen itself (its title bar's colour across a row of the window at the screen's
// centre). The time at which the program says it shows the dashboard ("dashboard shown", the show
// call) is printed beside it. 2 s after the dashboard is drawn: the resident memory, the threads and
// the shared libraries mapped. With ONDIX_REFERENCE_BIN_DIR (the program folder of another build)
// the runs of the two builds alternate, and the ratios new / reference follow.
// Two kinds of run:
//  - "signed in": the session is up when the program starts, as at a desktop sign-in, where the
//    session bus runs and the desktop has launched the accessibility bus ("at-spi-dbus-bus"
//    autostart) before any program of the user's; the clock starts when the program is started.
//  - "cold session": the program is started under dbus-run-session, so each run's time also holds
//    the start of the session bus and the launch of its accessibility bus on the program's first
//    request.
// The bench holds a connection to the display for all runs, as a desktop's window manager does: a
// display server whose last client leaves resets itself and compiles its keymap again when the
// next one comes, which is no part of a program's start.
// Then the cost of the release notes: the resident memory of a process of ours before and after it
// first shows the release-notes dialog (its web view module loads then).
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "app_sandbox.h"
#include "app_screen.h"
#include "page_server.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/windows/ReleaseNotesView.h"
#include "test_support.h"

extern char** environ;

namespace {

long StatusValue(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

std::size_t LibrariesMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) libraries.insert(path);
    }
    return libraries.size();
}

// The process running `binary` (the program, under the session launcher); 0 when there is none.
pid_t FindProcess(const std::string& binary) {
    DIR* proc = ::opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char target[4096];
        const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::string(target, n) == binary) found = pid;
    }
    if (proc) ::closedir(proc);
    return found;
}

// A session bus of its own, started the way dbus-run-session starts one, with its accessibility bus
// launched (the launcher is activated by its first request and answers once its bus is up). The bus
// and what it starts live in the user's `home`, where the accessibility bus puts its socket.
class SignedInSession {
public:
    explicit SignedInSession(const std::string& home) {
        std::vector<std::string> env{"HOME=" + home};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        if (posix_spawnp(&daemon_, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0)
            daemon_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        while (daemon_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
        if (address_.empty()) return;
        const std::string command = "HOME='" + home + "' DBUS_SESSION_BUS_ADDRESS='" + address_ +
                                    "' dbus-send --session --print-reply --reply-timeout=20000 --dest=org.a11y.Bus "
                                    "/org/a11y/bus org.a11y.Bus.GetAddress > /dev/null";
        ready_ = std::system(command.c_str()) == 0;
    }
    ~SignedInSession() {
        if (daemon_ <= 0) return;
        ::kill(daemon_, SIGTERM);  // its accessibility bus launcher leaves with it
        ::waitpid(daemon_, nullptr, 0);
    }
    SignedInSession(const SignedInSession&) = delete;
    SignedInSession& operator=(const SignedInSession&) = delete;

    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }

private:
    pid_t daemon_ = 0;
    std::string address_;
    bool ready_ = false;
};

template <class T>
T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

enum class Session { SignedIn, Cold };

struct Run {
    double shownMs = -1;     // the program's show call ("dashboard shown" in its trace)
    double onScreenMs = -1;  // the dashboard on the screen, drawn
    long residentKiB = 0;
    long threads = 0;
    std::size_t libraries = 0;
};

// One start of the program in `binDir`: until the dashboard is drawn, then 2 s for the figures.
bool RunOnce(const std::string& binDir, Session kind, apptest::ScreenCentre& screen, Run& run, std::string& why) {
    setenv("ONDIX_BIN_DIR", binDir.c_str(), 1);
    apptest::AppSandbox box;
    std::optional<SignedInSession> bus;
    std::vector<std::string> launcher;
    if (kind == Session::SignedIn) {
        bus.emplace(box.home);
        if (!bus->ready()) {
            why = "no session bus with an accessibility bus";
            return false;
        }
        box.extraEnv.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus->address());
    } else {
        launcher = {"/usr/bin/dbus-run-session", "--"};
    }
    if (!testsupport::waitFor([&] { return !screen.AnyWindow(); }, std::chrono::seconds(20))) {
        why = "a window of an earlier run is still on the screen";
        return false;
    }

    const auto begin = Clock::now();
    apptest::AppProcess session(box, {}, launcher);
    const auto until = begin + std::chrono::seconds(60);
    while (Clock::now() < until) {
        if (run.shownMs < 0 && box.CountTrace("dashboard shown") > 0) run.shownMs = MsSince(begin);
        if (screen.DashboardDrawn()) {
            run.onScreenMs = MsSince(begin);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (run.shownMs < 0 && box.CountTrace("dashboard shown") > 0) run.shownMs = run.onScreenMs;
    const pid_t app = FindProcess(box.Binary());
    if (run.onScreenMs < 0) {
        why = "the dashboard did not appear\n" + session.Output();
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the worker threads and timers settle
        run.residentKiB = StatusValue(app, "VmRSS");
        run.threads = StatusValue(app, "Threads");
        run.libraries = LibrariesMapped(app);
    }
    if (app > 0) ::kill(app, SIGKILL);  // the session launcher then ends its bus and itself
    session.WaitExit(std::chrono::seconds(10));
    return run.onScreenMs >= 0;
}

struct Figures {
    std::vector<Run> runs;

    std::vector<double> OnScreen() const { return Pick([](const Run& r) { return r.onScreenMs; }); }
    std::vector<double> Shown() const { return Pick([](const Run& r) { return r.shownMs; }); }
    std::vector<double> ShowToScreen() const {
        return Pick([](const Run& r) { return r.onScreenMs - r.shownMs; });
    }
    double ResidentMiB() const { return Median(Pick([](const Run& r) { return r.residentKiB / 1024.0; })); }
    double Threads() const { return Median(Pick([](const Run& r) { return double(r.threads); })); }
    double Libraries() const { return Median(Pick([](const Run& r) { return double(r.libraries); })); }

    template <class F>
    std::vector<double> Pick(F f) const {
        std::vector<double> values;
        for (const Run& r : runs) values.push_back(f(r));
        return values;
    }

    void Print(const std::string& name) const {
        const std::vector<double> onScreen = OnScreen();
        std::printf("%s: start to dashboard on the screen min %.1f / median %.1f / max %.1f ms (%zu runs); "
                    "show call at median %.1f ms, then %.1f ms to the screen; resident %.1f MiB; %.0f threads; "
                    "%.0f libraries\n",
                    name.c_str(), *std::min_element(onScreen.begin(), onScreen.end()), Median(onScreen),
                    *std::max_element(onScreen.begin(), onScreen.end()), runs.size(), Median(Shown()),
                    Median(ShowToScreen()), ResidentMiB(), Threads(), Libraries());
    }
};

// The runs of one kind, this build's and the reference build's alternating (which goes first
// alternates too), then the figures and the ratios.
bool MeasureKind(Session kind, const std::string& kindName, int runs, apptest::ScreenCentre& screen) {
    const std::string own = testsupport::binDir();
    const char* referenceDir = std::getenv("ONDIX_REFERENCE_BIN_DIR");
    struct Build {
        std::string name, dir;
        Figures figures;
    };
    std::vector<Build> builds{{"new", own, {}}};
    if (referenceDir && *referenceDir) builds.push_back({"reference", referenceDir, {}});
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        for (std::size_t k = 0; k < builds.size() && ok; ++k) {
            Build& build = builds[(k + i) % builds.size()];
            Run run;
            std::string why;
            ok = RunOnce(build.dir, kind, screen, run, why);
            if (!ok) {
                std::fprintf(stderr, "%s, %s run %d: %s\n", build.name.c_str(), kindName.c_str(), i + 1, why.c_str());
                break;
            }
            build.figures.runs.push_back(run);
            std::printf("%s, %s run %d: show call after %.1f ms, dashboard on the screen after %.1f ms; resident "
                        "%ld KiB, %ld threads, %zu libraries\n",
                        build.name.c_str(), kindName.c_str(), i + 1, run.shownMs, run.onScreenMs, run.residentKiB,
                        run.threads, run.libraries);
            std::fflush(stdout);
        }
    }
    setenv("ONDIX_BIN_DIR", own.c_str(), 1);
    if (!ok) return false;
    for (const Build& build : builds) build.figures.Print(build.name + ", " + kindName);
    if (builds.size() == 2) {
        const Figures& now = builds[0].figures;
        const Figures& old = builds[1].figures;
        auto maxOf = [](std::vector<double> v) { return *std::max_element(v.begin(), v.end()); };
        // The runs of a pair came one after the other, on the machine as it was then.
        std::vector<double> pairRatios;
        for (std::size_t i = 0; i < now.runs.size(); ++i)
            pairRatios.push_back(now.runs[i].onScreenMs / old.runs[i].onScreenMs);
        std::printf("%s: ratios new / reference: on the screen median %.2f, max %.2f, median of the pairs' ratios "
                    "%.2f; resident %.2f; threads %.2f; libraries %.2f\n",
                    kindName.c_str(), Median(now.OnScreen()) / Median(old.OnScreen()),
                    maxOf(now.OnScreen()) / maxOf(old.OnScreen()), Median(pairRatios),
                    now.ResidentMiB() / old.ResidentMiB(), now.Threads() / old.Threads(),
                    now.Libraries() / old.Libraries());
    }
    return true;
}

// The release-notes dialog in this process, shown once with a page from a local page server.
void MeasureReleaseNotes() {
    {
        testsupport::TempDir dir("ondix-bench-notes");
        testsupport::makeDirs(dir / "data/Ondix");
        auto paths = std::make_shared<platform::FakePaths>();
        paths->setExecutablePath(testsupport::binDir() + "/Ondix");
        paths->setLocalAppDataFolder(dir / "data");
        platform::setPaths(paths);
        CreateConfigLock();
        PageServer server;
        server.SetPage("/resource/release_note/note.htm?lang=en", {200, "<html><body><h1>Ondix</h1></body></html>"});
        WriteConfigString("/Service/webHost", wxString::FromUTF8(server.Origin()));

        auto* notes = new OndixVersionInfo(nullptr);
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
        const long before = StatusValue(::getpid(), "VmRSS");
        const std::size_t librariesBefore = LibrariesMapped(::getpid());
        notes->Show();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Requests().empty() && std::chrono::steady_clock::now() < until) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < settle) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("release notes opened once: resident %+.1f MiB (%.1f -> %.1f MiB), libraries %zu -> %zu, page %s\n",
                    (StatusValue(::getpid(), "VmRSS") - before) / 1024.0, before / 1024.0,
                    StatusValue(::getpid(), "VmRSS") / 1024.0, librariesBefore, LibrariesMapped(::getpid()),
                    server.Requests().empty() ? "not requested" : "requested");
        notes->Destroy();
        DeleteConfigLock();
        platform::setPaths(nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The toolkit's display connection stays open for all runs (see the top of this file).
    int toolkitArgc = 1;
    wxApp::SetInstance(new wxApp);
    const bool toolkit = wxEntryStart(toolkitArgc, argv) && wxTheApp->CallOnInit();
    if (!toolkit) {
        std::printf("no display: nothing measured\n");
        return 1;
    }
    bool measured = false;
    {
        apptest::DesktopWindowManager windowManager;
        apptest::ScreenCentre screen;
        if (!windowManager.running() || !screen.Ready()) {
            std::printf("no window manager (evilwm) on the display: nothing measured\n");
        } else {
            measured = MeasureKind(Session::SignedIn, "signed in", runs, screen) &&
                       MeasureKind(Session::Cold, "cold session", runs, screen);
        }
    }
    MeasureReleaseNotes();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return measured ? 0 : 1;
}
