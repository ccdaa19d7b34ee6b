/*
 * Shows enlarged text in a click-through window that follows the pointer. Setters store content
 * and style under the content lock and raise flags; they do no layout themselves. A periodic timer
 * looks at the flags and queues at most one step at a time on the GUI thread, where the text is
 * laid out, shown and placed. Both the tick and the step only try the lock and give up when it is
 * busy, leaving the flags set for a later tick. Widget work started from other threads goes
 * through RunOnGuiThread.
 */
#include "features/largertext/OndixLargerText.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/statbmp.h>

#include "features/largertext/LargerTextColours.h"
#include "features/largertext/LargerTextLayout.h"
#include "features/largertext/LargerTextView.h"
#include "features/common/OurWindows.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"
#include "reader/speech/SpeechMarkup.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/ResourceImages.h"

// Guards the content, the style values and the running state. FollowStep holds it while Relayout,
// ComposeIcon and the font methods take it again, so it must allow repeated entry by its owner.
platform::CriticalSection largerTextContentLock;
platform::CriticalSection largerTextLayoutLock;

namespace {

constexpr std::uint32_t kPeriodicFlags = platform::WT_EXECUTELONGFUNCTION |
                                         platform::WT_TRANSFER_IMPERSONATION |
                                         platform::WT_EXECUTEINUITHREAD;  // 0x112
constexpr int kBlendMilliseconds = 120;

// Holds largerTextContentLock when it was free; never waits.
class TryContentLock {
public:
    TryContentLock() : held_(largerTextContentLock.tryEnter()) {}
    ~TryContentLock() { release(); }
    explicit operator bool() const { return held_; }
    // Can be called early; clearing held_ keeps the destructor from leaving the lock a second
    // time.
    void release() {
        if (held_) largerTextContentLock.leave();
        held_ = false;
    }

private:
    bool held_;
};

void SetClickThroughAgain(wxTopLevelWindow* window) {
    if (platform::WindowHandle handle = platform::windows()->handleOfToolkitWindow(window->GetHandle()))
        platform::windows()->setClickThrough(handle, true);
}

}  // namespace

OndixLargerText::OndixLargerText(const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, pos, size,
              wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxSTAY_ON_TOP | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR,
              "frame"),
      autoHideTimer(this) {
    // Click-through, never activated, above other windows, no task-bar entry.
    MakeOverlayWindow(this);

    // The settings are read before the child windows are made, because MainFont and the colour
    // scheme use them at once.
    fontSize = GetTextSize();
    std::int32_t value = 50;
    ReadConfigLong("/Text/width", value, 50);
    // Kept within 0 to 100, the range LargerTextSizeLimits turns into half to all of the monitor's
    // width.
    widthPercent = value < 1 ? 0 : std::min(value, 100);
    value = 0;
    ReadConfigLong("/Text/color", value, 0);
    colourScheme = std::clamp(value, 0, kLargerTextSchemeCount - 1);
    value = 0;
    ReadConfigLong("/Text/position", value, 0);
    position = std::min(value, 1);  // a negative value stays: any value but 0 means above
    readingMode = GetTextReadingMode();
    contents = GetTextContents();
    autoHide = GetTextAutoHide();
    timeLimit = GetTextTimeLimit();
    fontFace = GetTextFontFace().ToStdWstring();

    textView = new LargerTextView(this);
    textView->SetTextFont(MainFont());
    iconControl = new wxStaticBitmap(this, wxID_ANY, wxBitmap(), wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE,
                                     "staticBitmap");
    iconControl->Hide();

    ApplyColourScheme();
    // Only the queue is made here; Start adds the timer to it.
    timerQueue = platform::timerQueues()->createQueue();
    Bind(wxEVT_TIMER, &OndixLargerText::OnAutoHideTimer, this, autoHideTimer.GetId());
}

// ---- fonts and colours ---------------------------------------------------------------------------

wxFont OndixLargerText::MainFont() {
    // Size and face can be changed by another thread, so both are read under one lock to get a
    // matching pair.
    platform::CriticalSectionLock guard(largerTextContentLock);
    wxFontInfo info(fontSize);
    info.Family(wxFONTFAMILY_MODERN).Style(wxFONTSTYLE_NORMAL).Weight(wxFONTWEIGHT_BOLD).Underlined(false);
    if (!fontFace.empty()) info.FaceName(fontFace);
    return wxFont(info);
}

