/*
 * Turns zoom and pan commands into changes of a CameraView owned by the caller, and derives the
 * PIP rectangles from the same state. Zoom passes through an integer level and back, so a step
 * starts from the level nearest to the current zoom. Drags and pointer zooms stop a running
 * animation and write the pan directly, while pan steps set a target through AnimatePanTo that
 * repeated AdvancePanAnimation calls then reach. The pan limits come from FrameQuad and depend on
 * the zoom stored at that moment.
 */
#include "camera/renderer/CameraView.h"

#include <algorithm>
#include <cmath>

int ZoomLevelOf(float zoom) {
    // The negated test also catches NaN. The result below is not clamped: a zoom of 2 gives 4.63
    // and so level 5, but 0.5 gives -5, which is why the zoom steps clamp it.
    if (!(zoom > 0) || !std::isfinite(zoom)) return 0;
    return static_cast<int>(std::lround(std::log(static_cast<double>(zoom)) / std::log(20.0) * 20.0));
}

float ZoomOfLevel(int level) {
    level = std::clamp(level, 0, 20);
    return static_cast<float>(std::pow(20.0, level / 20.0));
}

namespace {

// A level of 0 is remembered as 5, so a later restore still magnifies, to 20^(5/20) or about 2.11.
int RememberAtLeastFive(int level) { return level > 5 ? level : 5; }

double FitOf(const CameraView& v) { return v.quad.Fit(); }

}  // namespace

int ApplyZoomIn(CameraView& v) {
    const int level = std::clamp(ZoomLevelOf(v.quad.zoom) + 1, 0, 20);
    v.quad.zoom = ZoomOfLevel(level);
    v.restoreZoomLevel = RememberAtLeastFive(level);
    v.gestureIcon = GESTURE_POINTER;
    return level;
}

// Leaves restoreZoomLevel alone, so a restore after zooming out returns to the level remembered
// earlier.
int ApplyZoomOut(CameraView& v) {
    const int level = std::clamp(ZoomLevelOf(v.quad.zoom) - 1, 0, 20);
    v.quad.zoom = ZoomOfLevel(level);
    v.gestureIcon = GESTURE_POINTER;
    return level;
}

int ApplyRestoreZoom(CameraView& v) {
    const int level = std::clamp(v.restoreZoomLevel, 0, 20);
    v.quad.zoom = ZoomOfLevel(level);
    v.gestureIcon = GESTURE_POINTER;
    return level;
}

int ApplyResetZoom(CameraView& v) {
    // Must come before the zoom is overwritten; afterwards the level would read 0 and the
    // remembered one would be 5.
    v.restoreZoomLevel = RememberAtLeastFive(ZoomLevelOf(v.quad.zoom));
    v.quad.zoom = 1.0f;
    v.gestureIcon = GESTURE_POINTER;
    return 0;
}

int ApplyZoomAt(CameraView& v, float mx, float my, ZoomAtKind kind) {
    // Otherwise the next animation pass would pull the pan away from the point computed here.
    v.panAnimating = false;
    const int oldLevel = ZoomLevelOf(v.quad.zoom);
    int level = 0;
    switch (kind) {
    case ZoomAtKind::In: level = std::clamp(oldLevel + 1, 0, 20); break;
    case ZoomAtKind::Out: level = std::clamp(oldLevel - 1, 0, 20); break;
    case ZoomAtKind::Restore: level = std::clamp(v.restoreZoomLevel, 0, 20); break;
    }
    if (kind == ZoomAtKind::In) v.restoreZoomLevel = RememberAtLeastFive(level);
    v.gestureIcon = GESTURE_POINTER;
    // Without sizes the pan arithmetic would divide by zero, so just the zoom changes.
    if (!v.quad.HasGeometry()) {
        v.quad.zoom = ZoomOfLevel(level);
        return level;
    }
    const double fit = FitOf(v);
    const double fw = v.quad.frameWidth, fh = v.quad.frameHeight;
    const double vw = v.quad.viewWidth, vh = v.quad.viewHeight;
    const double halfW = v.quad.viewWidth / 2, halfH = v.quad.viewHeight / 2;
    const double z = v.quad.zoom;
    const double sw = fw * fit * z, sh = fh * fit * z;

    // The image's left and top edges relative to the view centre at the old zoom.
    const double lMin = vw > sw ? -sw / 2 : halfW - sw;
    const double lMax = vw > sw ? -sw / 2 : -halfW;
    const double l = std::max(lMin, std::min(lMax, sw * v.panX - sw / 2));
    const double tMin = vh > sh ? sh / 2 : halfH;
    const double tMax = vh > sh ? sh / 2 : sh - vh * 0.5;
    const double t = std::max(tMin, std::min(tMax, sh * v.panY + sh / 2));
    // The image's span on the window.
    const double e = vw <= sw ? 0 : (vw - sw) / 2, f = vw - e;
    const double g = vh <= sh ? 0 : (vh - sh) / 2, h = vh - g;
    // The frame point under the pointer becomes the centre.
    const double hiddenX = vw * 0.5 >= std::fabs(l) ? 0 : std::fabs(l) - vw * 0.5;
    const double hiddenY = vh * 0.5 >= std::fabs(t) ? 0 : std::fabs(t) - vh * 0.5;
    double panX = 0.5 - (hiddenX + std::min(f, std::max<double>(mx, e)) - e) / z / fit / fw;
    double panY = (hiddenY + std::min(h, std::max<double>(my, g)) - g) / z / fit / fh - 0.5;
    // Then it is moved back under the pointer at the new zoom.
    v.quad.zoom = ZoomOfLevel(level);
    // The new zoom has to be stored by now because the clamps below read it. Example without
    // margins: an 800-pixel view and fitted frame, pointer at 200, level 0 to 1. panX is 0.5 -
    // 200/800 = 0.25, the new width is 929.3, and x = 0.25 - 200/929.3 = 0.035, which keeps that
    // point at pixel 200.
    const double z2 = v.quad.zoom;
    float x = static_cast<float>(panX - (vw * 0.5 - mx - e) / (fw * fit * z2));
    float y = static_cast<float>((vh * 0.5 - my - g) / (fh * fit * z2) + panY);
    v.quad.ClampPanX(x);
    v.quad.ClampPanY(y);
    // The clamps pass a non-finite value through, so this test is what keeps the old pan for such
    // a pointer position.
    if (std::isfinite(x)) v.panX = x;
    if (std::isfinite(y)) v.panY = y;
    return level;
}

