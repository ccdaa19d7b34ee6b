/*
 * Builds a temporary folder tree around the program, starts the binary there with an environment
 * pointing into the tree, and observes it from outside. The sandbox's variables are merged over
 * the test's own, the child's two output streams go to one file, and tests then poll the trace
 * file, the exit status or the visible windows. Settings and extra variables must be in place
 * before the process object is constructed, since the environment is put together at that moment.
 * A stored exit code marks a child that needs no more waiting or killing.
 */
#include "app_sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace apptest {

namespace {

// A hard link cannot cross file systems, so the content is copied when linking fails, and the copy
// is then made executable. A linked file shares its data with the built one: writing into it in
// place would change the build's file too.
void LinkOrCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    testsupport::writeFile(to, testsupport::readFile(from));
    ::chmod(to.c_str(), 0755);
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = name == "XDG_RUNTIME_DIR";  // the program's folders come from the sandbox
        // The "=" is part of the comparison, so an extra "HOME=/x" drops the inherited
        // "HOME=/root" but leaves "HOMEPAGE=y" alone. Dropping the old entry keeps the child from
        // seeing two values for one name.
        for (const std::string& x : extra)
            if (x.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) result.push_back(entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: stdout must already be the file when stderr is
    // duplicated from it, or stderr would go to the test's own stdout.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // These arrays only borrow the strings of `argv` and `env`, and each needs a closing null
    // pointer.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // A pid of 0 stands for "not started" in the methods that use it later.
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

AppSandbox::AppSandbox() : dir("ondix-app") {
    home = dir / "home";
    data = dir / "data";
    prog = dir / "prog";
    trace = dir / "trace";
    testsupport::makeDirs(home);
    testsupport::makeDirs(data + "/Ondix");
    testsupport::makeDirs(prog);
    const std::string bin = testsupport::binDir();
    LinkOrCopy(bin + "/Ondix", Binary());
    ::symlink((bin + "/locale").c_str(), (prog + "/locale").c_str());
    ::symlink((bin + "/libOndixWebView.so").c_str(), (prog + "/libOndixWebView.so").c_str());
    // Linked, not symlinked: the recognition modules run the check program found beside them once
    // links are resolved, which is then the sandbox's own (a test may replace it).
    for (const char* module : {"libOndixHelper.so", "libOndixHelperOcr.so", "libOndixTesseract.so"})
        LinkOrCopy(bin + "/" + module, prog + "/" + module);
    ::symlink((bin + "/OndixCheck").c_str(), (prog + "/OndixCheck").c_str());
}

void AppSandbox::WriteUserSettings(const std::string& text) const { testsupport::writeFile(UserSettings(), text); }

std::vector<std::string> AppSandbox::Env() const {
    // The user's cache folder too (where verdicts on language data are kept) is the sandbox's own.
    std::vector<std::string> env{"HOME=" + home, "XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + home + "/.cache",
                                 "ONDIX_TEST_TRACE=" + trace};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

// The file is read afresh at each call, and a last line without its newline yet is returned as it
// stands.
std::vector<std::string> AppSandbox::TraceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(trace));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int AppSandbox::CountTrace(const std::string& line) const {
    int count = 0;
    for (const std::string& l : TraceLines())
        if (l == line) ++count;
    return count;
}

// Counts run over the whole trace, so waiting for a second occurrence takes a `count` of 2, not 1.
bool AppSandbox::WaitForTrace(const std::string& line, int count, std::chrono::milliseconds timeout) const {
    return testsupport::waitFor([&] { return CountTrace(line) >= count; }, timeout);
}

AppProcess::AppProcess(const AppSandbox& sandbox, const std::vector<std::string>& args,
                       const std::vector<std::string>& launcher) {
    // Objects alive at the same time have different addresses, so processes sharing a sandbox do
    // not mix their output.
    outputFile_ = sandbox.dir / ("output-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::vector<std::string> argv = launcher;
    argv.push_back(sandbox.Binary());
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = Spawn(argv, MergedEnvironment(sandbox.Env()), outputFile_);
}

AppProcess::~AppProcess() { Kill(); }

std::optional<int> AppProcess::WaitExit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the stored code. A process that never
    // started gives nothing at once, without waiting out the timeout.
    if (exitCode_ || pid_ == 0) return exitCode_;
    testsupport::waitFor(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // A signal is told as 128 plus its number, as shells do: SIGKILL (9) gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    return exitCode_;
}

void AppProcess::Kill() {
    // Signalling pid 0 would hit the test's whole process group, and the pid of a reaped child may
    // already belong to another process.
    if (pid_ == 0 || exitCode_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Recorded as 137 whatever `status` holds, so call WaitExit first where the program's own code
    // matters.
    exitCode_ = 128 + SIGKILL;
}

std::string AppProcess::Output() const { return testsupport::readFile(outputFile_); }

std::string IniValue(const std::string& file, const std::string& group, const std::string& key) {
    std::istringstream in(testsupport::readFile(file));
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        // Lines are split at the newline, so a CRLF file leaves a carriage return that would keep
        // "[Text]" from matching.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keys above the first group header are not found, and the first match in the group wins.
        if (!line.empty() && line[0] == '[') inGroup = line == "[" + group + "]";
        else if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

int RunToEnd(const AppSandbox& sandbox, const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    AppProcess process(sandbox, args);
    auto code = process.WaitExit(timeout);
    // -1 lies outside the 0-255 of real codes and covers both a timeout and a failed start; a
    // process still running is killed on return.
    return code ? *code : -1;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string WindowTitled(const std::string& title) {
    // The title lands in a regular expression inside single quotes, so it must hold no single
    // quote, and pattern characters in it act as such.
    return Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | tail -n 1");
}

bool WaitForWindow(const std::string& title, std::string& window, std::chrono::milliseconds timeout) {
    return testsupport::waitFor([&] { return !(window = WindowTitled(title)).empty(); }, timeout);
}

bool PressReturnIn(const std::string& title) {
    const std::string window = WindowTitled(title);
    if (window.empty()) return false;
    // Keys go to the focused window, so focus comes first; `timeout` bounds the wait of --sync.
    const std::string press = "timeout 10 xdotool windowfocus --sync " + window + " key Return";
    return std::system(press.c_str()) == 0;
}

}  // namespace apptest
