// The larger-text window: a click-through, topmost window that never takes the focus and shows the
// text the screen reader composes (and the program's notices) in large print near the pointer,
// with an icon for the kind of control and a short secondary text beside it. Its 16 ms follow
// timer lays it out, shows, places and hides it; an auto-hide timer hides it a few seconds after
// each change.
//
// Threads: content and restyling requests come from the reader's timers, the GUI thread and the
// hook threads; they change the fields under largerTextContentLock and leave every window
// operation to the GUI thread (queued when they run elsewhere). The follow timer only tries the
// lock, decides whether there is anything to do and hands the step to the GUI thread, one step at a
// time; with nothing to show it costs one try-lock per tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "features/largertext/LargerTextColours.h"
#include "platform/core/sync.h"
#include "platform/core/timer_queue.h"

class LargerTextView;
class wxStaticBitmap;

// Guards the content fields, the style fields and the follow timer's requests (re-entrant).
extern platform::CriticalSection largerTextContentLock;
// Held while the icon area is composed.
extern platform::CriticalSection largerTextLayoutLock;

class OndixLargerText : public wxFrame {
public:
    // Builds the hidden window and reads the /Text settings. GUI thread.
    OndixLargerText(const wxPoint& pos, const wxSize& size);

    // Starts the follow timer (once: a start while running makes no second timer).
    void Start();
    // Stops the auto-hide timer; when running, deletes the follow timer and hides the window.
    void Stop();
    void StopAutoHide();

    // New content for the next follow step to lay out and show. Any thread.
    void SetContent(std::wstring text, std::int32_t kind, std::int32_t caretPos, std::wstring secondaryText,
                    bool enabled, bool typing);
    // Only the caret of the typed text moved. Any thread.
    void MoveCaret(std::int32_t caretPos);
    // New contents bits and position side (settings page): both set and the shown text marked
    // changed under the content lock, so the next follow step lays it out and places it again.
    void SetContentsAndPosition(std::int32_t newContents, std::int32_t newPosition);
    // Empties the window; the next follow step hides it. Any thread.
    void ResetContent();
    // True when the window holds this text, kind, secondary text and enabled flag in typing mode.
    bool HoldsTypingContent(const std::wstring& text, std::int32_t kind, const std::wstring& secondaryText,
                            bool enabled);

    // Moves the window next to a screen point (any thread; done on the GUI thread).
    void PlaceNear(wxPoint point);
    // Puts the colours of `colourScheme` (and the alignment of `typing`) on the window and its view.
    // Any thread.
    void ApplyColourScheme();
    // The colours of the caret character: the scheme's two swapped (its text colour behind it).
    static LargerTextColours CaretStyle(const LargerTextColours& scheme);

    // Restyling (any thread): each keeps the window up (pinned) and has it laid out again. The
    // steps are stored in /Text/color, /Text/size and /Text/width.
    void ApplyFont(wxFont font);
    void NextColours();
    void EnlargeFont();
    void ReduceFont();
    void Widen();
    void Narrow();
    // Scrolls the text by scrollStep lines and keeps the window up. Any thread.
    void ScrollUp();
    void ScrollDown();

    // Show without activation and hide, from any thread (done on the GUI thread).
    void ShowWindow();
    void HideWindow();
    // Whether the window is shown; for every thread. This, not IsShown(), is the window's state: the
    // toolkit can mark a window shown that a quick show and hide left hidden.
    bool IsWindowShown() const { return visible.load(); }

    bool Show(bool show = true) override;
    void ShowWithoutActivating() override;

    // The follow timer's tick (timer thread) and the step it hands to the GUI thread.
    void FollowTick();
    void FollowStep();
    // Lays the window out for its content (GUI thread, under largerTextContentLock).
    void Relayout();
    // Builds the icon area beside the text (GUI thread, under largerTextLayoutLock).
    void ComposeIcon();

    // The fonts of the main and the secondary text at `fontSize` in `fontFace`.
    wxFont MainFont();
    wxFont SecondaryFont();

    void OnAutoHideTimer(wxTimerEvent& event);

    // Content (under largerTextContentLock).
    std::wstring text;
    std::wstring secondaryText;
    std::int32_t kind = 0;
    bool enabled = true;
    std::int32_t caretPos = -1;
    bool typing = false;
    bool keepFullWidth = false;
    bool contentChanged = false;
    bool needsShow = false;
    bool caretOnly = false;

    std::atomic<bool> running{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> pinned{false};

    // Settings. The style fields are under largerTextContentLock; the others are written whole by
    // the settings page and read by other threads.
    std::int32_t fontSize = 40;
    std::wstring fontFace;
    std::int32_t widthPercent = 50;
    std::int32_t colourScheme = 0;
    std::atomic<std::int32_t> position{0};
    std::atomic<std::int32_t> readingMode{0};  // 1 under the pointer, 2 caret and typing, 4 focus
    std::atomic<std::int32_t> contents{0};     // 2 the control-type image, 4 the secondary text
    std::atomic<std::int32_t> autoHide{0};
    std::atomic<std::int32_t> timeLimit{3};
    std::int32_t iconWidth = 0;   // under largerTextContentLock
    std::int32_t iconHeight = 0;
    std::atomic<std::int32_t> scrollStep{1};

    LargerTextView* textView = nullptr;
    wxStaticBitmap* iconControl = nullptr;
    wxTimer autoHideTimer;
    platform::TimerHandle followTimer = 0;
    platform::TimerQueueHandle timerQueue = 0;

    std::atomic<bool> visible{false};
    std::atomic<bool> followStepQueued{false};

private:
    void ClearStaleShownMark();
    void ApplyColoursNow();
    void ApplyFontNow();
    void PlaceNow(wxPoint point);
    void PlaceNearPointer();
    void ApplyGeometry(int width, int height);
    // The common end of every restyling step: pinned, laid out again at the next follow step.
    void RequestRestyledLayout();
    // Rebuilds the text font from fontSize and the stored face, then lays out again.
    void ReloadFont();
    void StepFont(int delta);
    void StepWidth(int delta);
};

// The 16 ms follow step (timer-queue callback).
void OnLargerTextFollowTimer();