wxFont OndixLargerText::SecondaryFont() {
    platform::CriticalSectionLock guard(largerTextContentLock);
    wxFontInfo info(fontSize);
    info.Family(wxFONTFAMILY_MODERN).Style(wxFONTSTYLE_ITALIC).Weight(wxFONTWEIGHT_MAX);
    if (!fontFace.empty()) info.FaceName(fontFace);
    return wxFont(info);
}

LargerTextColours OndixLargerText::CaretStyle(const LargerTextColours& scheme) {
    // Swapping the two colours keeps the caret character readable in any scheme.
    return LargerTextColours{scheme.text, scheme.background};
}

void OndixLargerText::ApplyColourScheme() { RunOnGuiThread(this, [this] { ApplyColoursNow(); }); }

void OndixLargerText::ApplyColoursNow() {
    LargerTextColours colours;
    bool left = false;
    {
        // Scheme and typing mode are read when this runs, not when it was requested, so a delayed
        // call applies the latest values. The lock is dropped before the widgets are touched.
        platform::CriticalSectionLock guard(largerTextContentLock);
        colours = LargerTextScheme(colourScheme);
        left = typing;
    }
    SetBackgroundColour(colours.background);
    textView->SetColours(colours.background, colours.text, CaretStyle(colours));
    textView->SetLeftAligned(left);
    Refresh();
}

void OndixLargerText::ApplyFontNow() { textView->SetTextFont(MainFont()); }

// ---- start and stop --------------------------------------------------------------------------------

void OndixLargerText::Start() {
    platform::CriticalSectionLock guard(largerTextContentLock);
    if (running || closing) return;  // one follow timer, however often and from wherever it is started
    // Due at once and then every 16 milliseconds.
    followTimer = platform::timerQueues()->createTimer(timerQueue, platform::TimerCallback(OnLargerTextFollowTimer),
                                                       0, 16, kPeriodicFlags);
    // If the timer could not be created, running stays false and a later Start can try again.
    running = followTimer != 0;
}

void OndixLargerText::Stop() {
    StopAutoHide();
    platform::TimerHandle timer = 0;
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        if (!running) return;
        // A step still queued when this is cleared takes the path for no text, so it cannot show
        // the window again.
        running = false;
        timer = followTimer;  // taken by one caller only: the timer is deleted once
        followTimer = 0;
    }
    if (timer) platform::timerQueues()->deleteTimer(timerQueue, timer, false);
    HideWindow();
}

void OndixLargerText::StopAutoHide() {
    // A wxTimer has to be started and stopped on the GUI thread, and the callers may be on another
    // one.
    RunOnGuiThread(this, [this] {
        if (autoHideTimer.IsRunning()) autoHideTimer.Stop();
    });
}

// ---- content ------------------------------------------------------------------------------------------

void OndixLargerText::SetContent(std::wstring newText, std::int32_t newKind, std::int32_t newCaretPos,
                                 std::wstring newSecondaryText, bool newEnabled, bool newTyping) {
    StopAutoHide();
    // New content lifts the hold that scrolling or restyling put on the auto-hide.
    pinned = false;
    platform::CriticalSectionLock guard(largerTextContentLock);
    text = std::move(newText);
    kind = newKind;
    caretPos = newCaretPos;
    secondaryText = std::move(newSecondaryText);
    enabled = newEnabled;
    typing = newTyping;
    // These flags are the whole request: the next follow tick finds them and has the layout done
    // on the GUI thread.
    contentChanged = true;
    needsShow = true;
    // A caret-only update still pending from MoveCaret would make Relayout skip the new text.
    caretOnly = false;
    keepFullWidth = false;
    ApplyColourScheme();  // the alignment follows the typing mode
}

void OndixLargerText::MoveCaret(std::int32_t newCaretPos) {
    StopAutoHide();
    pinned = false;
    platform::CriticalSectionLock guard(largerTextContentLock);
    caretPos = newCaretPos;
    contentChanged = true;
    needsShow = true;
    typing = true;
    // Sends Relayout down its short branch, which moves the mark and the scroll position but does
    // not replace the text, measure it or resize the window.
    caretOnly = true;
}

