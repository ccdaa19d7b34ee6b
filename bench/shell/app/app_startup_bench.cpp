// Start-up of the real program as on a user's first start of the day: each run gets a fresh home,
// settings and program folder and a D-Bus session of its own. Prints the time from starting the
// process to the dashboard on the screen, and 2 s later the resident memory, the threads and the
// shared libraries mapped. With ONDIX_REFERENCE_BIN_DIR (the program folder of another build) the
// same runs of that build follow, and the ratios new / reference.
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

struct Figures {
    double medianMs = 0, maxMs = 0, minMs = 0;
    double residentMiB = 0;
    long threads = 0;
    std::size_t libraries = 0;
};

enum class Session { SignedIn, Cold };

bool Measure(const std::string& name, Session kind, int runs, Figures& out) {
    std::vector<double> ms;
    std::vector<long> rss, threads;
    std::vector<std::size_t> libraries;
    for (int i = 0; i < runs; ++i) {
        apptest::AppSandbox box;
        std::optional<SignedInSession> bus;
        std::vector<std::string> launcher;
        if (kind == Session::SignedIn) {
            bus.emplace(box.home);
            if (!bus->ready()) {
                std::fprintf(stderr, "%s run %d: no session bus with an accessibility bus\n", name.c_str(), i);
                return false;
            }
            box.extraEnv.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus->address());
        } else {
            launcher = {"/usr/bin/dbus-run-session", "--"};
        }
        const auto begin = std::chrono::steady_clock::now();
        apptest::AppProcess session(box, {}, launcher);
        if (!box.WaitForTrace("dashboard shown", 1, std::chrono::seconds(60))) {
            std::fprintf(stderr, "%s run %d: the dashboard did not appear\n%s\n", name.c_str(), i,
                         session.Output().c_str());
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the worker threads and timers settle
        const pid_t app = FindProcess(box.Binary());
        rss.push_back(StatusValue(app, "VmRSS"));
        threads.push_back(StatusValue(app, "Threads"));
        libraries.push_back(LibrariesMapped(app));
        std::printf("%s run %d: dashboard shown after %.1f ms, resident %ld KiB, %ld threads, %zu libraries\n",
                    name.c_str(),
                    i + 1, ms.back(), rss.back(), threads.back(), libraries.back());
        if (app > 0) ::kill(app, SIGKILL);  // the session launcher then ends its bus and itself
        session.WaitExit(std::chrono::seconds(10));
    }
    out.medianMs = Median(ms);
    out.minMs = *std::min_element(ms.begin(), ms.end());
    out.maxMs = *std::max_element(ms.begin(), ms.end());
    out.residentMiB = Median(rss) / 1024.0;
    out.threads = Median(threads);
    out.libraries = Median(libraries);
    std::printf("%s: start to dashboard min %.1f / median %.1f / max %.1f ms (%d runs); resident %.1f MiB; "
                "%ld threads; %zu libraries\n",
                name.c_str(), out.minMs, out.medianMs, out.maxMs, runs, out.residentMiB, out.threads, out.libraries);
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

// Both kinds of run of this build, then of the reference build when there is one, and the ratios.
bool MeasureBoth(Session kind, const std::string& kindName, int runs) {
    Figures figures;
    if (!Measure("new, " + kindName, kind, runs, figures)) return false;
    if (const char* reference = std::getenv("ONDIX_REFERENCE_BIN_DIR")) {
        const std::string own = testsupport::binDir();
        setenv("ONDIX_BIN_DIR", reference, 1);
        Figures old;
        const bool measured = Measure("reference, " + kindName, kind, runs, old);
        setenv("ONDIX_BIN_DIR", own.c_str(), 1);
        if (measured)
            std::printf("%s: ratios new / reference: start median %.2f, max %.2f; resident %.2f; threads %.2f; "
                        "libraries %.2f\n",
                        kindName.c_str(), figures.medianMs / old.medianMs, figures.maxMs / old.maxMs,
                        figures.residentMiB / old.residentMiB, double(figures.threads) / old.threads,
                        double(figures.libraries) / old.libraries);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The toolkit's display connection stays open for all runs (see the top of this file).
    int toolkitArgc = 1;
    wxApp::SetInstance(new wxApp);
    const bool toolkit = wxEntryStart(toolkitArgc, argv) && wxTheApp->CallOnInit();
    if (!toolkit) std::printf("no display connection held: each run may pay for a display server reset\n");
    const bool measured =
        MeasureBoth(Session::SignedIn, "signed in", runs) && MeasureBoth(Session::Cold, "cold session", runs);
    if (toolkit) {
        MeasureReleaseNotes();
        wxTheApp->OnExit();
        wxEntryCleanup();
    } else {
        std::printf("release notes: no display, nothing measured\n");
    }
    return measured ? 0 : 1;
}
