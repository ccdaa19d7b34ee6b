/*
 * Turns the magnifier's stored points and settings into rectangles and scales, keeping no state of
 * its own. A tracking step picks a point with chooseSource, gives it to computeView for new
 * rectangles, and asks viewMoves whether they replace the stored ones. The lens frame and lens
 * scale follow from the same rectangles and parameters, so the truncations here must agree with
 * each other. The remaining functions step or clamp zoom, lens size and pointer option within
 * fixed limits.
 */
#include "features/magnifier/MagnifierTracking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace magnifier {

namespace {
// Conversions to integers truncate toward zero.
int trunc(double v) { return static_cast<int>(v); }
}  // namespace

// A moved pointer wins and drops both other points, so a pointer that then rests does not send the
// view back to an old caret. If the mode leaves the mouse out, a moved pointer falls through to
// the caret and focus tests.
SourceChoice chooseSource(Point cursor, Point lastMouse, Point caret, Point focus, int trackingMode) {
    SourceChoice c;
    if (cursor != lastMouse && (trackingMode & kTrackMouse)) {
        c.source = kSourceMouse;
        c.tracked = cursor;
        c.clearCaret = true;
        c.clearFocus = true;
        c.takeMouse = true;
    } else if (isSet(caret) && (trackingMode & kTrackCaret)) {
        c.source = kSourceCaret;
        c.tracked = caret;
        c.clearFocus = true;
    } else if (isSet(focus) && (trackingMode & kTrackFocus)) {
        c.source = kSourceFocus;
        c.tracked = {focus.x, focus.y + kFocusOffsetY};
    }
    return c;
}

ViewGeometry computeView(const ViewParams& p, const Rect& monitor, Point tracked) {
    ViewGeometry g;
    const float z = p.zoom;
    const int L = monitor.left, T = monitor.top;
    const int x = tracked.x, y = tracked.y;

    if (p.type == kTypeLens) {
        // An ellipse takes the height for both sides, so it is a circle: 400 x 225 becomes 225 x
        // 225.
        g.viewWidth = int(p.shape == kShapeEllipse ? p.lensHeight : p.lensWidth);
        g.viewHeight = int(p.lensHeight);
        const int Lx = trunc(L / p.dpiScale), Ty = trunc(T / p.dpiScale);
        const int srcW = trunc(g.viewWidth / z), srcH = trunc(g.viewHeight / z);
        const int srcW2 = trunc(g.viewWidth / z / (p.dpiScale / p.scaleX));
        const int srcH2 = trunc(g.viewHeight / z / (p.dpiScale / p.scaleY));
        // With a 400 x 225 lens, zoom 2 and scales of 1, the source is 200 x 112; the point (500,
        // 300) puts its corner at (400, 244).
        g.sourceRect = Rect::fromSize(x - srcW / 2, y - srcH / 2, srcW, srcH);
        const int left = trunc(trunc(std::abs(x - L) * p.scaleX / p.dpiScale) + Lx - srcW2 * 0.5);
        const int top = trunc(trunc(std::abs(y - T) * p.scaleY / p.dpiScale) + Ty - srcH2 * 0.5);
        g.lensSourceRect = Rect::fromSize(left, top, srcW2, srcH2);
        return g;
    }

    g.viewWidth = trunc(monitor.width() * p.scaleX);
    g.viewHeight = trunc(monitor.height() * p.scaleY);
    const int srcW = trunc(g.viewWidth / z), srcH = trunc(g.viewHeight / z);
    // One axis of the offset: centred on the point, held inside the monitor.
    auto offset = [z](int pos, int origin, float scale, int src, int view) {
        // For a monitor 1920 wide at 0, zoom 2, scale 1: the view is 1920 and the source 960.
        // Position 1000 gives 520, position 100 gives -380 and is held at 0, and 1900 gives 1420
        // and is held at 960.
        const int start = trunc(trunc(std::abs(pos - origin) * scale) + origin - src * 0.5);
        if (start < origin) return trunc(origin - origin / z);
        if (start > origin - src + view) return trunc((view - view / z) + (origin - origin / z));
        return trunc(start - origin / z);
    };
    const int left = offset(x, L, p.scaleX, srcW, g.viewWidth);
    const int top = offset(y, T, p.scaleY, srcH, g.viewHeight);
    g.sourceRect = Rect::fromSize(left, top, srcW, srcH);
    return g;
}

