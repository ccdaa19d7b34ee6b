// The real Ondix binary under Xvfb with what a new user's machine may hold: a settings file grown
// far beyond any settings, one that is no text or holds a stray zero byte, one just under the size
// the program reads, a settings file that cannot be saved, the temporary files of settings writes
// killed in the middle, and a home disk so full that the single-instance lock file cannot be
// written. Hot-keys are typed with XTest (xdotool) under a window manager.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "app_screen.h"
#include "shell/app/InstanceChannel.h"
#include "test_support.h"

using apptest::AppProcess;
using apptest::AppSandbox;
using apptest::IniValue;

namespace {

// Starts count from the start of the process; a file parsed whole at every read took minutes.
constexpr std::chrono::seconds kStartBound(90);

// A settings file a little under the largest the program reads (4 MiB).
constexpr std::size_t kNearLimitBytes = 4'100'000;

// The program speaks English here, so that its messages can be looked for.
void InEnglish(AppSandbox& box) { box.extraEnv = {"LANGUAGE=", "LANG=en_US.UTF-8", "LC_ALL="}; }

const char* const kNotSaved = "message The settings could not be saved";

// Trace lines that start with `prefix`.
int CountTraceStarting(const AppSandbox& box, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : box.TraceLines())
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

// The program key (Insert) with `key`, as a user types it; the indicator then shows the switch.
bool HotKey(const std::string& key) {
    return std::system(("timeout 20 xdotool keydown Insert key " + key + " keyup Insert >/dev/null 2>&1").c_str()) == 0;
}

// Switches larger text with its hot-key and waits until the program has acted on it (the
// indicator's thread event, which comes after the setting was written).
bool SwitchLargerText(const AppSandbox& box) {
    const int shown = CountTraceStarting(box, "event 42 ");
    return HotKey("t") && testsupport::waitFor([&] { return CountTraceStarting(box, "event 42 ") > shown; },
                                               testsupport::scaledBound(std::chrono::seconds(30)));
}

// A settings file of the usual entries and then a group of `entries` more that no key uses.
std::string GrownSettings(std::size_t bytes) {
    std::string text = "hideOnStartup=0\r\n[Reader]\r\nrate=3\r\n[Grown]\r\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "entry" + std::to_string(i) + "=a value that a broken writer wrote again and again\r\n";
    return text;
}

struct Stamp {
    ino_t inode;
    off_t size;
    long long modified;
};

Stamp StampOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return Stamp{0, -1, 0};
    return Stamp{st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A child that sleeps until the test ends it.
class SleepingProcess {
public:
    SleepingProcess() : pid_(::fork()) {
        if (pid_ == 0) {
            ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~SleepingProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

}  // namespace

// ---- a settings file the program cannot use ------------------------------------------------------

struct UnusableFile {
    const char* name;
    std::function<void(const std::string& path)> write;
    const char* message;  // the start of the English message
};

void PrintTo(const UnusableFile& c, std::ostream* os) { *os << c.name; }

class UnusableSettingsFile : public ::testing::TestWithParam<UnusableFile> {};

void WriteWithStrayZero(const std::string& path, bool evenCount) {
    std::string bytes = "hideOnStartup=0\r\n[Text]\r\nmode=0\r\nfontFace=a";
    bytes += '\0';
    bytes += "b\r\n[Reader]\r\nrate=3\r\n";
    if ((bytes.size() % 2 == 0) != evenCount) bytes += "\n";  // a blank line
    testsupport::writeFile(path, bytes);
}

TEST_P(UnusableSettingsFile, StartsOnDefaultsTellsTheUserAndLeavesTheFile) {
    const UnusableFile& c = GetParam();
    AppSandbox box;
    InEnglish(box);
    c.write(box.UserSettings());
    const Stamp before = StampOf(box.UserSettings());
    const std::string bytes = testsupport::readFile(box.UserSettings());

    apptest::DesktopWindowManager wm;
    ASSERT_TRUE(wm.running()) << "evilwm is not installed (scripts/install-deps.sh installs it)";
    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("started normal", 1, kStartBound)) << app.Output();
    const std::string told = "message " + std::string(c.message);
    ASSERT_TRUE(testsupport::waitFor([&] { return testsupport::readFile(box.trace).find(told) != std::string::npos; },
                                     std::chrono::seconds(30)))
        << testsupport::readFile(box.trace);
    const std::string trace = testsupport::readFile(box.trace);
    EXPECT_NE(trace.find(box.UserSettings(), trace.find(told)), std::string::npos) << "the message names the file";
    EXPECT_FALSE(app.WaitExit(std::chrono::milliseconds(100))) << "the program runs";
    // A setting changed now holds for the session only.
    ASSERT_TRUE(SwitchLargerText(box)) << testsupport::readFile(box.trace);
    EXPECT_EQ(CountTraceStarting(box, kNotSaved), 0);

    const Stamp after = StampOf(box.UserSettings());
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_TRUE(testsupport::readFile(box.UserSettings()) == bytes) << "the file is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, UnusableSettingsFile,
    ::testing::Values(
        UnusableFile{"FiftyMegabytes",
                     [](const std::string& path) {
                         std::ofstream out(path, std::ios::binary);
                         out << "hideOnStartup=0\r\n[Grown]\r\n";
                         const std::string value = "=a value that a broken writer wrote again and again\r\n";
                         std::size_t written = 0;
                         for (int i = 0; written < (50u << 20); ++i) {
                             const std::string name = "entry" + std::to_string(i);
                             out << name << value;
                             written += name.size() + value.size();
                         }
                     },
                     "The settings file is far larger than settings can be"},
        UnusableFile{"Binary",
                     [](const std::string& path) {
                         std::string bytes;
                         std::uint32_t seed = 4711;
                         for (int i = 0; i < (1 << 20); ++i) {
                             seed = seed * 1103515245u + 12345u;
                             bytes += static_cast<char>(seed >> 24);
                         }
                         testsupport::writeFile(path, bytes);
                     },
                     "The settings file is not a text file"},
        // One zero byte in a value of a file of the program's own: at an even count of bytes it
        // would read as UTF-16, a line of CJK characters, and the first save would lose every
        // setting.
        UnusableFile{"StrayZeroByteEvenCount", [](const std::string& path) { WriteWithStrayZero(path, true); },
                     "The settings file is not a text file"},
        UnusableFile{"StrayZeroByteOddCount", [](const std::string& path) { WriteWithStrayZero(path, false); },
                     "The settings file is not a text file"}),
    [](const ::testing::TestParamInfo<UnusableFile>& info) { return std::string(info.param.name); });

// ---- a settings file just under the size the program reads -----------------------------------------

TEST(SettingsFile, OneJustUnderTheLimitStartsAndSavesTheFirstChange) {
    AppSandbox box;
    const std::string grown = GrownSettings(kNearLimitBytes);
    box.WriteUserSettings(grown);
    apptest::DesktopWindowManager wm;
    ASSERT_TRUE(wm.running()) << "evilwm is not installed (scripts/install-deps.sh installs it)";

    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("started normal", 1, kStartBound)) << app.Output();
    ASSERT_TRUE(HotKey("t"));
    EXPECT_TRUE(testsupport::waitFor([&] { return IniValue(box.UserSettings(), "Text", "mode") == "1"; },
                                     testsupport::scaledBound(std::chrono::seconds(60))))
        << "the first change is saved";
    const std::string saved = testsupport::readFile(box.UserSettings());
    const std::string lastLine = grown.substr(grown.rfind("\r\n", grown.size() - 3) + 2);
    EXPECT_GT(saved.size(), grown.size());
    EXPECT_NE(saved.find(lastLine), std::string::npos) << "the lines no key uses are kept";
    EXPECT_FALSE(app.WaitExit(std::chrono::milliseconds(100))) << "the program runs";
}

// ---- a settings file that cannot be saved ----------------------------------------------------------

// The box that says a save failed comes once, not again at every change after it, until a save
// succeeds; the next failure after that is told again.
TEST(SettingsFile, AFailedSaveIsToldOnceUntilASaveSucceeds) {
    AppSandbox box;
    InEnglish(box);
    testsupport::makeDirs(box.UserSettings());  // a folder where the settings file belongs
    apptest::DesktopWindowManager wm;
    ASSERT_TRUE(wm.running()) << "evilwm is not installed (scripts/install-deps.sh installs it)";

    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("started normal", 1, kStartBound)) << app.Output();
    ASSERT_TRUE(SwitchLargerText(box));
    ASSERT_TRUE(testsupport::waitFor([&] { return CountTraceStarting(box, kNotSaved) >= 1; }, std::chrono::seconds(30)))
        << testsupport::readFile(box.trace);
    for (int change = 0; change < 3; ++change) ASSERT_TRUE(SwitchLargerText(box)) << change;

    // Saved again: the file takes the folder's place.
    std::filesystem::remove(box.UserSettings());
    ASSERT_TRUE(SwitchLargerText(box));
    ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::is_regular_file(box.UserSettings()); },
                                     std::chrono::seconds(30)));
    // And failing again: told once more. The boxes go to the window thread in the order of the
    // saves, so any box of the changes before would stand before this one.
    std::filesystem::remove(box.UserSettings());
    testsupport::makeDirs(box.UserSettings());
    ASSERT_TRUE(SwitchLargerText(box));
    ASSERT_TRUE(testsupport::waitFor([&] { return CountTraceStarting(box, kNotSaved) >= 2; }, std::chrono::seconds(30)))
        << testsupport::readFile(box.trace);
    EXPECT_EQ(CountTraceStarting(box, kNotSaved), 2) << testsupport::readFile(box.trace);
}

