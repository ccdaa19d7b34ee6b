// The real Ondix with its voice on, on machines whose sound cannot be had: a missing or empty sound
// configuration (PortAudio's start would end the process), no device at all, and a device that comes
// while the program runs. The program starts, stays, says on the screen that there is no sound, and
// its hot-keys work; the device that comes later is heard without the user's doing anything.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <spawn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "test_support.h"

using namespace std::chrono_literals;

extern char** environ;

namespace {

// The window manager, for the length of a test.
class WindowManager {
public:
    WindowManager() {
        char* argv[] = {const_cast<char*>("evilwm"), nullptr};
        if (posix_spawnp(&pid_, "evilwm", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~WindowManager() { testsupport::endProcess(pid_); }

private:
    pid_t pid_ = 0;
};

// Samples above a whisper in raw 16-bit audio.
std::size_t LoudSamples(const std::string& raw) {
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[i]) | static_cast<std::uint8_t>(raw[i + 1]) << 8));
        if (sample > 1000 || sample < -1000) ++loud;
    }
    return loud;
}

bool Xdotool(const std::string& args) {
    return std::system(("timeout 20 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

bool Running(const apptest::AppProcess& app) { return ::kill(app.pid(), 0) == 0; }

// The sandbox with the voice on, English messages, and the user's sound configuration in its home.
void PrepareVoice(apptest::AppSandbox& box, std::vector<std::string> env) {
    box.WriteUserSettings("[Reader]\r\nmode=1\r\n");
    env.insert(env.end(), {"LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "JACK_NO_START_SERVER=1",
                           "XDG_CONFIG_HOME=" + box.home + "/.config"});
    box.extraEnv = env;
}

const char kNoSoundMessage[] = "message There is no sound: speech cannot be heard.";

bool SaysNoSound(const apptest::AppSandbox& box) {
    for (const std::string& line : box.TraceLines())
        if (line.rfind(kNoSoundMessage, 0) == 0) return true;
    return false;
}

}  // namespace

struct BrokenSoundCase {
    const char* name;
    const char* configuration;  // the file ALSA_CONFIG_PATH names, written with this text; null: missing
};

class BrokenSound : public ::testing::TestWithParam<BrokenSoundCase> {};

TEST_P(BrokenSound, TheProgramStartsStaysAndSaysThereIsNoSound) {
    const BrokenSoundCase& c = GetParam();
    apptest::AppSandbox box;
    WindowManager wm;
    const std::string config = box.dir / "alsa.conf";
    if (c.configuration) testsupport::writeFile(config, c.configuration);
    PrepareVoice(box, {"ALSA_CONFIG_PATH=" + config});
    apptest::AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown", 1, 60s)) << app.Output();
    // The start notice finds no sound: said on the screen, in the program's language.
    ASSERT_TRUE(box.WaitForTrace("no sound", 1, 60s)) << app.Output();
    EXPECT_TRUE(testsupport::waitFor([&] { return SaysNoSound(box); }, 30s)) << app.Output();
    ASSERT_TRUE(Running(app)) << app.Output();
    // Every other feature stays: a hot-key switches larger text on.
    ASSERT_TRUE(Xdotool("keydown Insert key t keyup Insert"));
    EXPECT_TRUE(box.WaitForTrace("event 42 2")) << "the indicator of larger text on\n" << app.Output();
    EXPECT_TRUE(Running(app)) << app.Output();
    EXPECT_FALSE(app.WaitExit(0ms).has_value()) << app.Output();
}

INSTANTIATE_TEST_SUITE_P(Configurations, BrokenSound,
                         ::testing::Values(BrokenSoundCase{"Missing", nullptr}, BrokenSoundCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundDevice, NoDeviceAtTheStartThenADeviceIsHeardWithoutTheUsersHelp) {
    apptest::AppSandbox box;
    WindowManager wm;
    PrepareVoice(box, {});  // no configuration of the user's: on this machine there is no device
    apptest::AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown", 1, 60s)) << app.Output();
    ASSERT_TRUE(box.WaitForTrace("no sound", 1, 60s)) << app.Output();
    EXPECT_TRUE(testsupport::waitFor([&] { return SaysNoSound(box); }, 30s)) << app.Output();

    // A device comes: the user's configuration now makes the default device a file.
    const std::string audio = box.home + "/speech.raw";
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"" + audio + "\"; format \"raw\" }\n");
    // The program key with F12 says the time; the next such reading is heard on the new device.
    bool heard = false;
    for (int attempt = 0; attempt < 5 && !heard; ++attempt) {
        ASSERT_TRUE(Xdotool("keydown Insert key F12 keyup Insert"));
        heard = testsupport::waitFor([&] { return testsupport::readFile(audio).size() > 16000; }, 10s);
    }
    EXPECT_TRUE(heard) << app.Output();
    EXPECT_GT(LoudSamples(testsupport::readFile(audio)), 1000u) << "speech, not silence";
    EXPECT_EQ(box.CountTrace("no sound"), 1) << "reported once, while there was none";
    EXPECT_TRUE(Running(app));
}

// Readings that come while the sound check runs long (a sound server or a lock that does not
// answer; here a stand-in check that waits until the test lets it end): the first waits a few
// seconds for the check, then the readings go on without sound while the check runs on, and speech
// is heard once the check ends.
TEST(SoundDevice, ASoundCheckThatRunsLongDoesNotHoldTheReadings) {
    apptest::AppSandbox box;
    WindowManager wm;
    PrepareVoice(box, {});
    const std::string audio = box.home + "/speech.raw";
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"" + audio + "\"; format \"raw\" }\n");
    const std::string check = box.prog + "/OndixCheck";
    char real[PATH_MAX] = {};
    ASSERT_GT(::readlink(check.c_str(), real, sizeof real - 1), 0);
    const std::string go = box.dir / "check-may-end";
    const std::string pids = box.dir / "check-pids";
    std::remove(check.c_str());
    testsupport::writeFile(check, "#!/bin/sh\n"
                                  "if [ \"$1\" = audio-output ]; then\n"
                                  "  echo $$ >> '" + pids + "'\n"
                                  "  while [ ! -e '" + go + "' ]; do sleep 0.1; done\n"
                                  "fi\n"
                                  "exec '" + std::string(real) + "' \"$@\"\n");
    ::chmod(check.c_str(), 0755);

    apptest::AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown", 1, 60s)) << app.Output();
    // The start notice waited for the check a while and went on without sound; the message that
    // says so is shown and its window read, all while the check still runs (the program gives it
    // 20 s, then kills it).
    ASSERT_TRUE(box.WaitForTrace("no sound", 1, 60s)) << app.Output();
    const auto read = [&] {
        for (const std::string& line : box.TraceLines())
            if (line.rfind("speak ", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(testsupport::waitFor(read, 30s)) << testsupport::readFile(box.trace) << app.Output();
    const pid_t first = static_cast<pid_t>(std::atoi(testsupport::readFile(pids).c_str()));
    ASSERT_GT(first, 0);
    EXPECT_EQ(::kill(first, 0), 0) << "the readings waited for the check to its end\n" << testsupport::readFile(box.trace);
    EXPECT_EQ(testsupport::readFile(audio).size(), 0u) << "no sound while the check runs";

    // The check ends and passes: speech is heard. (Killed at the end of its time before the test
    // let it end, it is made again half a minute later.)
    testsupport::writeFile(go, "");
    bool heard = false;
    for (int attempt = 0; attempt < 10 && !heard; ++attempt) {
        ASSERT_TRUE(Xdotool("keydown Insert key F12 keyup Insert"));
        heard = testsupport::waitFor([&] { return testsupport::readFile(audio).size() > 16000; }, 10s);
    }
    EXPECT_TRUE(heard) << app.Output();
    EXPECT_TRUE(Running(app));
}