void OndixLargerText::SetContentsAndPosition(std::int32_t newContents, std::int32_t newPosition) {
    platform::CriticalSectionLock guard(largerTextContentLock);
    contents = newContents;
    position = newPosition;
    contentChanged = true;
}

void OndixLargerText::ResetContent() {
    StopAutoHide();
    platform::CriticalSectionLock guard(largerTextContentLock);
    iconWidth = 0;
    caretPos = -1;
    kind = 0;
    // With the text empty, the next follow step fades out a window that is still visible; the
    // flags cleared below keep it from laying anything out.
    text.clear();
    secondaryText.clear();
    enabled = true;
    contentChanged = false;
    needsShow = false;
    caretOnly = false;
}

bool OndixLargerText::HoldsTypingContent(const std::wstring& newText, std::int32_t newKind,
                                         const std::wstring& newSecondaryText, bool newEnabled) {
    platform::CriticalSectionLock guard(largerTextContentLock);
    // The caret position is not compared: true means that at most the caret has moved, the case
    // MoveCaret handles without replacing the text.
    return typing && text == newText && kind == newKind && secondaryText == newSecondaryText &&
           enabled == newEnabled;
}

// ---- restyling and scrolling ---------------------------------------------------------------------------

void OndixLargerText::RequestRestyledLayout() {
    platform::CriticalSectionLock guard(largerTextContentLock);
    // Both flags are needed: outside typing mode Relayout does its work only while needsShow is
    // set.
    contentChanged = true;
    needsShow = true;
}

void OndixLargerText::ReloadFont() {
    const std::wstring face = GetTextFontFace().ToStdWstring();  // read again: the settings page may have changed it
    {
        // The face is stored before ApplyFontNow is queued, because MainFont builds the font from
        // this field.
        platform::CriticalSectionLock guard(largerTextContentLock);
        fontFace = face;
    }
    RunOnGuiThread(this, [this] { ApplyFontNow(); });
    RequestRestyledLayout();
}

void OndixLargerText::NextColours() {
    // Keeps the window up when the auto-hide timer fires while the user is adjusting it.
    pinned = true;
    std::int32_t scheme = 0;
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        scheme = colourScheme = NextLargerTextScheme(colourScheme);
    }
    // The choice is saved from a local copy after the lock is released, so a slow write does not
    // hold up the other threads.
    SetTextColor(scheme);
    ApplyColourScheme();
    RequestRestyledLayout();
}

void OndixLargerText::StepFont(int delta) {
    pinned = true;
    std::int32_t size = 0;
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        // The step is cut off at the ends of the range: 190 + 20 gives 200, and 40 - 20 stays 40.
        size = fontSize = std::clamp(fontSize + delta, 40, 200);
    }
    SetTextSize(size);
    ReloadFont();
}

void OndixLargerText::EnlargeFont() { StepFont(20); }
void OndixLargerText::ReduceFont() { StepFont(-20); }

void OndixLargerText::StepWidth(int delta) {
    pinned = true;
    std::int32_t width = 0;
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        // Stepping from 95 by 10 gives 100, and from 5 by -10 gives 0, so the percentage never
        // leaves its range.
        if (delta > 0) widthPercent = std::min(widthPercent + delta, 100);
        else widthPercent = widthPercent <= -delta ? 0 : widthPercent + delta;
        width = widthPercent;
        // Without this a short text would keep its narrow window and the new width would not be
        // seen. Relayout clears it, so it holds for one layout.
        keepFullWidth = true;
    }
    SetTextWidth(width);
    // The font itself is unchanged; this is used for the new layout it requests.
    ReloadFont();
}

void OndixLargerText::Widen() { StepWidth(10); }
void OndixLargerText::Narrow() { StepWidth(-10); }

void OndixLargerText::ApplyFont(wxFont font) {
    if (!font.IsOk()) return;  // only a valid font starts the change; its own face and size are not used
    pinned = true;
    ReloadFont();
}

void OndixLargerText::ScrollUp() {
    pinned = true;
    RunOnGuiThread(this, [this] {
        textView->Freeze();
        // ApplyGeometry sets the step to 20 scroll lines of 5 pixels, so one call moves the text
        // by 100 pixels.
        textView->ScrollByLines(-scrollStep);
        textView->Thaw();
    });
}

