// The real Ondix as the system sees its process: named Ondix (what ps, top and pgrep show), its
// threads named for their work, started once (the environment and command line it runs with are
// those it was given: it did not start itself again), and the same when started through the
// dynamic loader, where it still finds its own program folder.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "test_support.h"

extern char** environ;

using apptest::AppProcess;
using apptest::AppSandbox;

namespace {

std::string ReadProc(pid_t pid, const std::string& entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The NUL-separated entries of /proc/<pid>/cmdline or environ.
std::vector<std::string> ProcList(pid_t pid, const std::string& entry) {
    std::vector<std::string> items;
    std::istringstream in(ReadProc(pid, entry));
    for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
    return items;
}

std::string Comm(const std::string& path) {
    std::string name = testsupport::readFile(path);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::set<std::string> ThreadNames(pid_t pid) {
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.insert(Comm(tasks + "/" + entry->d_name + "/comm"));
        ::closedir(dir);
    }
    return names;
}

struct Launch {
    const char* name;
    std::vector<std::string> launcher;  // before the binary
};

const Launch kLaunches[] = {
    {"directly", {}},
    {"through the dynamic loader", {"/lib64/ld-linux-x86-64.so.2"}},
};

}  // namespace

TEST(ProcessIdentity, NamedOndixStartedOnceWithItsThreadsNamed) {
    for (const Launch& launch : kLaunches) {
        SCOPED_TRACE(launch.name);
        AppSandbox box;
        box.WriteUserSettings("hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=4\r\n");
        testsupport::writeFile(box.home + "/.asoundrc",
                               "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; format \"raw\" }\n");
        box.extraEnv = {"JACK_NO_START_SERVER=1"};
        AppProcess app(box, {"--noupdate"}, launch.launcher);
        ASSERT_TRUE(box.WaitForTrace("started normal", 1, std::chrono::seconds(90))) << app.Output();
        const pid_t pid = app.pid();

        EXPECT_EQ(Comm("/proc/" + std::to_string(pid) + "/comm"), "Ondix");
        std::vector<std::string> found;
        std::istringstream pgrep(apptest::Shell("pgrep -x Ondix"));
        for (std::string line; std::getline(pgrep, line);) found.push_back(line);
        EXPECT_NE(std::find(found.begin(), found.end(), std::to_string(pid)), found.end()) << "pgrep -x Ondix";

        // Started once: it runs with the command line and the environment it was started with; a
        // start of itself again would have come with a changed environment or under another name.
        std::vector<std::string> command = launch.launcher;
        command.push_back(box.Binary());
        command.push_back("--noupdate");
        EXPECT_EQ(ProcList(pid, "cmdline"), command);
        std::set<std::string> given;
        for (char** e = environ; *e; ++e) given.insert(*e);
        for (const std::string& e : box.Env()) given.insert(e);
        for (const std::string& entry : ProcList(pid, "environ"))
            EXPECT_TRUE(given.count(entry)) << "an entry it was not given: " << entry;

        // Its own program folder: the speech library is loaded from there.
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return ReadProc(pid, "maps").find(box.prog + "/libOndixHelper.so") != std::string::npos; },
            std::chrono::seconds(60)));

        // The reader, the speech engine and the timers run on threads named for them.
        std::set<std::string> names;
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                names = ThreadNames(pid);
                return names.count("Ondix reader") && names.count("Ondix speech") && names.count("Ondix timer");
            },
            std::chrono::seconds(60)))
            << testing::PrintToString(names);
    }
}
