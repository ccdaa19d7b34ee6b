// The pointer reader: one reading per element under the pointer, the read-again request shown and
// not spoken, and the recognition hot-key whatever the reading modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/common/Translated.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "reader/speech/OndixSpeech.h"
#include "platform/fake/fake_screen_capture.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class PointerReadingTest : public ReaderTest {
protected:
    // Moves the pointer as the mouse hook reports it and waits until the reader has served it.
    // A reading that recognises text can take long on a loaded machine: such moves wait longer.
    void MovePointer(int x, int y, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        ScreenFeatureController& c = *controller;
        env.screen->setCursor({x, y});
        {
            platform::CriticalSectionLock lock(c.pointerLock);
            c.pointerMoved = true;
        }
        c.WakePointerReader();  // a request wakes the pointer reader, as the program's requesters do
        EXPECT_TRUE(PumpUntil([&] { return !c.pointerMoved && ReaderIdle(c.readUnderPointerGate); }, timeout));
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
    // Still on it: nothing new, and its position is not looked up again (no walk through its
    // siblings).
    const int siblingCalls = desktop().countCalls("nextSibling");
    MovePointer(152, 641);
    MovePointer(151, 642);
    EXPECT_EQ(SpokenCount(), count + 1);
    EXPECT_EQ(desktop().countCalls("nextSibling"), siblingCalls);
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
    c.WakePointerReader();  // a request wakes the pointer reader, as the program's requesters do
    // The screen under Xvfb holds whatever windows are up: any reading (a text, or the word for
    // nothing recognised) shows that the request was served.
    EXPECT_FALSE(NextReading(count, std::chrono::seconds(120)).empty());  // recognising the screen takes long
    EXPECT_FALSE(c.readAgain);
    EXPECT_FALSE(c.pointerOcrRequested);
}

// An image under the pointer is recognised when it is first read; while the pointer stays on it,
// and when larger text asks to read again, the recognised text is reused, not captured anew.
TEST_F(PointerReadingTest, ImageIsRecognisedOnceThenReused) {
    auto capture = std::make_shared<platform::FakeScreenCapture>();
    platform::setScreenCapture(capture);
    platform::FakeNode& viewer = desktop().root().add(platform::controltype::Window, L"Viewer")
                                     .key(L"viewer").window(0x8001).rect(1040, 100, 220, 200);
    viewer.add(platform::controltype::Image).key(L"viewer.logo").rect(1060, 140, 160, 80);
    ScreenFeatureController& c = StartReader();
    c.useOcrForMouse = true;

    const auto recognising = std::chrono::seconds(120);
    MovePointer(1100, 170, recognising);
    ASSERT_EQ(capture->requests().size(), 1u);
    EXPECT_EQ(capture->requests().front(), (platform::Rect{1060, 140, 1220, 220}));
    MovePointer(1130, 180, recognising);  // still on the image
    {
        platform::CriticalSectionLock lock(c.pointerLock);
        c.readAgain = true;
    }
    c.WakePointerReader();  // a request wakes the pointer reader, as the program's requesters do
    EXPECT_TRUE(PumpUntil([&] { return !c.readAgain && ReaderIdle(c.readUnderPointerGate); }, recognising));
    EXPECT_EQ(capture->requests().size(), 1u);

    MovePointer(150, 640);   // another element
    MovePointer(1100, 170, recognising);  // back on the image: a new reading recognises it again
    EXPECT_EQ(capture->requests().size(), 2u);
}

// The recognition hot-key under every combination of the two outputs' reading modes, with the
// pointer just moved and larger text's read-again request pending: the recognition is always
// served (a black screen gives the word for nothing recognised), after the pointer reading when an
// output wants one.
TEST_F(PointerReadingTest, HotKeyWorksWithEveryReadingMode) {
    auto capture = std::make_shared<platform::FakeScreenCapture>();
    platform::setScreenCapture(capture);
    env.screen->setCursor({150, 640});  // the tree item "System"
    ScreenFeatureController& c = StartReader();
    const std::wstring nothing = TranslatedWide(wxTRANSLATE("인식결과없음"));
    const std::pair<int, int> modes[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {6, 6}, {7, 7}, {6, 7}, {7, 6}};
    for (const auto& [speechMode, textMode] : modes) {
        SCOPED_TRACE("speech mode " + std::to_string(speechMode) + ", larger-text mode " + std::to_string(textMode));
        c.speech.load()->readingMode = speechMode;
        c.largerText.load()->readingMode = textMode;
        const std::size_t captures = capture->requests().size();
        const std::size_t count = SpokenCount();
        {
            platform::CriticalSectionLock lock(c.pointerLock);
            c.pointerMoved = true;
            c.readAgain = true;
            c.pointerOcrRequested = true;
        }
        c.WakePointerReader();  // a request wakes the pointer reader, as the program's requesters do
        ASSERT_TRUE(PumpUntil([&] {
            return !c.pointerOcrRequested && ReaderIdle(c.ocrUnderPointerGate) && SpokenCount() > count &&
                   Spoken().back() == nothing;
        }, std::chrono::seconds(60)));
        EXPECT_EQ(capture->requests().size(), captures + 1);
        EXPECT_FALSE(c.pointerMoved || c.readAgain);
    }
}

}  // namespace
