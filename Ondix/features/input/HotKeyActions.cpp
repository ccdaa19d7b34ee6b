/*
 * Turns each key command into calls on the screen features, with Run as the dispatcher. The on/off
 * commands set the controller's flag first, then make the matching call and queue a panel refresh.
 * Size and colour commands go to an active magnifier and otherwise to the larger text. Press and
 * release of the program key work as a pair: the press starts temporary highlights and arms
 * reshowArmed_, the release ends those highlights and may show or pin the text. That member is a
 * plain bool, so calls to Run must not overlap.
 */
#include "features/input/HotKeyActions.h"

#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/input/VoiceMenu.h"
#include "features/input/WindowGestures.h"
#include "platform/screen/screen.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

namespace {

constexpr std::int32_t kProgramKeyShowsText = 1;  // /Mon/ondixKeyAction
// This and the next constant are separate bits of one setting, so a value of 3 asks for both
// effects.
constexpr std::uint32_t kControlHidesText = 1;    // /Mon/controlKeyAction
constexpr std::uint32_t kControlStopsSpeech = 2;

void RefreshPanel() { QueueThreadEvent(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }

// The dashboard, the camera, the tray menu and quitting are not for the sign-in desktop.
void QueueOffSignInDesktop(int event) {
    // On the sign-in desktop the event is dropped, not kept for later.
    if (!IsLogonDesktopMode()) QueueThreadEvent(event);
}

// The magnifier when it is switched on and magnifying; else null.
OndixMagnifier* RunningMagnifier(ScreenFeatureController& c) {
    // Read once into a local, so the pointer that is tested is also the one returned.
    OndixMagnifier* lens = c.magnifier;
    return c.magnifierOn && lens && lens->IsActive() ? lens : nullptr;
}

// The larger-text window when larger text is on; else null.
OndixLargerText* LargerTextWhenOn(ScreenFeatureController& c) { return c.largerTextOn ? c.largerText.load() : nullptr; }

// The + and - keys: the magnifier's zoom (with Ctrl its lens size), else the larger text's font
// size (with Ctrl its width).
void StepSize(ScreenFeatureController& c, bool withControl, bool larger) {
    if (OndixMagnifier* lens = RunningMagnifier(c)) {
        // Picks the member function first and calls it once below: with Ctrl and the minus key it
        // is ShrinkLens, without Ctrl ZoomOut.
        auto step = withControl ? (larger ? &OndixMagnifier::GrowLens : &OndixMagnifier::ShrinkLens)
                                : (larger ? &OndixMagnifier::ZoomIn : &OndixMagnifier::ZoomOut);
        (lens->*step)();
    } else if (OndixLargerText* text = LargerTextWhenOn(c)) {
        auto step = withControl ? (larger ? &OndixLargerText::Widen : &OndixLargerText::Narrow)
                                : (larger ? &OndixLargerText::EnlargeFont : &OndixLargerText::ReduceFont);
        (text->*step)();
    }
}

void ControlPressed(ScreenFeatureController& c, bool programKeyHeld) {
    // With the program key down, Ctrl modifies another hot-key, such as lens size or window width,
    // so it must not silence speech or hide the text.
    if (programKeyHeld || !c.ReaderTimersExist()) return;
    const std::uint32_t bits = c.controlKeyAction;
    if (bits & kControlStopsSpeech) {
        if (OndixSpeech* engine = c.speech) engine->Stop(false);
    }
    if (bits & kControlHidesText) {
        if (OndixLargerText* text = c.largerText) {
            text->StopAutoHide();
            text->HideWindow();
        }
    }
}

void ToggleHighlight(ScreenFeatureController& c) {
    if (!c.highlightOn) {
        // ProgramKeyReleased reads this flag: switching the highlight on while the program key is
        // held keeps that release from stopping the pointer highlight.
        c.highlightOn = true;
        c.HighlightOn(true, true);
    } else {
        c.highlightOn = false;
        c.HighlightOff(true);
    }
    RefreshPanel();
}

// Leaves highlight and voice as they are. Each off call is made only for a feature whose flag is
// set, while the panel refresh is queued in either case.
void SwitchOff(ScreenFeatureController& c) {
    if (c.magnifierOn) {
        c.magnifierOn = false;
        c.MagnifierOff(true);
    }
    if (c.largerTextOn) {
        c.largerTextOn = false;
        c.LargerTextOff(true);
    }
    RefreshPanel();
}

// Type 1 is full screen and 0 the lens. There is no test for a magnifier already on, so pressing L
// after F passes the new type on instead of toggling.
void Magnify(ScreenFeatureController& c, std::int32_t type) {
    c.magnifierOn = true;
    SetMagnifierType(type);
    c.MagnifierOn(type, true, true);
    RefreshPanel();
}

void ToggleVoice(ScreenFeatureController& c) {
    if (c.voiceOn) {
        c.voiceOn = false;
        c.VoiceOff(false, true);
    } else {
        c.voiceOn = true;
        c.VoiceOn(false, true, true);
    }
    RefreshPanel();
}

void RecognizeUnderPointer(ScreenFeatureController& c) {
    if (!c.ReaderTimersExist() || !(c.largerTextOn || c.voiceOn)) return;
    {
        platform::CriticalSectionLock guard(c.pointerLock);
        // The request is recorded before the wake call, so that a reader woken by it can find it;
        // the lock is released in between.
        c.pointerOcrRequested = true;
    }
    c.WakePointerReader();
}

void StartCaretByTab(ScreenFeatureController& c) {
    // A held Tab repeats its press, and the engine sends this command each time; the flag turns
    // the repeats into no-ops.
    if (c.caretShownByTab) return;
    c.caretShownByTab = true;
    c.StartCaretTracking();
}

void StopCaretByTab(ScreenFeatureController& c) {
    // Every Tab release arrives here, even without the program key. The exchange lets only the
    // first release after a start stop the caret highlight.
    if (!c.caretShownByTab.exchange(false)) return;
    if (OndixCaret* caret = c.caretHighlight) caret->Stop();
}

}  // namespace

void ScrollLargerText(ScreenFeatureController& c, bool up) {
    OndixLargerText* text = LargerTextWhenOn(c);
    if (!text) return;
    if (text->running && !text->IsWindowShown()) text->ShowWindow();
    if (up) text->ScrollUp();
    else text->ScrollDown();
}

void HotKeyActions::ProgramKeyPressed(ScreenFeatureController& c, bool doublePress) {
    const bool showsText = (GetMonOndixKeyAction() & kProgramKeyShowsText) != 0;
    if (doublePress) {
        OndixLargerText* text = c.largerText;
        // The flag is still set here only if the first tap showed or pinned the window, so a
        // double press undoes that tap. Clearing it keeps a release that follows directly from
        // showing the window again.
        if (showsText && text && reshowArmed_) {
            text->HideWindow();
            reshowArmed_ = false;
        }
    } else if (showsText) {
        reshowArmed_ = true;
    }

    // While the key is held, the pointer and the caret are highlighted.
    platform::Point pointer;
    // The position itself is not used; when it cannot be read, neither highlight starts, but the
    // arming above stands.
    if (!platform::screen()->cursorPosition(pointer)) return;
    OndixCursor* cursor = c.pointerHighlight;
    // Key repeat brings further presses while the key is held, so a highlight already shown is not
    // started again.
    if (!c.highlightOn && cursor && !cursor->IsHighlightShown()) cursor->Start();
    OndixCaret* caret = c.caretHighlight;
    if (!c.caretShownByProgramKey && caret && !caret->IsHighlightShown()) {
        // Records that this key started the caret highlight. If Tab had already shown it, the flag
        // stays false and releasing the program key leaves it alone.
        c.caretShownByProgramKey = true;
        c.StartCaretTracking();
    }
}

void HotKeyActions::ProgramKeyReleased(ScreenFeatureController& c, bool otherKeyUsed) {
    OndixCursor* cursor = c.pointerHighlight;
    if (!c.highlightOn && cursor) cursor->Stop();
    OndixCaret* caret = c.caretHighlight;
    // The window is tested before the exchange, so the flag is consumed only when there is a
    // highlight to stop.
    if (caret && c.caretShownByProgramKey.exchange(false)) caret->Stop();

    // A tap (no other key in between) brings the larger text back and keeps it up until its
    // content changes.
    if (otherKeyUsed) {
        // After a combination such as program key + C, the release must not count as a tap.
        reshowArmed_ = false;
        return;
    }
    OndixLargerText* text = c.largerText;
    const bool showsText = (GetMonOndixKeyAction() & kProgramKeyShowsText) != 0;
    if (showsText && text && text->running && reshowArmed_) {
        if (!text->IsWindowShown()) {
            text->ShowWindow();
            // Returning here and in the next branch leaves reshowArmed_ set, which is what lets a
            // quick second press hide the window again.
            text->pinned = true;
            return;
        }
        // The window is already visible but would hide by itself, so the tap only pins it.
        if (text->autoHide != 0 && !text->pinned) {
            text->pinned = true;
            return;
        }
    }
    // Reached when the tap changed nothing, for example because the window was already pinned; a
    // second press then does not hide it.
    reshowArmed_ = false;
}

// The meaning of flag depends on the command: a double press, another key used, the program key
// held during Ctrl, or Ctrl held for the size steps. Commands that carry a number use value.
void HotKeyActions::Run(ScreenFeatureController& c, const HotKeyAction& action) {
    switch (action.command) {
        case HotKeyCommand::None: break;
        case HotKeyCommand::ProgramKeyPressed: ProgramKeyPressed(c, action.flag); break;
        case HotKeyCommand::ProgramKeyReleased: ProgramKeyReleased(c, action.flag); break;
        case HotKeyCommand::ControlPressed: ControlPressed(c, action.flag); break;
        case HotKeyCommand::NextColours:
            if (OndixMagnifier* lens = RunningMagnifier(c)) lens->CycleColour();
            else if (OndixLargerText* text = LargerTextWhenOn(c)) text->NextColours();
            break;
        case HotKeyCommand::NextPointer:
            // Unlike the colours, this has no larger-text counterpart, so without an active
            // magnifier the key does nothing.
            if (OndixMagnifier* lens = RunningMagnifier(c)) lens->CyclePointer();
            break;
        case HotKeyCommand::Enlarge: StepSize(c, action.flag, true); break;
        case HotKeyCommand::Reduce: StepSize(c, action.flag, false); break;
        case HotKeyCommand::ScrollUp: ScrollLargerText(c, true); break;
        case HotKeyCommand::ScrollDown: ScrollLargerText(c, false); break;
        case HotKeyCommand::CaretByTab: StartCaretByTab(c); break;
        case HotKeyCommand::CaretByTabEnd: StopCaretByTab(c); break;
        case HotKeyCommand::AnnounceTime: c.AnnounceTime(); break;
        case HotKeyCommand::AnnounceDate: c.AnnounceDate(); break;
        // The value is a signed pixel step: Ctrl + Left gives -10 and changes the width only, Ctrl
        // + Up gives -10 for the height below.
        case HotKeyCommand::ResizeWidth: StepForegroundWindowSize(action.value, 0); break;
        case HotKeyCommand::ResizeHeight: StepForegroundWindowSize(0, action.value); break;
        case HotKeyCommand::VoiceMenuSelect: StepVoiceMenuSelection(c, action.value); break;
        case HotKeyCommand::VoiceMenuChange: StepVoiceMenuValue(c, action.value); break;
        case HotKeyCommand::ToggleHighlight: ToggleHighlight(c); break;
        case HotKeyCommand::SwitchOff: SwitchOff(c); break;
        case HotKeyCommand::FullScreen: Magnify(c, 1); break;
        case HotKeyCommand::Lens: Magnify(c, 0); break;
        case HotKeyCommand::LargerText:
            // Switches on only, even when larger text is on already; SwitchOff is the command that
            // ends it.
            c.largerTextOn = true;
            c.LargerTextOn(true, true);
            RefreshPanel();
            break;
        case HotKeyCommand::ToggleVoice: ToggleVoice(c); break;
        case HotKeyCommand::RecognizeUnderPointer: RecognizeUnderPointer(c); break;
        case HotKeyCommand::ScreenPanel: QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SCREEN_PANEL); break;
        case HotKeyCommand::Settings: QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SETTINGS); break;
        case HotKeyCommand::Dashboard: QueueOffSignInDesktop(CONDUCTOR_EVT_TOGGLE_DASHBOARD); break;
        case HotKeyCommand::Quit: QueueOffSignInDesktop(CONDUCTOR_EVT_QUIT); break;
        case HotKeyCommand::Camera: QueueOffSignInDesktop(CONDUCTOR_EVT_TOGGLE_CAMERA); break;
        case HotKeyCommand::TrayMenu: QueueOffSignInDesktop(CONDUCTOR_EVT_SHOW_TRAY_MENU); break;
    }
}