void ApplyPanBy(CameraView& v, float dx, float dy) {
    v.panAnimating = false;
    v.gestureIcon = GESTURE_POINTER;
    // A drag counts as the first move, so a later ApplyPanStep returns false.
    v.motionAnnounced = 3;
    if (!v.quad.HasGeometry()) return;
    const double fit = FitOf(v), z = v.quad.zoom;
    // Dividing by the zoomed size makes the picture follow the pointer: dragging 80 pixels right
    // gives dx = -80, and at a width of 800 the pan grows by 0.1. The vertical sign is opposite
    // because a larger vertical pan moves the picture up the other way, towards its bottom.
    float x = static_cast<float>(v.panX - dx / (v.quad.frameWidth * fit * z));
    float y = static_cast<float>(dy / (v.quad.frameHeight * fit * z) + v.panY);
    v.quad.ClampPanX(x);
    v.quad.ClampPanY(y);
    if (std::isfinite(x)) v.panX = x;
    if (std::isfinite(y)) v.panY = y;
}

bool ApplyPanStep(CameraView& v, int direction) {
    v.panAnimating = false;
    v.gestureIcon = GESTURE_POINTER;
    // Read before the flag is set on the next line, or no step would be announced.
    const bool announce = v.motionAnnounced != 3;
    v.motionAnnounced = 3;
    if (!v.quad.HasGeometry()) return announce;
    const FrameQuad& q = v.quad;
    const double fit = FitOf(v), z = q.zoom;
    // Half a view height in pan units.
    const double denominator = (q.frameHeight * fit - 1) * z;
    // A fitted height of one pixel or less gives 0, so a wrap then changes no line. With 600
    // fitted rows, a 600-pixel view and zoom 2, this is 600 / 1198 * 0.5, about 0.25.
    const double half = denominator > 0 ? q.viewHeight / denominator * 0.5 : 0;
    float x = v.panX, y = v.panY;
    // Dividing by the zoom keeps the on-screen distance constant: a fifth of the fitted picture,
    // whatever the zoom.
    const float step = static_cast<float>(0.2 / z);
    switch (direction) {
    case 0:
        y = std::max(-0.5f, y - step);
        q.ClampPanY(y);
        break;
    case 1:
        y = std::min(0.5f, y + step);
        q.ClampPanY(y);
        break;
    case 2: {
        float leftEdge = 0, rightEdge = 0;
        q.GetVisibleRangeX(x, leftEdge, rightEdge);
        if (leftEdge >= q.columnLeft) {  // at the band's left edge: end of the previous line
            float up = static_cast<float>(y - half);
            q.ClampPanY(up);
            // If the clamp returned y unchanged, the view is already at the top and stays at the
            // line's start. The band edge assigned here is no final pan; ClampPanX turns it into
            // one that keeps the view inside the band.
            x = up != y ? q.columnRight : q.columnLeft;
            y = up;
        } else {
            x = std::min(0.5f, x + step);
        }
        q.ClampPanX(x);
        break;
    }
    case 3: {
        float leftEdge = 0, rightEdge = 0;
        q.GetVisibleRangeX(x, leftEdge, rightEdge);
        if (rightEdge <= q.columnRight) {  // at the band's right edge: start of the next line
            float down = static_cast<float>(y + half);
            q.ClampPanY(down);
            // Mirror of the left step: at the bottom nothing is left to wrap to, so the view stays
            // at the line's end.
            x = down != y ? q.columnLeft : q.columnRight;
            y = down;
            q.ClampPanX(x);
        } else {
            x = std::max(-0.5f, x - step);
            q.ClampPanX(x);
        }
        break;
    }
    case 4:
        x = 0;
        y = 0;
        // A band that lies off centre moves this target away from 0.
        q.ClampPanX(x);
        q.ClampPanY(y);
        break;
    default:
        return false;
    }
    AnimatePanTo(v, x, y, 10);
    return announce;
}