void OndixLargerText::ScrollDown() {
    pinned = true;
    RunOnGuiThread(this, [this] {
        textView->Freeze();
        textView->ScrollByLines(scrollStep);
        textView->Thaw();
    });
}

// ---- showing, hiding, placing -----------------------------------------------------------------------------

// The toolkit marks a window shown again when the map notice of a show arrives after the window was
// hidden once more (quick show and hide); `visible` is the state we set. Before a show, such a stale
// mark is cleared, or the show would do nothing.
void OndixLargerText::ClearStaleShownMark() {
    if (!visible && wxFrame::IsShown()) wxFrame::Show(false);
}

void OndixLargerText::ShowWithoutActivating() {
    ClearStaleShownMark();
    wxFrame::ShowWithoutActivating();
}

bool OndixLargerText::Show(bool show) {
    if (show) ClearStaleShownMark();
    const bool changed = wxFrame::Show(show);
    visible = show;
    // Mapping the window resets its input region: let the pointer through again.
    if (show && changed) SetClickThroughAgain(this);
    return changed;
}

void OndixLargerText::ShowWindow() {
    ShowWithoutActivatingOnGui(this);
}

void OndixLargerText::HideWindow() {
    // Cleared before the hide is handed over, so that a follow step running in between does not go
    // on moving the window.
    visible = false;
    HideOnGui(this);
}

void OndixLargerText::PlaceNear(wxPoint point) {
    RunOnGuiThread(this, [this, point] { PlaceNow(point); });
}

void OndixLargerText::PlaceNow(wxPoint point) {
    int width = 0;
    int height = 0;
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        // The frame is as wide as the icon area and the text view together, the same sum
        // ApplyGeometry uses.
        width = textView->GetSize().GetWidth() + iconWidth;
        height = textView->GetSize().GetHeight();
    }
    const platform::Point at{point.x, point.y};
    platform::Monitor monitor;
    const bool haveMonitor = platform::screen()->monitorFromPoint(at, monitor);
    // Without a monitor the place is still computed, but not kept within any edges.
    const platform::Point place = LargerTextPlacement(at, width, height, position, haveMonitor ? &monitor.bounds : nullptr);
    // This runs on every follow step, so a pointer at rest must not cause a stream of needless
    // moves.
    if (GetPosition() != wxPoint(place.x, place.y)) Move(place.x, place.y);
}

void OndixLargerText::PlaceNearPointer() {
    platform::Point pointer;
    if (platform::screen()->cursorPosition(pointer)) PlaceNow(wxPoint(pointer.x, pointer.y));
}

// ---- the follow timer ------------------------------------------------------------------------------------------

void OnLargerTextFollowTimer() {
    // The callback carries no window pointer, so it looks the window up each time and does nothing
    // while no controller or window is published.
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    OndixLargerText* window = controller->largerText;
    if (!window) return;
    window->FollowTick();
}

void OndixLargerText::FollowTick() {
    TryContentLock lock;
    if (!lock || closing) return;  // busy: this tick is skipped
    const bool hasText = running && !text.empty();
    // A visible window always has work, since it must follow the pointer. Without text, or after
    // Stop, the only work left is hiding it.
    const bool work = hasText ? (contentChanged || needsShow || visible) : visible.load();
    if (!work) return;
    // One step at a time: while the GUI thread has not run the last one, the tick is skipped, so
    // a busy GUI thread does not pile steps up.
    if (followStepQueued.exchange(true)) return;
    // The step tries the same lock on the GUI thread, so holding it across the hand-over could
    // make that step fail.
    lock.release();
    RunOnGuiThread(this, [this] {
        // Cleared before the step runs, so that a step that returns early on a busy lock does not
        // block the ticks after it.
        followStepQueued = false;
        FollowStep();
    });
}

