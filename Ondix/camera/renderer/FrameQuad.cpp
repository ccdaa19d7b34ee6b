/*
 * Computes where the zoomed picture lies in the view and which pans are allowed. PlaceHorizontally
 * and PlaceVertically hold the limits; the clamps, the visible range, the PIP rectangle and the
 * main view's quad all go through them, so what is drawn and what is allowed agree. Methods that
 * divide by a size or the zoom need HasGeometry to be true first.
 */
#include "camera/renderer/FrameQuad.h"

#include <algorithm>
#include <cmath>

int QuarterTurnsOf(float rotation) {
    // Exact comparison: an angle that is off by rounding counts as no turn.
    if (rotation == 1.5707964f) return 1;
    if (rotation == 3.1415927f) return 2;
    if (rotation == -1.5707964f) return 3;
    return 0;
}

bool FrameQuad::HasGeometry() const {
    return viewWidth > 0 && viewHeight > 0 && frameWidth > 0 && frameHeight > 0 && std::isfinite(zoom) &&
           zoom > 0;
}

double FrameQuad::Fit() const {
    // The casts avoid integer division, in which 800 / 1600 would be 0. Frame sizes must not be 0
    // here.
    return std::min(static_cast<double>(viewWidth) / frameWidth, static_cast<double>(viewHeight) / frameHeight);
}

void FrameQuad::PlaceHorizontally(float p, double& left, double& right) const {
    const double zw = frameWidth * Fit() * zoom;
    const double halfW = viewWidth / 2;
    // A picture narrower than the view is centred and its pan ignored.
    if (viewWidth > zw) {
        left = -zw / 2;
    } else {
        // With a view of 800 and a picture of 1600, a pan of 0.5 gives left = 0, which the next
        // line moves to -400 so that no gap shows. The far limit is 400 - 1600 = -1200.
        left = zw * p - zw / 2;
        left = std::min(left, -halfW);
        left = std::max(left, halfW - zw);
    }
    right = left + zw;
}

void FrameQuad::PlaceVertically(float q, double& top, double& bottom) const {
    const double zh = frameHeight * Fit() * zoom;
    const double halfH = viewHeight / 2;
    if (viewHeight > zh) {
        top = zh / 2;
    } else {
        // The picture's top may not sink below the view's top, nor rise so far that its bottom
        // leaves the view's bottom.
        top = zh * q + zh / 2;
        top = std::min(top, zh - viewHeight * 0.5);
        top = std::max(top, halfH);
    }
    bottom = top - zh;
}

void FrameQuad::GetVisibleRangeX(float p, float& viewLeftEdge, float& viewRightEdge) const {
    if (!HasGeometry()) {
        // Reports the whole picture as visible.
        viewLeftEdge = 0.5f;
        viewRightEdge = -0.5f;
        return;
    }
    double left = 0, right = 0;
    PlaceHorizontally(p, left, right);
    const double zw = right - left;
    const double halfW = viewWidth / 2;
    // For a view of 800, a picture of 1600 and pan 0, 400 pixels stick out on each side, giving
    // edges of 0.25 and -0.25.
    const double overhangLeft = std::max(0.0, -halfW - left);
    const double overhangRight = std::max(0.0, right - halfW);
    viewLeftEdge = static_cast<float>(0.5 - overhangLeft / zw);
    viewRightEdge = static_cast<float>(-0.5 + overhangRight / zw);
}

void FrameQuad::ClampPanY(float& q) const {
    if (!HasGeometry() || !std::isfinite(q)) return;
    double top = 0, bottom = 0;
    PlaceVertically(q, top, bottom);
    const double zh = top - bottom;
    // Inverts the placement formula, so an allowed pan comes back unchanged apart from rounding
    // and a picture lower than the view gives 0.
    q = static_cast<float>((top - zh / 2) / zh);
}

