// Audio ducking: the state declared for each mode, always with both ducking bits in the mask, and
// no declaration without a window.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "features/controller/AudioDuckingHelper.h"
#include "platform/fake/fake_audio_ducking.h"

namespace {

using Declaration = platform::FakeAudioDucking::Declaration;
constexpr std::uintptr_t kWindow = 0x1234;
constexpr std::uint32_t kMask = 0x14;

class AudioDuckingTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setAudioDucking(fake); }
    void TearDown() override { platform::setAudioDucking(nullptr); }
    std::shared_ptr<platform::FakeAudioDucking> fake = std::make_shared<platform::FakeAudioDucking>();
};

TEST_F(AudioDuckingTest, EachModeDeclaresItsState) {
    struct Case {
        std::int32_t mode;
        std::uint32_t state;
    };
    // 1 ducks while the program plays, 2 all the time, anything else not at all.
    const Case cases[] = {{1, 0x14}, {2, 0x04}, {0, 0x08}, {3, 0x08}, {-1, 0x08}};
    AudioDuckingHelper ducking(kWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fake->clear();
        ducking.Apply(c.mode);
        EXPECT_EQ(fake->declarations(), (std::vector<Declaration>{{kWindow, kMask, c.state}}));
    }
}

TEST_F(AudioDuckingTest, NothingIsDeclaredWithoutAWindow) {
    AudioDuckingHelper never(0);
    never.Apply(2);
    AudioDuckingHelper afterShutDown(kWindow);
    afterShutDown.Apply(0);
    afterShutDown.mainWindow = 0;  // the shut-down forgets the window after declaring mode 0
    afterShutDown.Apply(1);
    EXPECT_EQ(fake->declarations(), (std::vector<Declaration>{{kWindow, kMask, 0x08}}));
}

// The voice menu (keyboard-hook thread) and the settings page (GUI thread) may apply at once.
TEST_F(AudioDuckingTest, DeclarationsFromTwoThreadsAreAllMade) {
    AudioDuckingHelper ducking(kWindow);
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) ducking.Apply(1);
    });
    for (int i = 0; i < 200; ++i) ducking.Apply(2);
    other.join();
    EXPECT_EQ(fake->declarations().size(), 400u);
}

TEST_F(AudioDuckingTest, WithoutAnApplicationTheProcessObjectDeclaresNothing) {
    AudioDuckingHelper* ducking = AudioDuckingHelper::GetInstance();
    ASSERT_EQ(ducking, AudioDuckingHelper::GetInstance());
    EXPECT_EQ(ducking->mainWindow, 0u);
    ducking->Apply(2);
    EXPECT_TRUE(fake->declarations().empty());
}

}  // namespace
