// The pointer reader: one reading per element under the pointer, the read-again request shown and
// not spoken, and the recognition hot-key whatever the reading modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/common/Translated.h"
#include "features/controller/ScreenFeatureController.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class PointerReadingTest : public ReaderTest {
protected:
    // Moves the pointer as the mouse hook reports it and waits until the reader has served it.
    void MovePointer(int x, int y) {
        ScreenFeatureController& c = *controller;
        env.screen->setCursor({x, y});
        {
            platform::CriticalSectionLock lock(c.pointerLock);
            c.pointerMoved = true;
        }
        EXPECT_TRUE(PumpUntil([&] { return !c.pointerMoved && ReaderIdle(c.readUnderPointerGate); }));
    }
    static bool ReaderIdle(platform::CriticalSection& gate) {
        if (!gate.tryEnter()) return false;
        gate.leave();
        return true;
    }
};

TEST_F(PointerReadingTest, EachElementIsReadOnceWhileThePointerRestsOnIt) {
    StartReader();
    std::size_t count = SpokenCount();
    MovePointer(150, 640);  // the tree item "System"
    ASSERT_EQ(SpokenCount(), count + 1);
    EXPECT_THAT(Narrow(Spoken().back()), ::testing::StartsWith("System, "));
    EXPECT_EQ(ShownText(), L"System");
    MovePointer(152, 641);  // still on it: nothing new
    EXPECT_EQ(SpokenCount(), count + 1);
    MovePointer(112, 552);  // "Home"
    ASSERT_EQ(SpokenCount(), count + 2);
    EXPECT_THAT(Narrow(Spoken().back()), ::testing::StartsWith("Home, "));
}

TEST_F(PointerReadingTest, ReadAgainIsShownAndNotSpoken) {
    env.screen->setCursor({150, 640});
    ScreenFeatureController& c = StartReader();  // switching larger text on asks to read again
    ASSERT_TRUE(PumpUntil([&] { return ShownText() == L"System"; }));
    EXPECT_FALSE(c.readAgain);
    for (const std::wstring& text : Spoken()) EXPECT_EQ(text.find(L"System"), std::wstring::npos);
}

// With pointer reading off in both outputs, the request that larger text left set must not hold
// the recognition hot-key back.
TEST_F(PointerReadingTest, HotKeyWorksWithPointerReadingOff) {
    env.Store("/Reader/readingMode", 6);
    env.Store("/Text/readingMode", 6);
    env.screen->setCursor({1200, 20});
    ScreenFeatureController& c = StartReader();
    const std::size_t count = SpokenCount();
    {
        platform::CriticalSectionLock lock(c.pointerLock);
        c.pointerOcrRequested = true;
    }
    // The screen under Xvfb holds whatever windows are up: any reading (a text, or the word for
    // nothing recognised) shows that the request was served.
    EXPECT_FALSE(NextReading(count, std::chrono::seconds(120)).empty());  // recognising the screen takes long
    EXPECT_FALSE(c.readAgain);
    EXPECT_FALSE(c.pointerOcrRequested);
}

}  // namespace
