#include "features/highlight/OndixPointer.h"

#include <climits>
#include <cstring>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/region.h>

#include "features/highlight/HighlightShapes.h"
#include "features/common/OurWindows.h"

namespace {

constexpr int kUnknownPosition = INT_MIN;  // a coordinate no placement has given yet
constexpr long kHighlightStyle = wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR;

// True when a compositing manager runs on the window's screen, so that a window made now can blend
// its pixels with what lies below it. The toolkit tells only for a window that exists.
bool ScreenCanBlend() {
    auto* probe = new wxFrame(nullptr, wxID_ANY, wxEmptyString);
    const bool blends = probe->IsTransparentBackgroundSupported();
    probe->Destroy();
    return blends;
}

// Where the outline shows on a screen that cannot blend: the pixels that are at least half covered
// by the outline. A region that lies outside the window when nothing is drawn, since the toolkit
// takes an empty region for "no shape at all".
wxRegion OutlineRegion(const wxImage& picture, int outlineAlpha) {
    wxRegion region;
    const int width = picture.GetWidth(), height = picture.GetHeight();
    const unsigned char* alpha = picture.GetAlpha();
    for (int y = 0; alpha && y < height; ++y) {
        const unsigned char* row = alpha + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (2 * row[x] < outlineAlpha || row[x] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && 2 * row[x] >= outlineAlpha && row[x] != 0) ++x;
            region.Union(start, y, x - start, 1);
        }
    }
    if (region.IsEmpty()) region = wxRegion(-2, -2, 1, 1);
    return region;
}

}  // namespace

OndixPointer::OndixPointer(const wxPoint& pos, const wxSize& size) {
    // A per-pixel alpha visual has to be chosen before the window is made.
    alphaVisual_ = ScreenCanBlend();
    if (alphaVisual_) SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    Create(nullptr, wxID_ANY, wxEmptyString, pos, size, kHighlightStyle, "frame");
    if (!alphaVisual_) SetBackgroundStyle(wxBG_STYLE_PAINT);
    MakeOverlayWindow(this);
    nativeHandle_ = platform::windows()->handleOfToolkitWindow(GetHandle());
    Bind(wxEVT_PAINT, &OndixPointer::OnPaint, this);

    wxImage cleared(size.GetWidth(), size.GetHeight(), true);
    cleared.InitAlpha();
    std::memset(cleared.GetAlpha(), 0, static_cast<std::size_t>(size.GetWidth()) * size.GetHeight());
    bitmap = wxBitmap(cleared, 32);

    // Where the toolkit puts a window made at its default position is not known here: the first
    // placement is always carried out.
    placed_ = {kUnknownPosition, kUnknownPosition, size.GetWidth(), size.GetHeight()};
}

void OndixPointer::Draw() {}
void OndixPointer::SetColour(wxColour) {}
void OndixPointer::SetShapeSize(int) {}
void OndixPointer::SetLineWidth(int) {}
void OndixPointer::SetShape(int) {}

void OndixPointer::ShowHighlight() {
    shown = true;
    RunOnGuiThread(this, [this] { SyncShown(); });
}

void OndixPointer::HideHighlight() {
    shown = false;
    RunOnGuiThread(this, [this] { SyncShown(); });
}

void OndixPointer::StopWithTimer(platform::TimerQueueHandle queue, platform::TimerHandle& timer) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (!IsHighlightShown()) return;
    HideHighlight();
    platform::timerQueues()->deleteTimer(queue, timer, false);
    timer = 0;
}

// Starts and stops may come from several threads, and work queued from one of them can reach the
// GUI thread after work done there directly: the window takes the state last asked for, whatever
// the order the requests arrive in.
void OndixPointer::SyncShown() {
    if (!shown) {
        if (IsShown()) Hide();
        return;
    }
    if (IsShown()) return;
    PreparePicture();  // cut to the outline before it is seen, where that is needed
    ShowWithoutActivating();
    // Mapping a window may give it its input region back: clicks go through it again.
    if (platform::WindowHandle handle = NativeHandle()) platform::windows()->setClickThrough(handle, true);
    Refresh();
}

void OndixPointer::PlaceHighlight(std::optional<wxPoint> topLeft, std::optional<wxSize> size) {
    {
        std::lock_guard<std::mutex> guard(placementLock_);
        Geometry target = placementQueued_ ? pending_ : placed_;
        if (topLeft) {
            target.x = topLeft->x;
            target.y = topLeft->y;
        }
        if (size) {
            target.width = size->GetWidth();
            target.height = size->GetHeight();
        }
        if (placementQueued_) {
            pending_ = target;  // the queued placement takes the newest request
            return;
        }
        if (target == placed_) return;
        pending_ = target;
        placementQueued_ = true;
    }
    RunOnGuiThread(this, [this] { ApplyPlacement(); });
}

