// Base of the two highlight windows (pointer highlight OndixCursor, caret highlight OndixCaret): a
// 240 x 240 parentless, topmost, click-through window that is never activated and shows one outline
// shape, kept in a 32-bit bitmap with alpha.
//
// On screen: where a compositing manager runs, the window has a per-pixel alpha visual and the
// bitmap's alpha decides what shows (the outline at the user's opacity, everything else clear).
// Without one, X11 cannot blend: the window is cut to the outline with an X Shape bounding region
// and the outline shows in its colour, opaque.
//
// The windows are shown, hidden and placed from several threads (the switches run on the hook and
// WinEvent threads, the follow steps on timer threads); the toolkit window itself is touched on the
// GUI thread only, and `shown` tells every thread at once whether the window is (being) shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/frame.h>

#include "platform/core/timer_queue.h"
#include "platform/screen/windows.h"

class OndixPointer : public wxFrame {
public:
    OndixPointer(const wxPoint& pos, const wxSize& size);

    // Renders the current shape into `bitmap`. Empty here.
    virtual void Draw();
    // Colour (alpha carries the opacity), shape size, outline width, shape
    // (1 star, 2 heart, 3 rounded square, 4 square, anything else circle). Empty here.
    virtual void SetColour(wxColour colour);
    virtual void SetShapeSize(int value);
    virtual void SetLineWidth(int value);
    virtual void SetShape(int value);
    using wxFrame::SetShape;

    // Shows the window without activating it, or hides it; callable from any thread.
    void ShowHighlight();
    void HideHighlight();
    bool IsHighlightShown() const { return shown.load(); }

    // Hides the window and deletes its timer from `queue` without waiting for a running step, as one
    // step under `stateLock`; nothing when the window is hidden (so no timer is deleted twice).
    void StopWithTimer(platform::TimerQueueHandle queue, platform::TimerHandle& timer);

    // Places the window from any thread: its top-left corner, its size, or both (what is not given
    // stays). The work is done on the GUI thread; requests made before it runs merge, the latest
    // winning, and a request for the place the window already has costs nothing.
    void PlaceHighlight(std::optional<wxPoint> topLeft, std::optional<wxSize> size);

    // The window on the windows service (to raise it from a timer thread); 0 when there is none.
    platform::WindowHandle NativeHandle() const { return nativeHandle_.load(); }

    wxBitmap bitmap;
    wxColour colour;
    std::int32_t opacity = 0;
    std::int32_t shapeSize = 0;
    std::int32_t lineWidth = 0;
    std::int32_t shape = 0;

    std::atomic<bool> shown{false};
    std::mutex stateLock;  // makes a start or stop (show state and timer) one step

protected:
    void OnPaint(wxPaintEvent& event);
    void DoSetSize(int x, int y, int width, int height, int sizeFlags = wxSIZE_AUTO) override;

    // The setter bodies both highlight windows share: store the value on the GUI thread (where Draw
    // reads it) and repaint.
    void ApplyColour(wxColour value);
    void ApplyShapeSize(int value);
    void ApplyLineWidth(int value);
    void ApplyShape(int value);
    // The settings load both share: opacity, the default colour with the opacity's alpha, size,
    // width, shape, then the stored colour when it is a valid one.
    void LoadHighlightSettings(std::int32_t opacityPercent, const wxColour& defaultColour, std::int32_t size,
                               std::int32_t width, std::int32_t shapeIndex, const wxColour& stored);

private:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry& o) const {
            return x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };

    // GUI thread: draws when something changed and fits the window to the way it is shown.
    void PreparePicture();
    void SyncShown();
    void ApplyPlacement();
    void PictureChanged();

    // What `bitmap` was last drawn from; DrawHighlight draws again only when it changed.
    struct DrawnPicture {
        bool valid = false;
        std::uint32_t rgba = 0;
        int shapeSize = 0, lineWidth = 0, shape = 0;
        bool operator==(const DrawnPicture& o) const {
            return valid == o.valid && rgba == o.rgba && shapeSize == o.shapeSize && lineWidth == o.lineWidth &&
                   shape == o.shape;
        }
    };

    bool alphaVisual_ = false;       // made with a per-pixel alpha visual (a compositing manager ran)
    bool shaped_ = false;            // cut to the outline with a bounding region
    DrawnPicture drawn_;
    std::uint64_t pictureVersion_ = 0;  // counts the pictures drawn into `bitmap`
    std::uint64_t shapedVersion_ = 0;   // the picture the bounding region belongs to

    std::atomic<platform::WindowHandle> nativeHandle_{0};

    std::mutex placementLock_;
    Geometry placed_;   // the geometry last given to the toolkit window
    Geometry pending_;  // the geometry a queued placement will give
    bool placementQueued_ = false;

    friend void DrawHighlight(OndixPointer& window);
};

// The outline alpha of an opacity percentage: opacity x 2.55, truncated (10 -> 25, 50 -> 127).
int AlphaFromOpacity(int opacity);

// The drawing shared by both highlight windows (their Draw).
void DrawHighlight(OndixPointer& window);
