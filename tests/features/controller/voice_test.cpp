// The voice switch and the speech requests with the real OndixHelper and PortAudio playing into an
// ALSA file device; and the start on the sign-in desktop. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include "alsa_file_device.h"
#include "features/largertext/OndixLargerText.h"
#include "features/controller/ScreenFeatureController.h"
#include "controller_test_base.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

using featurestest::PumpUntil;

namespace {

// The shut-down at the end of each test runs with a live engine and real timers.
class VoiceTest : public featurestest::ControllerTestBase {
protected:
    VoiceTest() : ControllerTestBase(true) {}

    // Waits until more than `bytes` bytes have been played.
    bool PlayedMoreThan(std::size_t bytes) {
        return PumpUntil([&] { return alsa.played().size() > bytes; }, std::chrono::seconds(30));
    }

    testsupport::AlsaFileDevice alsa;  // made before the engine opens its output at Start
};

TEST_F(VoiceTest, VoiceOnAndOffSpeakTheirNotices) {
    ScreenFeatureController& c = Start();
    ASSERT_NE(c.speech.load(), nullptr) << "the speech engine could not be built";

    c.voiceOn = true;
    c.VoiceOn(false, true, true);
    EXPECT_TRUE(c.voiceOn);
    EXPECT_EQ(StoredOr("/Reader/mode", -1), 1);
    EXPECT_EQ(env.events.IndicatorStates(), std::vector<int>{8});
    EXPECT_TRUE(c.keepNotice);  // the reader's first reading does not cut the notice off
    ASSERT_TRUE(PlayedMoreThan(0));

    c.SetSpeechRate(60);  // applied to the engine, announced, not stored
    EXPECT_EQ(c.speech.load()->rate, 60);
    EXPECT_FALSE(c.keepNotice);
    EXPECT_EQ(StoredOr("/Reader/rate", -1), -1);

    const std::size_t before = alsa.played().size();
    env.events.Clear();
    c.voiceOn = false;
    c.VoiceOff(false, true);
    EXPECT_EQ(StoredOr("/Reader/mode", -1), 0);
    EXPECT_EQ(env.events.IndicatorStates(), std::vector<int>{9});
    EXPECT_TRUE(PlayedMoreThan(before));  // the "off" notice
}

// On the sign-in desktop the start gives no notices (nothing to see, nothing to hear) but still
// switches the stored features on and refreshes the panel.
TEST_F(VoiceTest, SignInDesktopStartSwitchesOnWithoutNotices) {
    logonDesktopMode = true;  // its settings file is the one in the program folder
    env.Store("/Reader/mode", 1);
    env.Store("/Text/mode", 1);
    env.Store("/Text/readingMode", 0);  // the readers write nothing into the window: only notices could
    ScreenFeatureController& c = Start();
    ASSERT_NE(c.speech.load(), nullptr);
    EXPECT_TRUE(c.voiceOn);
    EXPECT_TRUE(c.keepNotice);
    EXPECT_TRUE(c.largerTextOn);
    OndixLargerText* text = c.largerText;
    // The window's follow timer starts on the GUI thread after the switch.
    EXPECT_TRUE(PumpUntil([&] { return text->running.load(); }));
    platform::CriticalSectionLock guard(largerTextContentLock);
    EXPECT_TRUE(text->text.empty());
}

}  // namespace
