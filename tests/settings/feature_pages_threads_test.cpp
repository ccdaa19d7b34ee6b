// The live pages write the running features' settings on the GUI thread while the features read
// them on their own threads: the keyboard hook reads the program keys at every key, the follow
// timers of the larger-text window, the lens and the highlights read position, contents, tracking,
// border and shape at every step. Built for the thread sanitizer, which fails the run at its first
// report (halt_on_error in this test's options).
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/OndixCursor.h"
#include "features/input/HookActionQueue.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "key_script.h"
#include "platform/core/timer_queue.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/screen/input_hooks.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixMagnifierPage.h"
#include "settings/pages/OndixShortcutPage.h"
#include "settings/pages/OndixTextPage.h"
#include "settings_test_env.h"

using namespace settingstest;

namespace {

void SlideTo(wxSlider* slider, int value) {
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST(FeaturePageThreads, PageWritesAgainstTheFeaturesReaders) {
    platform::setTimerQueues(platform::makeThreadTimerQueues());  // the follow steps on timer threads
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    env.ShowWindow();
    ScreenFeatureController* c = Controller();
    ASSERT_NE(c, nullptr);
    auto hooks = std::dynamic_pointer_cast<platform::FakeInputHooks>(platform::inputHooks());
    ASSERT_NE(hooks, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return hooks->keyboardHookCount() == 1; }));
    auto* shortcut = env.PageAt<OndixShortcutPage>(kShortcutPage);
    auto* highlight = env.PageAt<OndixHighlightPage>(kHighlightPage);
    auto* text = env.PageAt<OndixTextPage>(kTextPage);
    auto* magnifier = env.PageAt<OndixMagnifierPage>(kMagnifierPage);
    ASSERT_TRUE(shortcut && highlight && text && magnifier);

    // Every reader running: highlights, larger text with something to show, the lens.
    c->highlightOn = true;
    c->HighlightOn(false, false);
    c->largerTextOn = true;
    c->LargerTextOn(false, false);
    c->magnifierOn = true;
    c->MagnifierOn(0, false, false);
    Pump();

    // Keys through the hook and new larger text from another thread, until the pages are done.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread typist([&] {
        std::uint32_t clock = 1000;
        while (!stop) {
            for (const platform::KeyboardEvent& e : hookstest::KeyEvents("Caps+ Caps- Ctrl+ Ctrl- A+ A-", clock)) {
                hooks->feedKey(e);
                clock = e.time;
            }
            clock += 1000;
            c->ShowLargerText(L"글자 " + std::to_wstring(rounds.load()), 0, -1, L"", true, false);
            ++rounds;
        }
    });

    constexpr int kRounds = 24;
    for (int i = 0; i < kRounds; ++i) {
        const bool odd = i % 2 == 1;
        SetCheck(shortcut->capsLockCheck, !odd);
        SetCheck(shortcut->showTextAgainCheck, odd);
        SetCheck(shortcut->stopSpeechCheck, !odd);
        SlideTo(highlight->pointerOpacitySlider, odd ? 30 : 70);
        StepSpin(highlight->pointerSizeSpin, odd ? 80 : 120);
        ChooseRadio(highlight->caretShapeRadio, i % 4);
        SetCheck(text->textImageCheck, odd);
        SetCheck(text->textFocusCheck, !odd);
        ChooseRadio(text->textPositionRadio, odd ? 1 : 0);
        SetCheck(magnifier->trackCaretCheck, odd);
        StepSpin(magnifier->borderWidthSpin, odd ? 5 : 9);
        ChooseRadio(magnifier->lensShapeRadio, odd ? 1 : 0);
        // The readers take their turn before the next writes.
        const int seen = rounds;
        EXPECT_TRUE(PumpUntil([&] { return rounds > seen; }));
    }
    stop = true;
    typist.join();
    // The hook's queued actions may want the GUI thread: it keeps running while they finish. The
    // typist may have queued many of them, and the sanitizer on a loaded machine runs them slowly.
    EXPECT_TRUE(PumpUntil([] { return KeyboardHookActions().WaitIdle(std::chrono::milliseconds(0)); },
                          std::chrono::seconds(180)));
    Pump();

    // The last writes stand, in the file and in the running features.
    EXPECT_EQ(Stored("/Mon/key"), 2);  // the last round unticked Caps Lock, Insert stays
    EXPECT_EQ(c->programKey.load(), 2u);
    EXPECT_EQ(c->controlKeyAction.load(), static_cast<std::uint32_t>(Stored("/Mon/controlKeyAction")));
    OndixLargerText* window = c->largerText.load();
    EXPECT_EQ(window->position.load(), 1);
    EXPECT_EQ(window->contents.load(), Stored("/Text/contents"));
    EXPECT_EQ(window->readingMode.load(), Stored("/Text/readingMode"));
    OndixMagnifier* lens = c->magnifier.load();
    EXPECT_EQ(lens->trackingMode.load(), Stored("/Magnifier/trackingMode"));
    EXPECT_EQ(lens->borderWidth.load(), 5);
    EXPECT_EQ(lens->shape.load(), 1);
    EXPECT_EQ(c->pointerHighlight.load()->shapeSize, 80);

    c->magnifierOn = false;
    c->MagnifierOff(false);
    c->largerTextOn = false;
    c->LargerTextOff(false);
    c->highlightOn = false;
    c->HighlightOff(false);
    Pump();
}