void FrameQuad::ClampPanX(float& p) const {
    if (!HasGeometry() || !std::isfinite(p)) return;
    double left = 0, right = 0;
    PlaceHorizontally(p, left, right);
    const double zw = right - left;
    // The pan after the picture's own limits; the band rules below start from it.
    const float placed = static_cast<float>((left + zw / 2) / zw);
    float viewLeftEdge = 0, viewRightEdge = 0;
    GetVisibleRangeX(placed, viewLeftEdge, viewRightEdge);
    const float width = viewLeftEdge - viewRightEdge;
    // For a band from 0.25 to -0.25, a visible width of 1 exceeds 0.5 and the pan becomes 0. At a
    // visible width of 0.25 and pan 0.375, the view's left edge is at 0.5, outside the band, so
    // the pan becomes 0.25 - 0.125 = 0.125.
    if (width > columnLeft - columnRight)
        p = (columnLeft + columnRight) / 2;  // the view is centred on the band
    else if (columnLeft < viewLeftEdge && columnRight <= viewRightEdge)
        p = columnLeft - width / 2;  // the view's left edge on the band's left edge
    else if (columnRight > viewRightEdge && columnLeft >= viewLeftEdge)
        p = columnRight + width / 2;  // the view's right edge on the band's right edge
    else
        p = placed;
}

ViewRect FrameQuad::GetPipViewRect(float p, float q) const {
    ViewRect r;
    if (!HasGeometry()) return r;
    const double fit = Fit();
    const double dw = frameWidth * fit, dh = frameHeight * fit;
    const double halfW = viewWidth / 2, halfH = viewHeight / 2;
    double left = 0, right = 0, top = 0, bottom = 0;
    PlaceHorizontally(p, left, right);
    PlaceVertically(q, top, bottom);
    const double overhangLeft = std::max(0.0, -halfW - left);
    const double overhangRight = std::max(0.0, right - halfW);
    const double overhangTop = std::max(0.0, top - halfH);
    const double overhangBottom = std::max(0.0, -halfH - bottom);
    // Overhangs are in zoomed pixels and the PIP is a quarter of the unzoomed fit, so at zoom 2 an
    // overhang of 400 trims 50 pixels off the PIP.
    const double z4 = 4.0 * zoom;
    r.left = static_cast<float>((halfW - dw / 4) + overhangLeft / z4);
    r.right = static_cast<float>(halfW - overhangRight / z4);
    r.top = static_cast<float>((pipLift - halfH + dh / 4) - overhangTop / z4);
    r.bottom = static_cast<float>((pipLift - halfH) + overhangBottom / z4);
    return r;
}

QuadPlacement FrameQuad::Prepare(float p, float q, float rotation, Mode mode) const {
    QuadPlacement out;
    out.map.quarterTurns = QuarterTurnsOf(rotation);
    out.map.mirrored = mirrored;
    ViewRect& r = out.rect;
    switch (mode) {
    // Needs neither view size nor zoom, so it works before the view has a size.
    case kCapture:
        r.left = -frameWidth / 2.0f;
        r.right = frameWidth / 2.0f;
        r.top = frameHeight / 2.0f;
        r.bottom = -frameHeight / 2.0f;
        break;
    case kMainView: {
        // The rectangle stays empty, though the texture map is already filled in.
        if (!HasGeometry()) break;
        double left = 0, right = 0, top = 0, bottom = 0;
        PlaceHorizontally(p, left, right);
        PlaceVertically(q, top, bottom);
        r = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
        break;
    }
    case kPip: {
        if (!HasGeometry()) break;
        const double fit = Fit();
        const double halfW = viewWidth / 2, halfH = viewHeight / 2;
        r.right = static_cast<float>(halfW);
        r.left = static_cast<float>(halfW - frameWidth * fit / 4);
        r.bottom = static_cast<float>(pipLift - halfH);
        // Builds on r.bottom, which has to be set first.
        r.top = static_cast<float>(r.bottom + frameHeight * fit / 4);
        break;
    }
    }
    return out;
}
