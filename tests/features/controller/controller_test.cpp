// The screen-feature controller with its real windows (under Xvfb) on fake platform services:
// the start with stored features, the switches and what they write and queue, the WinEvent thread,
// the reading requests and the shut-down. Each test runs in a process of its own (test_main.cpp).
#include <cwchar>
#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/intl.h>

#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/common/Translated.h"
#include "features/controller/WinEventThread.h"
#include "controller_test_base.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

using featurestest::PumpUntil;

namespace {

std::wstring LargerTextContent(OndixLargerText* window) {
    platform::CriticalSectionLock guard(largerTextContentLock);
    return window->text;
}

class ControllerTest : public featurestest::ControllerTestBase {
protected:
    // Waits until the WinEvent thread has done the work of every event raised so far: the work
    // runs in event order, and a desktop switch's work is seen as an attach to the input desktop.
    void WaitForWinEventWork() {
        const std::size_t before = env.desktop->attachedThreads().size();
        env.winEvents->raise(platform::winevent::SystemDesktopSwitch, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return env.desktop->attachedThreads().size() > before; }));
    }
    int LiveTimersOn(platform::TimerQueueHandle queue) {
        int count = 0;
        for (const auto& timer : env.timers->liveTimers())
            if (timer.queue == queue) ++count;
        return count;
    }
};

// A stored feature is switched on by the WinEvent thread as soon as the controller exists, which
// needs the controller published before that thread starts: the highlight must then run.
TEST_F(ControllerTest, StartSwitchesStoredFeaturesOnQuietly) {
    env.Store("/Magnifier/mode", 1);
    env.Store("/Magnifier/type", 1);
    env.Store("/Highlight/mode", 1);
    env.Store("/Reader/mode", 1);
    env.Store("/Mon/useOcrForMouse", 1);
    ScreenFeatureController& c = Start();
    EXPECT_TRUE(env.desktop->PublishedAtEveryAttach());

    EXPECT_TRUE(c.magnifierOn);
    OndixMagnifier* lens = c.magnifier;
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return lens->IsActive(); }));
    EXPECT_EQ(lens->type, 1);

    EXPECT_TRUE(c.highlightOn);
    OndixCursor* cursor = c.pointerHighlight;
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->IsHighlightShown());
    EXPECT_EQ(LiveTimersOn(cursor->timerQueue), 1);
    EXPECT_TRUE(PumpUntil([&] { return cursor->IsShown(); }));

    // No OndixHelper in the program folder: no speech engine, so voice cannot stay on; the rest
    // of the controller works without it.
    EXPECT_EQ(c.speech.load(), nullptr);
    EXPECT_FALSE(c.voiceOn);
    EXPECT_EQ(c.recognizeImage.load(), nullptr);
    EXPECT_TRUE(c.GetOcrLanguages(0).is_null());
    EXPECT_FALSE(c.largerTextOn);
    EXPECT_TRUE(c.useOcrForMouse);

    // Nothing persisted, no indicator: the stored states are as they were.
    EXPECT_TRUE(env.events.IndicatorStates().empty());
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 1);
    EXPECT_EQ(StoredOr("/Highlight/mode", -1), 1);
    EXPECT_EQ(StoredOr("/Reader/mode", -1), 1);
}

TEST_F(ControllerTest, StoredLargerTextSwitchesTheStoredMagnifierOffAgain) {
    env.Store("/Magnifier/mode", 1);
    env.Store("/Text/mode", 1);
    ScreenFeatureController& c = Start();

    EXPECT_FALSE(c.magnifierOn);
    EXPECT_TRUE(c.largerTextOn);
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 0);
    EXPECT_EQ(StoredOr("/Text/mode", -1), 1);
    OndixMagnifier* lens = c.magnifier;
    EXPECT_TRUE(PumpUntil([&] { return !lens->IsActive(); }));

    OndixLargerText* text = c.largerText;
    EXPECT_TRUE(text->running);
    EXPECT_EQ(LargerTextContent(text), TranslatedWide("Ondix"));  // the start-up notice
    EXPECT_TRUE(c.readAgain);
    EXPECT_TRUE(env.events.IndicatorStates().empty());
}

