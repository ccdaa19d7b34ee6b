// How the camera view answers a hand gesture: an open hand zooms out to the whole frame, a pointing
// hand zooms back in and moves the view to where the hand points.
//
// The reactions work on the renderer's view through GestureView, which the renderer implements;
// they run on the gesture timer's thread.
#pragma once

#include <optional>

#include <wx/string.h>

#include "camera/gestures/GestureResult.h"

// Reading state in which gestures are ignored (a recognised text is being read aloud).
constexpr int kReadingPlaying = 3;

// Icons drawn in the picture-in-picture view.
enum GestureIcon { GESTURE_ICON_POINTER = 0, GESTURE_ICON_PAPER = 1, GESTURE_ICON_ROCK = 2, GESTURE_ICON_POINT = 3 };

// The view values the reactions read, taken together.
struct GestureViewState {
    int readingState = 0;
    bool gesturesIgnored = false;
    float zoom = 1.0f;
    bool mirrored = false;
    int frameWidth = 0;   // displayed frame size (after rotation)
    int frameHeight = 0;
    float rotation = 0.0f;  // 0, -pi/2, pi or pi/2
    float panX = 0.0f;
    float panY = 0.0f;
    int restoreZoomLevel = 5;
    int motionAnnounced = 0;
};

class GestureView {
public:
    virtual ~GestureView() = default;
    virtual GestureViewState ViewState() = 0;
    virtual void SetZoom(float zoom) = 0;
    // Animates the pan towards a target over `passes` render passes; an axis without a target
    // stays where it is.
    virtual void AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) = 0;
    virtual void SetGestureIcon(int icon) = 0;
    virtual void SetMotionAnnounced(int value) = 0;
    // Shows and speaks a status text (already translated and filled in).
    virtual void Announce(const wxString& text, bool force) = 0;
};

// Zoom levels: level = the nearest integer to ln(zoom) / ln(20) x 20, zoom = 20^(level / 20),
// levels clamped to 0-20 before use.
int ZoomLevel(float zoom);
float ZoomForLevel(int level);

// Reacts to one analysed frame's verdict; null or class 0 does nothing.
void ReactToGesture(GestureView& view, const GestureResult* result);
