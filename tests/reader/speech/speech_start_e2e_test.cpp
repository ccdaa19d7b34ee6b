// The real Ondix with its voice on, on machines whose sound cannot be had: a missing or empty sound
// configuration (PortAudio's start would end the process), no device at all, and a device that comes
// while the program runs. The program starts, stays, says on the screen that there is no sound, and
// its hot-keys work; the device that comes later is heard without the user's doing anything.
#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <cstdint>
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