// Each switch writes its setting, asks for its indicator state and starts or stops its feature.
TEST_F(ControllerTest, SwitchesWriteTheirSettingAndShowTheirIndicator) {
    ScreenFeatureController& c = Start();
    OndixCursor* cursor = c.pointerHighlight;
    OndixLargerText* text = c.largerText;
    OndixMagnifier* lens = c.magnifier;

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
        int stored;
        int indicator;
        std::function<bool()> effect;
    };
    const Case cases[] = {
        {"highlight on", [&] { c.highlightOn = true; c.HighlightOn(true, true); }, "/Highlight/mode", 1, 0,
         [&] { return cursor->IsHighlightShown(); }},
        {"highlight off", [&] { c.highlightOn = false; c.HighlightOff(true); }, "/Highlight/mode", 0, 1,
         [&] { return !cursor->IsHighlightShown(); }},
        {"larger text on", [&] { c.largerTextOn = true; c.LargerTextOn(true, true); }, "/Text/mode", 1, 2,
         [&] { return text->running && LargerTextContent(text) == TranslatedWide("큰글자켬"); }},
        {"larger text off", [&] { c.largerTextOn = false; c.LargerTextOff(true); }, "/Text/mode", 0, 3,
         [&] { return !text->running; }},
        {"lens on", [&] { c.magnifierOn = true; c.MagnifierOn(0, true, true); }, "/Magnifier/mode", 1, 4,
         [&] { return lens->IsActive() && lens->type == 0; }},
        {"lens off", [&] { c.magnifierOn = false; c.MagnifierOff(true); }, "/Magnifier/mode", 0, 5,
         [&] { return !lens->IsActive(); }},
        {"full screen on", [&] { c.magnifierOn = true; c.MagnifierOn(1, true, true); }, "/Magnifier/mode", 1, 6,
         [&] { return lens->IsActive() && lens->type == 1; }},
        {"full screen off", [&] { c.magnifierOn = false; c.MagnifierOff(true); }, "/Magnifier/mode", 0, 7,
         [&] { return !lens->IsActive(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        env.events.Clear();
        test.act();
        EXPECT_EQ(StoredOr(test.key, -1), test.stored);
        EXPECT_EQ(env.events.IndicatorStates(), std::vector<int>{test.indicator});
        EXPECT_TRUE(PumpUntil(test.effect));
    }

    // Without persisting, a switch writes nothing; without indicating, it queues nothing.
    env.events.Clear();
    c.highlightOn = true;
    c.HighlightOn(false, false);
    EXPECT_EQ(StoredOr("/Highlight/mode", -1), 0);
    EXPECT_TRUE(env.events.Events().empty());
    EXPECT_TRUE(cursor->IsHighlightShown());
}

// The pointer highlight, moved by thread event 21 or by its follow step, raises itself over other
// windows only while the magnifier shows no view: a lens and the full-screen view stay above it.
TEST_F(ControllerTest, PointerHighlightRaisesItselfOnlyWhileNothingIsMagnified) {
    ScreenFeatureController& c = Start();
    OndixCursor* cursor = c.pointerHighlight;
    OndixMagnifier* lens = c.magnifier;
    const platform::WindowHandle highlight = cursor->NativeHandle();
    ASSERT_NE(highlight, 0u);
    c.highlightOn = true;
    c.HighlightOn(false, false);
    env.screen->setCursor({640, 400});
    auto raises = [&] {
        int count = 0;
        for (const auto& call : env.windows->calls())
            if (call.op == "raise" && call.window == highlight) ++count;
        return count;
    };

    struct Case {
        const char* what;
        int magnifierType;  // -1: not magnifying
        bool raised;
    };
    for (const Case& k : {Case{"nothing magnified", -1, true}, Case{"lens", 0, false}, Case{"full screen", 1, false},
                          Case{"magnifier off again", -1, true}}) {
        if (k.magnifierType >= 0) {
            c.magnifierOn = true;
            c.MagnifierOn(k.magnifierType, false, false);
            ASSERT_TRUE(PumpUntil([&] { return lens->IsActive() && lens->type == k.magnifierType; })) << k.what;
        } else if (lens->IsActive()) {
            c.magnifierOn = false;
            c.MagnifierOff(false);
            ASSERT_TRUE(PumpUntil([&] { return !lens->IsActive(); })) << k.what;
        }
        env.windows->clearCalls();
        c.MovePointerHighlight(wxPoint(300, 200));
        EXPECT_EQ(raises(), k.raised ? 1 : 0) << k.what << ": event 21";
        env.windows->clearCalls();
        OnPointerHighlightTimer();
        EXPECT_EQ(raises(), k.raised ? 1 : 0) << k.what << ": follow step";
    }
}

// Event 21 centres the 240 x 240 window on the point, also where a corner lands on -1 (which the
// toolkit would otherwise read as "keep the old place").
TEST_F(ControllerTest, PointerHighlightMoveCentresTheWindowEvenAtMinusOne) {
    ScreenFeatureController& c = Start();
    OndixCursor* cursor = c.pointerHighlight;
    for (const auto& [point, corner] : {std::pair<wxPoint, wxPoint>{{500, 400}, {380, 280}},
                                        {{119, 119}, {-1, -1}},
                                        {{600, 119}, {480, -1}},
                                        {{119, 300}, {-1, 180}}}) {
        c.MovePointerHighlight(point);
        EXPECT_TRUE(PumpUntil([&] { return cursor->GetPosition() == corner; }))
            << point.x << "," << point.y << " -> " << cursor->GetPosition().x << "," << cursor->GetPosition().y;
    }
}

TEST_F(ControllerTest, LargerTextAndMagnifierExcludeEachOther) {
    ScreenFeatureController& c = Start();
    OndixMagnifier* lens = c.magnifier;
    OndixLargerText* text = c.largerText;

    c.magnifierOn = true;
    c.MagnifierOn(0, true, true);
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive(); }));
    env.events.Clear();

    c.largerTextOn = true;
    c.LargerTextOn(true, true);
    EXPECT_FALSE(c.magnifierOn);
    EXPECT_FALSE(lens->IsActive());
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 0);
    EXPECT_EQ(StoredOr("/Text/mode", -1), 1);
    EXPECT_EQ(env.events.IndicatorStates(), std::vector<int>{2});  // none for the magnifier
    env.events.Clear();

    c.magnifierOn = true;
    c.MagnifierOn(1, true, true);
    EXPECT_FALSE(c.largerTextOn);
    EXPECT_FALSE(text->running);
    EXPECT_EQ(StoredOr("/Text/mode", -1), 0);
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 1);
    EXPECT_TRUE(lens->IsActive());
    EXPECT_EQ(env.events.IndicatorStates(), std::vector<int>{6});
}