void OndixLargerText::FollowStep() {
    TryContentLock lock;
    if (!lock || closing) return;
    if (running && !text.empty()) {
        if (contentChanged) {
            // A typed text is updated in place; anything else is hidden while it is laid out.
            if (!typing && visible) Show(false);
            // needsShow must still be set here, because Relayout checks it; both flags are cleared
            // only afterwards.
            Relayout();
            contentChanged = false;
            needsShow = false;
            if (!visible) ShowWithoutActivating();
            // Placed last, because the position depends on the size the layout has just given the
            // window.
            PlaceNearPointer();
            // Both settings are copied while the lock is held, which is then released before the
            // timer is started. The limit is in seconds, the timer takes milliseconds.
            const int seconds = timeLimit;
            const bool hideLater = autoHide != 0;
            lock.release();
            if (hideLater) autoHideTimer.StartOnce(seconds * 1000);  // restarts a running one
            return;
        }
        if (needsShow) {
            Relayout();
            needsShow = false;
            if (!visible) ShowWithoutActivating();
            PlaceNearPointer();
        } else if (visible) {
            PlaceNearPointer();
        }
    } else if (visible) {
        HideWithEffect(wxSHOW_EFFECT_BLEND, kBlendMilliseconds);
    }
}

void OndixLargerText::OnAutoHideTimer(wxTimerEvent&) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    // Ignores a late timer event of a window that is no longer the controller's, or that is
    // closing.
    if (!controller || controller->largerText != this || closing) return;
    // The text is kept. Once the window is hidden and no change is pending, the follow ticks find
    // no work, so it stays away until something new is set.
    if (visible && !pinned) {
        HideWithEffect(wxSHOW_EFFECT_BLEND, kBlendMilliseconds);
    }
}

// ---- layout ---------------------------------------------------------------------------------------------------

void OndixLargerText::ComposeIcon() {
    // Always in the order content lock, layout lock (the layout holds the content lock already).
    platform::CriticalSectionLock guard(largerTextContentLock);
    platform::CriticalSectionLock layoutGuard(largerTextLayoutLock);
    // Hidden and zeroed first, so that the early returns below leave no icon area and the text
    // starts at the left edge.
    iconControl->Hide();
    iconWidth = 0;
    iconHeight = 0;

    IconAreaInput in;
    in.fontSize = fontSize;
    in.contents = contents;
    in.kind = kind;
    in.typing = typing;
    in.enabled = enabled;
    // The same test as in PlanIconArea, made early to spare loading images and measuring text for
    // nothing.
    const bool anyArea = !typing && kind != 0 && (in.contents & 6) != 0;
    if (!anyArea) return;

    wxImage image;
    wxImage mark;
    const char* imageName = ControlImageName(kind);
    if ((in.contents & 2) && imageName) {
        image = LoadResourceImage(imageName);
        // A failed load leaves the size at 0 x 0, which the plan treats as an empty image with
        // margins.
        if (image.IsOk()) {
            in.imageWidth = image.GetWidth();
            in.imageHeight = image.GetHeight();
        }
        if (!enabled) {
            mark = LoadResourceImage(kDisabledMarkImage);
            if (mark.IsOk()) {
                in.markWidth = mark.GetWidth();
                in.markHeight = mark.GetHeight();
            }
        }
    }
    // Measured and drawn with the same font object, so the text fits the width planned for it.
    const wxFont secondaryFont = SecondaryFont();
    if ((in.contents & 4) && !secondaryText.empty()) {
        wxBitmap scratch(1, 1);
        wxMemoryDC dc(scratch);
        dc.SetFont(secondaryFont);
        const wxSize extent = dc.GetTextExtent(wxString(secondaryText));
        in.textWidth = extent.GetWidth();
        in.textHeight = extent.GetHeight();
    }

    const IconAreaPlan plan = PlanIconArea(in);
    if (!plan.present) return;
    iconWidth = plan.width;
    iconHeight = plan.height;

    wxImage area(plan.width, plan.height);
    area.InitAlpha();
    // Starts fully transparent, so the window's background colour shows around the image and the
    // text.
    std::memset(area.GetAlpha(), 0, static_cast<std::size_t>(plan.width) * plan.height);
    {
        // The context is destroyed at the end of this block, which writes the drawing back into
        // the image; only then may the bitmap be made from it.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(area));
        if (gc) {
            if (plan.drawImage && image.IsOk() && plan.imageWidth > 0 && plan.imageHeight > 0)
                gc->DrawBitmap(wxBitmap(image.Scale(plan.imageWidth, plan.imageHeight, wxIMAGE_QUALITY_HIGH)),
                               plan.imageX, plan.imageY, plan.imageWidth, plan.imageHeight);
            if (plan.drawMark && mark.IsOk() && plan.markWidth > 0 && plan.markHeight > 0)
                gc->DrawBitmap(wxBitmap(mark.Scale(plan.markWidth, plan.markHeight, wxIMAGE_QUALITY_HIGH)),
                               plan.markX, plan.markY, plan.markWidth, plan.markHeight);
            if (plan.drawText) {
                gc->SetFont(secondaryFont, LargerTextScheme(colourScheme).text);
                gc->DrawText(wxString(secondaryText), plan.textX, plan.textY);
            }
        }
    }
    iconControl->SetBitmap(wxBitmap(area));
    iconControl->SetSize(0, 0, plan.width, plan.height);
    iconControl->Show();
}

