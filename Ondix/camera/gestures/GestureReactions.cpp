/*
 * Turns one verdict of the gesture library into calls on the view. ReactToGesture copies the
 * view's state once, so that its decisions rest on values of one moment, and then zooms, pans and
 * announces through GestureView. Orient first brings both boxes into displayed coordinates, and
 * the zoom functions convert between the view's factor and the announced level.
 */
#include "camera/gestures/GestureReactions.h"

#include <algorithm>
#include <cmath>

#include <wx/translation.h>

namespace {

constexpr float kPi = static_cast<float>(M_PI);
constexpr float kPanThreshold = 0.02f;
constexpr int kGesturePanPasses = 20;

// A box in the displayed frame's coordinates (the library sees the picture mirrored).
struct Edges {
    float left, top, right, bottom, width, height;
};

// An unmirrored view needs the box turned round: in a frame 1280 wide, x 100 with width 200 gives
// left 980 and right 1180.
Edges Orient(const GestureBox& box, const GestureViewState& view) {
    Edges e;
    e.width = static_cast<float>(box.width);
    e.height = static_cast<float>(box.height);
    e.left = view.mirrored ? static_cast<float>(box.x) : static_cast<float>(view.frameWidth - box.x - box.width);
    e.right = e.left + e.width;
    e.top = static_cast<float>(box.y);
    e.bottom = e.top + e.height;
    return e;
}

wxString Filled(const char* id, int value) {
    return wxString::Format(wxGetTranslation(wxString::FromUTF8(id)), value);
}

}  // namespace

// Zoom 1 gives level 0; zoom 2 gives 0.231 x 20 = 4.63, so level 5. The logarithm needs a zoom
// above 0.
int ZoomLevel(float zoom) {
    return static_cast<int>(std::lround(std::log(static_cast<double>(zoom)) / std::log(20.0) * 20.0));
}

float ZoomForLevel(int level) {
    return static_cast<float>(std::pow(20.0, std::clamp(level, 0, 20) / 20.0));
}

void ReactToGesture(GestureView& view, const GestureResult* result) {
    if (!result || result->gestureClass == 0) return;
    GestureViewState state = view.ViewState();
    if (state.readingState == kReadingPlaying || state.gesturesIgnored) return;

    if (result->gestureClass == 1) {
        if (state.zoom > 1.0f) {
            view.SetZoom(1.0f);
            view.SetGestureIcon(GESTURE_ICON_PAPER);
            view.Announce(Filled(wxTRANSLATE("축소n"), 0), false);
        }
        return;
    }
    if (result->gestureClass != 3) return;

    if (state.zoom == 1.0f) {
        const float zoom = ZoomForLevel(state.restoreZoomLevel);
        view.SetZoom(zoom);
        // The copy must follow the view, or the announcement at the end would name level 0.
        state.zoom = zoom;
        view.Announce(Filled(wxTRANSLATE("확대n"), ZoomLevel(zoom)), false);
    }
    if (state.frameWidth <= 0 || state.frameHeight <= 0) return;  // no frame size: nowhere to move

    const Edges b1 = Orient(result->first, state);
    const Edges b2 = Orient(result->second, state);
    float x, y;
    // The point lies on the second box's edges, on each axis the one nearer to the first box's
    // matching edge. Across the first box's longer side the middle can replace the edge: widths
    // 700 and 60 with a second height of 100 give 6.4, above 6, so y is the middle.
    if (b1.width > b1.height) {
        if ((b1.width - b2.width) / b2.height > 6.0f)
            y = b2.top + b2.height * 0.5f;
        else
            y = std::fabs(b1.top - b2.top) > std::fabs(b1.bottom - b2.bottom) ? b2.bottom : b2.top;
        x = std::fabs(b1.left - b2.left) > std::fabs(b1.right - b2.right) ? b2.right : b2.left;
    } else {
        if ((b1.height - b2.height) / b2.width > 6.0f)
            x = b2.left + b2.width * 0.5f;
        else
            x = std::fabs(b1.left - b2.left) > std::fabs(b1.right - b2.right) ? b2.right : b2.left;
        y = std::fabs(b1.top - b2.top) > std::fabs(b1.bottom - b2.bottom) ? b2.bottom : b2.top;
    }

    // The axes have opposite signs: x 320 of 1280 gives 0.25, y 180 of 720 gives -0.25.
    float tx = -(x / static_cast<float>(state.frameWidth) - 0.5f);
    float ty = y / static_cast<float>(state.frameHeight) - 0.5f;
    if (state.rotation == kPi) {
        tx = -tx;
        ty = -ty;
    }
    std::optional<float> targetX, targetY;
    if (std::fabs(tx - state.panX) > kPanThreshold) targetX = tx;
    if (std::fabs(ty - state.panY) > kPanThreshold) targetY = ty;
    if (targetX || targetY) view.AnimatePanTo(targetX, targetY, kGesturePanPasses);

    view.SetGestureIcon(GESTURE_ICON_POINT);
    // The stored 3 keeps further pointing frames from repeating the announcement.
    if (state.motionAnnounced != 3) {
        view.SetMotionAnnounced(3);
        view.Announce(Filled(wxTRANSLATE("이동n"), ZoomLevel(state.zoom)), false);
    }
}