TEST_F(ControllerTest, LargerTextSwitchedOnTwiceKeepsOneFollowTimer) {
    ScreenFeatureController& c = Start();
    OndixLargerText* text = c.largerText;
    c.largerTextOn = true;
    c.LargerTextOn(true, true);
    c.LargerTextOn(true, true);
    EXPECT_EQ(LiveTimersOn(text->timerQueue), 1);
    c.largerTextOn = false;
    c.LargerTextOff(true);
    EXPECT_EQ(LiveTimersOn(text->timerQueue), 0);
}

TEST_F(ControllerTest, VoiceStaysOffWithoutASpeechEngine) {
    ScreenFeatureController& c = Start();
    env.events.Clear();
    c.voiceOn = true;
    c.VoiceOn(false, true, true);
    EXPECT_FALSE(c.voiceOn);
    int stored = 0;
    EXPECT_FALSE(env.Stored("/Reader/mode", stored));  // nothing written
    EXPECT_TRUE(env.events.Events().empty());          // no indicator
    c.SetSpeechRate(60);                                // no engine: nothing happens
    c.Speak(L"nothing to hear");
    EXPECT_EQ(c.speech.load(), nullptr);
    EXPECT_FALSE(c.voiceOn);
    EXPECT_FALSE(env.Stored("/Reader/rate", stored));
    EXPECT_TRUE(env.events.Events().empty());
}