void OndixLargerText::Relayout() {
    platform::CriticalSectionLock guard(largerTextContentLock);
    const wxRect rect = GetRect();
    platform::Monitor monitor;
    // The limits come from the monitor the window is on now. The minimum of 1 x 1 keeps the
    // rectangle from being empty.
    const bool haveMonitor = platform::screen()->monitorFromRect(
        platform::Rect::fromSize(rect.x, rect.y, std::max(1, rect.width), std::max(1, rect.height)), monitor);
    const LargerTextLimits limits = LargerTextSizeLimits(haveMonitor ? &monitor.bounds : nullptr, widthPercent, fontSize);

    // Works on a copy: the stored text stays as it was given, so HoldsTypingContent can compare it
    // with new input.
    std::wstring prepared = text;
    ReplaceTabsAndLineBreaks(prepared);

    if (!typing) {
        if (needsShow) {
            // The icon comes first, because its height takes part in the choice of the window's
            // height below.
            ComposeIcon();
            textView->Freeze();
            textView->SetContent(prepared, caretPos);
            textView->SetSize(limits.maxWidth, std::max(1, textView->GetSize().GetHeight()));
            textView->Thaw();
            const int textWidth = textView->SingleLineWidth();
            // Measured at the full limit although the window may become narrower. The height still
            // holds: a limit of 1440 is undercut only by texts below 1380, and those stay on one
            // line with the 60 pixels added.
            const int bestHeight = textView->BestHeightForWidth(limits.maxWidth);
            const TextPartSize size =
                LargerTextNormalSize(limits, textWidth, limits.maxWidth, bestHeight, iconHeight, keepFullWidth);
            ApplyGeometry(size.width, size.height);
        }
    } else if (caretOnly) {
        textView->Freeze();
        textView->SetCaretCharacter(caretPos);
        // A caret of -1 marks nothing, so the text is scrolled to its start instead.
        textView->SetInsertionPoint(caretPos < 0 ? 0 : caretPos);
        textView->Thaw();
        caretOnly = false;
    } else {
        ComposeIcon();  // leaves no icon area while typing
        textView->Freeze();
        textView->SetContent(prepared, caretPos);
        textView->Thaw();
        // The size depends on the limits and the font but not on the text, so the window does not
        // change size with each typed character.
        ApplyGeometry(limits.maxWidth, LargerTextTypingHeight(fontSize));
    }
    keepFullWidth = false;
}

void OndixLargerText::ApplyGeometry(int width, int height) {
    // A width or height of 0 or less is raised to 1 before it is used for the windows and the
    // shape.
    width = std::max(1, width);
    height = std::max(1, height);
    const int total = width + iconWidth;
    SetSize(total, height);
    // The text view fills the space to the right of the icon area and starts at 0 when there is
    // none.
    textView->SetSize(iconWidth, 0, width, height);
    // Comes after the resize, because the wrapping and the visible part both depend on the view's
    // new size.
    textView->SetInsertionPoint(caretPos < 0 ? 0 : caretPos);
    // Rounded corners: a 12 x 12 corner ellipse.
    wxGraphicsPath path = wxGraphicsRenderer::GetDefaultRenderer()->CreatePath();
    path.AddRoundedRectangle(0, 0, total, height, 6);
    // The shape is built for one exact size, so it has to be set anew with every change of
    // geometry.
    SetShape(path);
    // A hidden window is left alone here; Show makes it click-through when it appears.
    if (visible) SetClickThroughAgain(this);
    scrollStep = kLargerTextScrollStep;
}