void AnimatePanTo(CameraView& v, std::optional<float> targetX, std::optional<float> targetY, int passes) {
    // Keeps the division below from dividing by zero; the animation then takes a single step.
    if (passes <= 0) passes = 1;
    auto axis = [&](std::optional<float> target, float pan, float& panTarget, float& panStep) {
        if (target && std::isfinite(*target)) {
            panTarget = *target;
            panStep = std::fabs(*target - pan) / passes;
        } else if (!v.panAnimating) {
            panTarget = pan;  // not moving: stays where it is, whatever an old animation left
            panStep = 0;
        }
    };
    axis(targetX, v.panX, v.panTargetX, v.panStepX);
    axis(targetY, v.panY, v.panTargetY, v.panStepY);
    // Set last, because the axis code reads the old value to tell whether an axis without a target
    // is still moving.
    v.panAnimating = true;
}

void AdvancePanAnimation(CameraView& v) {
    if (!v.panAnimating) return;
    auto towards = [](float& pan, float target, float step) {
        if (std::fabs(pan - target) > step) pan += pan < target ? step : -step;
    };
    towards(v.panX, v.panTargetX, v.panStepX);
    towards(v.panY, v.panTargetY, v.panStepY);
    // Landing on the exact targets removes rounding residue. From 0 to 1 in steps of 0.25 the pan
    // goes to 0.25, then 0.5, then 0.75, which is within a step and becomes 1 in that same pass.
    if (std::fabs(v.panX - v.panTargetX) <= v.panStepX && std::fabs(v.panY - v.panTargetY) <= v.panStepY) {
        v.panX = v.panTargetX;
        v.panY = v.panTargetY;
        v.panAnimating = false;
    }
}

// Relies on the rotation holding one of the constants bit for bit; 270 degrees and any other value
// go to 0.
float NextRotation(float rotation) {
    if (rotation == 0.0f) return kRotation90;
    if (rotation == kRotation90) return kRotation180;
    if (rotation == kRotation180) return kRotation270;
    return 0.0f;
}

int RotationDegrees(float rotation) {
    if (rotation == kRotation90) return 90;
    if (rotation == kRotation180) return 180;
    if (rotation == kRotation270) return 270;
    return 0;
}

float RotationOfOrientation(long orientation) {
    switch (orientation) {
    case 1: return kRotation90;
    case 2: return kRotation180;
    case 3: return kRotation270;
    default: return 0.0f;
    }
}

PipGeometry ComputePipGeometry(const CameraView& v) {
    PipGeometry g;
    const FrameQuad& q = v.quad;
    // The returned rectangles are all zero in this case.
    if (!q.HasGeometry()) return g;
    const double fit = q.Fit();
    const double pipW = q.frameWidth * fit / 4, pipH = q.frameHeight * fit / 4;
    const double halfW = q.viewWidth / 2, halfH = q.viewHeight / 2;
    const double pipBottom = q.pipLift - halfH, pipTop = pipBottom + pipH;
    g.pip = {static_cast<float>(halfW - pipW), static_cast<float>(pipTop), static_cast<float>(halfW),
             static_cast<float>(pipBottom)};
    // Column edges are pan units with 0.5 at the left, so with a PIP 200 wide a columnLeft of 0.25
    // starts the band 50 pixels in.
    g.band = {static_cast<float>((0.5 - q.columnLeft) * pipW + halfW - pipW), static_cast<float>(pipTop),
              static_cast<float>((0.5 - q.columnRight) * pipW + halfW - pipW), static_cast<float>(pipBottom)};
    g.visible = q.GetPipViewRect(v.panX, v.panY);
    // Since pipW / frameWidth is fit / 4, the side equals 50 * fit / zoom: 25 pixels at fit 1 and
    // zoom 2. It shrinks with the zoom as the visible region does.
    const double side = 400.0 * pipW / q.frameWidth / (2.0 * q.zoom);
    const double cx = halfW - pipW / 2 - v.panX * pipW;
    const double cy = q.pipLift - halfH + pipH / 2 - v.panY * pipH;
    g.icon = {static_cast<float>(cx - side / 2), static_cast<float>(cy + side / 2), static_cast<float>(cx + side / 2),
              static_cast<float>(cy - side / 2)};
    g.displayWidth = static_cast<float>(q.frameWidth * fit);
    g.displayHeight = static_cast<float>(q.frameHeight * fit);
    return g;
}