// The shut-down ends every worker thread, timer and hook before anything they use goes, and leaves
// the stored feature states as they were for the next start.
TEST_F(ControllerTest, CloseEndsEveryThreadAndTimerAndKeepsStoredStates) {
    env.Store("/Magnifier/mode", 1);
    env.Store("/Highlight/mode", 1);
    ScreenFeatureController& c = Start();
    c.largerTextOn = true;  // a switch the shut-down clears without writing it
    // The hooks and the reader timers are made by the worker threads after the start returns.
    ASSERT_TRUE(PumpUntil([&] {
        return env.hooks->keyboardHookCount() == 1 && env.hooks->mouseHookCount() == 1 &&
               env.winEvents->hooks().size() == 1u && c.ReaderTimersExist();
    }));

    Close();

    for (WorkerThread* worker : {&c.automationWorker, &c.winEventWorker, &c.keyboardWorker, &c.mouseWorker})
        EXPECT_TRUE(worker->Ended());
    EXPECT_EQ(env.hooks->keyboardHookCount(), 0);
    EXPECT_EQ(env.hooks->mouseHookCount(), 0);
    EXPECT_TRUE(env.winEvents->hooks().empty());
    EXPECT_TRUE(env.timers->liveTimers().empty());
    EXPECT_FALSE(c.ReaderTimersExist());
    for (const auto& queue : env.timers->queues()) {
        EXPECT_TRUE(queue.deleted);
        EXPECT_TRUE(queue.deleteWaited);  // a running tick had ended before anything went
    }
    EXPECT_EQ(c.pointerHighlight.load(), nullptr);
    EXPECT_EQ(c.caretHighlight.load(), nullptr);
    EXPECT_EQ(c.largerText.load(), nullptr);
    EXPECT_FALSE(c.magnifier.load()->IsActive());
    EXPECT_TRUE(c.closing);
    EXPECT_FALSE(c.magnifierOn);
    EXPECT_FALSE(c.largerTextOn);
    EXPECT_TRUE(c.highlightOn);
    EXPECT_EQ(ScreenFeatureController::Published(), &c);

    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 1);
    EXPECT_EQ(StoredOr("/Highlight/mode", -1), 1);
    int stored = 0;
    EXPECT_FALSE(env.Stored("/Text/mode", stored));
}

// A secure desktop taking the input stops the highlight and the magnifier without changing their
// switches; when the user's desktop has the input again, both run again.
TEST_F(ControllerTest, DesktopSwitchStopsAndRestartsHighlightAndMagnifier) {
    env.Store("/Magnifier/mode", 1);
    env.Store("/Highlight/mode", 1);
    ScreenFeatureController& c = Start();
    OndixMagnifier* lens = c.magnifier;
    OndixCursor* cursor = c.pointerHighlight;
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive() && cursor->IsHighlightShown(); }));

    env.desktop->setAttachRefused(true);
    env.winEvents->raise(platform::winevent::SystemDesktopSwitch, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !lens->IsActive() && !cursor->IsHighlightShown(); }));
    EXPECT_TRUE(c.magnifierOn);
    EXPECT_TRUE(c.highlightOn);
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 1);

    env.desktop->setAttachRefused(false);
    env.winEvents->raise(platform::winevent::SystemDesktopSwitch, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return lens->IsActive() && cursor->IsHighlightShown(); }));
    EXPECT_TRUE(env.events.IndicatorStates().empty());
}