// ---- temporary files of killed writes -----------------------------------------------------------

TEST(SettingsFile, TemporaryFilesOfKilledWritesGoAtTheNextStart) {
    AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n");
    SleepingProcess writing;
    ASSERT_GT(writing.pid(), 0);
    const std::string folder = box.data + "/Ondix/";
    const std::string left = folder + "Ondix.ini." + std::to_string(EndedProcess()) + "-3.tmp";
    const std::string inUse = folder + "Ondix.ini." + std::to_string(writing.pid()) + "-0.tmp";
    for (const std::string& path : {left, inUse}) testsupport::writeFile(path, "hideOnStartup=1\r\n");

    AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << app.Output();
    EXPECT_FALSE(std::filesystem::exists(left)) << "its writer is gone";
    EXPECT_TRUE(std::filesystem::exists(inUse)) << "its writer may still be writing";
    EXPECT_EQ(testsupport::readFile(box.UserSettings()).rfind("hideOnStartup=1\r\n", 0), 0u);
}

// ---- a full home disk -------------------------------------------------------------------------------

namespace {

// A small file system over a folder, gone with the object.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Writes a file until nothing more fits.
    bool Fill() const {
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace

TEST(SingleInstance, AFullHomeDiskStillGivesOneInstance) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system as the full home disk needs root";
    AppSandbox box;
    InEnglish(box);
    box.WriteUserSettings("hideOnStartup=1\r\n");
    SmallDisk home(box.home);
    if (!home.mounted()) GTEST_SKIP() << "no file system can be mounted here: " << home.error();
    ASSERT_TRUE(home.Fill());

    AppProcess first(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << first.Output();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        AppProcess next(box, {});
        EXPECT_EQ(next.WaitExit(std::chrono::seconds(60)), 255) << next.Output();
        EXPECT_TRUE(box.WaitForTrace("instance message 11025 0", start));
    }
    EXPECT_TRUE(box.WaitForTrace("dashboard shown"));
    EXPECT_FALSE(first.WaitExit(std::chrono::milliseconds(100))) << "the first instance keeps running";
    // The toolkit's own box about the lock file would have come up by the time the instance handled
    // two messages in its main loop.
    EXPECT_EQ(apptest::Shell("xdotool search --onlyvisible --name 'Error' 2>/dev/null"), "");
    EXPECT_EQ(first.Output().find("lock file"), std::string::npos) << first.Output();
}

// The channel's name is open to anyone on the machine: taken by another user's process, it does not
// keep the program from starting while the lock file guards it.
TEST(SingleInstance, AChannelNameTakenByAnotherUserDoesNotStopTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n");
    const std::string name = [&] {
        testsupport::ScopedEnv home("HOME", box.home);
        return InstanceChannelName();
    }();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
            ::listen(fd, 8) != 0)
            ::_exit(3);
        (void)!::write(ready[1], "1", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    struct Squatter {
        pid_t pid;
        ~Squatter() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } ending{squatter};
    ASSERT_TRUE(listening);

    AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << app.Output();
    EXPECT_EQ(box.CountTrace("instance channel taken by another"), 1);
}