bool viewMoves(int source, Point tracked, const Rect& previousSource, int lastSource,
               int pointerFollow, int caretFollow) {
    // A previous source from 400 to 600 gives an inner range from 410 to 590, so a point at 595
    // moves the view.
    const Rect inner{previousSource.left + kEdgeMargin, previousSource.top + kEdgeMargin,
                     previousSource.right - kEdgeMargin, previousSource.bottom - kEdgeMargin};
    const bool inside = inner.contains(tracked);  // false for an empty (or inverted) rectangle
    switch (source) {
    case kSourceMouse: return !(pointerFollow == 1 && inside);
    case kSourceCaret: return !(caretFollow == 1 && lastSource == kSourceCaret && inside);
    case kSourceFocus: return true;
    default: return false;
    }
}

// A source from 400 to 600 centres on 500; a lens 400 wide with a ring of 5 then starts at 500 -
// 200 - 5 = 295.
Point lensFramePosition(const Rect& s, int w, int h, int b) {
    return {(s.right - s.left) / 2 + s.left - w / 2 - b, (s.bottom - s.top) / 2 + s.top - h / 2 - b};
}

// The inverse of the division that sizes lensSourceRect: zoom 2 at dpiScale 1.5 gives 3, and a
// 400-pixel lens shows 133 source pixels.
float lensScaleX(const ViewParams& p) { return p.zoom * p.dpiScale / p.scaleX; }
float lensScaleY(const ViewParams& p) { return p.zoom * p.dpiScale / p.scaleY; }

InputTransform computeInputTransform(Point c, const Rect& m, float sx, float sy, float zoom) {
    const int physW = trunc(m.width() * sx), physH = trunc(m.height() * sy);
    const int cx = m.left + trunc(std::abs(c.x - m.left) * sx);
    const int cy = m.top + trunc(std::abs(c.y - m.top) * sy);
    const float sw = physW / zoom, sh = physH / zoom;
    InputTransform t;
    // The max holds the left edge and the min the right: on a 1920-wide monitor at zoom 2, a
    // cursor at 100 gives -380, held at 0.
    t.source.left = trunc(std::min(m.left + physW - sw, std::max(float(m.left), cx - sw / 2)));
    t.source.top = trunc(std::min(m.top + physH - sh, std::max(float(m.top), cy - sh / 2)));
    t.source.right = t.source.left + trunc(sw);
    t.source.bottom = t.source.top + trunc(sh);
    t.destination = {m.left, m.top, m.left + physW, m.top + physH};
    return t;
}

float zoomIn(float zoom) { return static_cast<float>(std::min(double(zoom) + 0.5, double(kMaxZoom))); }
float zoomOut(float zoom) { return static_cast<float>(std::max(double(zoom) - 0.5, double(kMinZoom))); }

// From the smallest lens the height reaches its limit after 27 steps, the width after 30.
void growLens(std::uint32_t& width, std::uint32_t& height) {
    width = std::min(width + 40, kMaxLensWidth);
    height = std::min(height + 25, kMaxLensHeight);
}

// Compares before subtracting because the values are unsigned; 430 becomes 400, not 390.
void shrinkLens(std::uint32_t& width, std::uint32_t& height) {
    width = width >= kMinLensWidth + 40 ? width - 40 : kMinLensWidth;
    height = height >= kMinLensHeight + 25 ? height - 25 : kMinLensHeight;
}

float clampZoom(float zoom) {
    // Written as a negation because NaN fails every ordered comparison; a plain `<` test would let
    // it through.
    if (!(zoom >= kMinZoom)) return kMinZoom;  // NaN too
    return std::min(zoom, kMaxZoom);
}

// The signed 64-bit argument lets a negative setting clamp to the minimum instead of wrapping to a
// huge width.
std::uint32_t clampLensWidth(std::int64_t width) {
    return std::uint32_t(std::clamp<std::int64_t>(width, kMinLensWidth, kMaxLensWidth));
}

std::uint32_t clampLensHeight(std::int64_t height) {
    return std::uint32_t(std::clamp<std::int64_t>(height, kMinLensHeight, kMaxLensHeight));
}

int nextPointerOption(int current, int type) {
    int v = current;
    // Full screen treats 0 as 1, so the step from 0 goes straight to 2 and visibly changes
    // something.
    if (type == kTypeFullScreen && v == 0) v = 1;
    ++v;
    return v > 2 ? 0 : v;
}

}  // namespace magnifier