// The WinEvent callback returns at once: work that can block (here the desktop switch, which
// attaches to the input desktop, writes settings and messages the magnifier host) runs after it,
// in the thread's own loop.
TEST_F(ControllerTest, WinEventCallbackLeavesBlockingWorkToItsLoop) {
    env.Store("/Magnifier/mode", 1);
    ScreenFeatureController& c = Start();
    env.desktop->Hold(true);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        platform::runOnThread(c.winEventWorker.Id(), [] {
            OnWinEvent(1, platform::winevent::SystemDesktopSwitch, 0, 0, 0, 0, 0);
        }, true);
        returned = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
    EXPECT_TRUE(PumpUntil([&] { return env.desktop->Waiting(); }));  // the work itself came after
    const std::size_t attachedBefore = env.desktop->attachedThreads().size();
    env.desktop->Hold(false);
    caller.join();
    // Released, the loop finishes the work: the thread attaches to the input desktop.
    EXPECT_TRUE(PumpUntil([&] { return env.desktop->attachedThreads().size() > attachedBefore; }));
}

// The caret's left edge at half its height, in 96-dpi coordinates, becomes the magnifier's caret
// point; a hidden caret (no width) leaves it where it was.
TEST_F(ControllerTest, CaretLocationFeedsTheRunningMagnifier) {
    constexpr platform::NativeWindowHandle kWindow = 0x9001;
    platform::FakeNode& editor = env.automation->root().add(platform::controltype::Window, L"Notes").window(kWindow);
    editor.legacyCaret(platform::RectD{300, 150, 3, 30});
    env.desktop->setWindowDpi(kWindow, 144);
    env.Store("/Magnifier/mode", 1);
    ScreenFeatureController& c = Start();
    OndixMagnifier* lens = c.magnifier;
    // Once the lens has followed the pointer where it rests, a caret point is kept.
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive() && lens->LastMousePoint().x != -1; }));

    env.winEvents->raise(platform::winevent::ObjectLocationChange, kWindow, platform::kObjectIdCaret);
    WaitForWinEventWork();
    EXPECT_EQ(lens->caretPoint.load(), (platform::Point{200, 100 + 20 / 2}));
    EXPECT_EQ(c.caretEventWindow, kWindow);

    editor.legacyCaret(platform::RectD{500, 500, 0, 30});
    env.winEvents->raise(platform::winevent::ObjectLocationChange, kWindow, platform::kObjectIdCaret);
    WaitForWinEventWork();
    EXPECT_EQ(lens->caretPoint.load(), (platform::Point{200, 110}));

    // Another object than the caret is not a caret move.
    editor.legacyCaret(platform::RectD{96, 96, 2, 20});
    env.winEvents->raise(platform::winevent::ObjectLocationChange, kWindow, platform::kObjectIdClient);
    WaitForWinEventWork();
    EXPECT_EQ(lens->caretPoint.load(), (platform::Point{200, 110}));
}

// A selection change in a focused rich edit reaches the reader's text queue while larger text
// reads the caret; the window class must match exactly.
TEST_F(ControllerTest, RichEditSelectionIsQueuedForTheReader) {
    struct Window {
        platform::NativeWindowHandle handle;
        const wchar_t* className;
        platform::FakeNode* node;
    };
    Window windows[] = {{0x9101, L"RICHEDIT50W", nullptr}, {0x9102, L"richedit50w", nullptr},
                        {0x9103, L"Edit", nullptr}};
    for (Window& w : windows)
        w.node = &env.automation->root().add(platform::controltype::Edit, L"text").window(w.handle)
                      .className(w.className).focusable();
    env.Store("/Text/mode", 1);
    ScreenFeatureController& c = Start();
    auto queued = [&] {
        platform::CriticalSectionLock guard(c.textQueueLock);
        return c.textQueue.size();
    };
    auto select = [&](Window& w, bool focused) {
        env.automation->setFocus(focused ? w.node : nullptr, false);
        env.winEvents->raise(platform::winevent::ObjectTextSelectionChanged, w.handle, platform::kObjectIdClient);
        WaitForWinEventWork();
    };

    select(windows[1], true);   // letter case differs
    select(windows[2], true);   // another class
    select(windows[0], false);  // not focused
    EXPECT_EQ(queued(), 0u);
    select(windows[0], true);
    ASSERT_EQ(queued(), 1u);
    {
        platform::CriticalSectionLock guard(c.textQueueLock);
        EXPECT_EQ(c.textQueue.front().kind, 1);
        EXPECT_EQ(c.textQueue.front().element->currentNativeWindowHandle().value(), windows[0].handle);
    }
    EXPECT_EQ(c.caretEventWindow, windows[0].handle);

    // Neither larger text nor voice reads the caret now: nothing more is queued.
    c.largerTextOn = false;
    c.LargerTextOff(false);
    select(windows[0], true);
    EXPECT_EQ(queued(), 1u);
}