void OndixPointer::ApplyPlacement() {
    Geometry target;
    {
        std::lock_guard<std::mutex> guard(placementLock_);
        target = pending_;
        placementQueued_ = false;
    }
    if (target.x == kUnknownPosition || target.y == kUnknownPosition) {
        SetSize(wxDefaultCoord, wxDefaultCoord, target.width, target.height, wxSIZE_USE_EXISTING);
        return;
    }
    // Positions of -1 are real places here (a pointer 119 pixels from the left edge).
    SetSize(target.x, target.y, target.width, target.height, wxSIZE_ALLOW_MINUS_ONE);
}

void OndixPointer::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxFrame::DoSetSize(x, y, width, height, sizeFlags);
    const bool minusOneIsPlace = (sizeFlags & wxSIZE_ALLOW_MINUS_ONE) != 0;
    std::lock_guard<std::mutex> guard(placementLock_);
    if (x != wxDefaultCoord || minusOneIsPlace) placed_.x = x;
    if (y != wxDefaultCoord || minusOneIsPlace) placed_.y = y;
    if (width >= 0) placed_.width = width;
    if (height >= 0) placed_.height = height;
}

void OndixPointer::PreparePicture() {
    Draw();
    const bool blending = alphaVisual_ && IsTransparentBackgroundSupported();
    if (blending) {
        if (shaped_) {
            wxFrame::SetShape(wxRegion());
            shaped_ = false;
        }
        return;
    }
    if (shaped_ && shapedVersion_ == pictureVersion_) return;
    wxFrame::SetShape(OutlineRegion(bitmap.ConvertToImage(), colour.IsOk() ? colour.Alpha() : 255));
    shaped_ = true;
    shapedVersion_ = pictureVersion_;
}

void OndixPointer::OnPaint(wxPaintEvent&) {
    PreparePicture();
    wxPaintDC dc(this);
    if (shaped_) {
        // The region is the outline: filling it with the colour shows the outline, opaque.
        dc.SetBackground(wxBrush(colour.IsOk() ? wxColour(colour.Red(), colour.Green(), colour.Blue()) : *wxBLACK));
        dc.Clear();
    } else {
        dc.DrawBitmap(bitmap, 0, 0, true);  // the bitmap's alpha alone decides what shows
    }
}

// A window cut to its outline gets no paint where the new outline lies outside the old one: the
// new picture and its outline are made here, not only when painting.
void OndixPointer::PictureChanged() {
    PreparePicture();
    Refresh();
}

// The setters store on the GUI thread, where Draw reads the values.
void OndixPointer::ApplyColour(wxColour value) {
    RunOnGuiThread(this, [this, value] {
        colour = wxColour(value.Red(), value.Green(), value.Blue(), value.Alpha());
        PictureChanged();
    });
}

void OndixPointer::ApplyShapeSize(int value) {
    RunOnGuiThread(this, [this, value] {
        shapeSize = value;
        PictureChanged();
    });
}

void OndixPointer::ApplyLineWidth(int value) {
    RunOnGuiThread(this, [this, value] {
        lineWidth = value;
        PictureChanged();
    });
}

void OndixPointer::ApplyShape(int value) {
    RunOnGuiThread(this, [this, value] {
        shape = value;
        PictureChanged();
    });
}

void OndixPointer::LoadHighlightSettings(std::int32_t opacityPercent, const wxColour& defaultColour,
                                         std::int32_t size, std::int32_t width, std::int32_t shapeIndex,
                                         const wxColour& stored) {
    opacity = opacityPercent;
    const int alpha = AlphaFromOpacity(opacity);
    colour = wxColour(defaultColour.Red(), defaultColour.Green(), defaultColour.Blue(), alpha);
    shapeSize = size;
    lineWidth = width;
    shape = shapeIndex;
    if (stored.IsOk()) SetColour(wxColour(stored.Red(), stored.Green(), stored.Blue(), alpha));
}

int AlphaFromOpacity(int opacity) { return static_cast<int>(static_cast<float>(opacity) * 2.55f); }

void DrawHighlight(OndixPointer& window) {
    OndixPointer::DrawnPicture wanted;
    wanted.valid = window.colour.IsOk();
    wanted.rgba = wanted.valid ? window.colour.GetRGBA() : 0;
    wanted.shapeSize = window.shapeSize;
    wanted.lineWidth = window.lineWidth;
    wanted.shape = window.shape;
    if (wanted == window.drawn_ && window.bitmap.IsOk()) return;  // the bitmap holds this picture already
    const wxSize size(window.bitmap.GetWidth(), window.bitmap.GetHeight());
    window.bitmap = wxBitmap(RenderHighlight(window.colour, window.shapeSize, window.lineWidth, window.shape, size), 32);
    window.drawn_ = wanted;
    ++window.pictureVersion_;
}