// With typing set and the same typed content shown, only the caret moves.
TEST_F(ControllerTest, TypedTextUnchangedMovesOnlyTheCaret) {
    ScreenFeatureController& c = Start();
    OndixLargerText* window = c.largerText;
    auto state = [&] {
        platform::CriticalSectionLock guard(largerTextContentLock);
        return std::make_tuple(window->text, window->caretPos, window->caretOnly, window->typing);
    };

    c.ShowLargerText(L"hello", 24, 1, L"edit", true, false);
    c.ShowLargerText(L"hello", 24, 2, L"edit", true, true);  // shown without typing: a full update
    EXPECT_EQ(state(), std::make_tuple(std::wstring(L"hello"), 2, false, true));
    c.ShowLargerText(L"hello", 24, 3, L"edit", true, true);
    EXPECT_EQ(state(), std::make_tuple(std::wstring(L"hello"), 3, true, true));
    c.ShowLargerText(L"hello!", 24, 4, L"edit", true, true);  // the text changed
    EXPECT_EQ(state(), std::make_tuple(std::wstring(L"hello!"), 4, false, true));
}

TEST_F(ControllerTest, FindTopLevelElementStopsBelowTheRootOrAtAModalWindow) {
    using platform::controltype::Button;
    using platform::controltype::Pane;
    using platform::controltype::Window;
    platform::FakeNode& main = env.automation->root().add(Window, L"Main").key(L"main").window(0x9201);
    main.add(Pane, L"tools").add(Button, L"Open").key(L"open");
    platform::FakeNode& confirm = main.add(Window, L"Confirm").key(L"confirm").window(0x9202).windowPattern(true);
    confirm.add(Pane).add(Button, L"OK").key(L"ok");
    main.add(Window, L"Palette").key(L"palette").windowPattern(false).add(Button, L"Red").key(L"red");
    ScreenFeatureController& c = Start();
    ASSERT_TRUE(PumpUntil([&] { return c.GetAutomationObjects().rootElement != nullptr; }));
    ScreenFeatureController::AutomationObjects objects = c.GetAutomationObjects();

    auto element = [&](const wchar_t* key) {
        return env.automation->elementFor(env.automation->node(key), objects.cacheRequest.get());
    };
    auto keyOf = [&](const platform::ElementPtr& found) -> std::wstring {
        if (!found) return L"(none)";
        if (objects.automation->compareElements(found, objects.rootElement).value()) return L"(root)";
        for (const wchar_t* key : {L"main", L"confirm", L"palette"})
            if (objects.automation->compareElements(found, element(key)).value()) return key;
        return L"(other)";
    };
    struct Case {
        const wchar_t* from;
        const wchar_t* expected;
    };
    for (const Case& test : {Case{L"open", L"main"}, Case{L"ok", L"confirm"}, Case{L"red", L"main"},
                             Case{L"main", L"main"}}) {
        SCOPED_TRACE(std::string(test.from, test.from + wcslen(test.from)));
        EXPECT_EQ(keyOf(c.FindTopLevelElement(objects.rawViewWalker, element(test.from))), test.expected);
    }
    EXPECT_EQ(keyOf(c.FindTopLevelElement(objects.rawViewWalker, objects.rootElement)), L"(root)");

    // A parent that cannot be read ends the walk without a result.
    env.automation->failCalls(L"open", "parent");
    EXPECT_EQ(c.FindTopLevelElement(objects.rawViewWalker, element(L"open")), nullptr);
}

}  // namespace
