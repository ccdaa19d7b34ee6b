// The view state of the camera renderer and the view operations as pure functions over it: zoom
// levels, zoom at the pointer, panning by drag, by step (with the reading-column wrap) and by
// animation, the picture-in-picture (PIP) geometry. The renderer applies them under its view lock
// and announces their results; nothing here draws, locks or speaks.
#pragma once

#include <optional>

#include "camera/renderer/FrameQuad.h"

// The icon drawn in the PIP.
enum PipIcon { GESTURE_POINTER = 0, GESTURE_PAPER = 1, GESTURE_ROCK = 2, GESTURE_POINT = 3 };

struct CameraView {
    FrameQuad quad;           // zoom, mirror, view and frame size, column band, panel lift
    float panX = 0, panY = 0; // the frame point at the view centre: x = (0.5 - panX) * fw from the
                              // left, y = (0.5 + panY) * fh from the top of the displayed frame
    float panTargetX = 0, panTargetY = 0;
    float panStepX = 0, panStepY = 0;
    bool panAnimating = false;
    float rotation = 0;       // radians: 0, -pi/2 (shown as 90 degrees), pi (180), pi/2 (270)
    int restoreZoomLevel = 5;
    int gestureIcon = GESTURE_POINTER;
    int motionAnnounced = 0;  // 3 once a move has been announced
    bool pipVisible = false;
    int pipFadePercent = 0;   // PIP opacity in hundredths, so that a fade takes exactly 100 steps
    // Colour filter of the main view: mode 0 brightness and contrast only, 1-10 two-colour modes.
    int colourMode = 0;
    float brightness = 0;
    float contrast = 1.0f;
    // Size of the camera frames as the capture reports it (0 until it knows).
    int textureWidth = 0;
    int textureHeight = 0;

    float PipOpacity() const { return pipFadePercent / 100.0f; }
};

// Rotations by exact value.
constexpr float kRotation90 = -1.5707964f;   // shown as 90 degrees
constexpr float kRotation180 = 3.1415927f;
constexpr float kRotation270 = 1.5707964f;

// Zoom levels 0-20: level = the nearest integer to ln(zoom) / ln(20) * 20 (halves away from zero);
// zoom = 20^(level / 20) with the level first clamped to 0-20.
int ZoomLevelOf(float zoom);
float ZoomOfLevel(int level);

// The step operations. Each returns the level to announce and leaves gestureIcon at POINTER.
int ApplyZoomIn(CameraView& v);
int ApplyZoomOut(CameraView& v);
int ApplyRestoreZoom(CameraView& v);
int ApplyResetZoom(CameraView& v);

// Zoom at the pointer (client pixels from the top left) to a new level; which level depends on
// the operation: ZoomInAt one up (and remembers it as ZoomIn does), ZoomOutAt one down,
// RestoreZoomAt the remembered level.
enum class ZoomAtKind { In, Out, Restore };
int ApplyZoomAt(CameraView& v, float mx, float my, ZoomAtKind kind);

// A drag by (previous pointer - current pointer) pixels.
void ApplyPanBy(CameraView& v, float dx, float dy);

// A step: 0 up, 1 down, 2 left, 3 right, 4 centre; starts a 10-pass animation. True when the
// move is to be announced (the first move of the renderer's life).
bool ApplyPanStep(CameraView& v, int direction);

// The "animate to" step: an axis that is given gets the target and a step of the distance divided
// by `passes`; an axis that is not given stays where it is (or keeps a running animation's
// target). Starts the animation.
void AnimatePanTo(CameraView& v, std::optional<float> targetX, std::optional<float> targetY, int passes);

// One pass of the pan animation (moves each axis one step towards its target; when both are
// within a step they land on their targets and the animation ends).
void AdvancePanAnimation(CameraView& v);

// The next quarter turn: 0 -> 90 -> 180 -> 270 -> 0 degrees; the degrees of the new rotation.
float NextRotation(float rotation);
int RotationDegrees(float rotation);
// The rotation stored under a per-camera orientation value (0-3; anything else 0).
float RotationOfOrientation(long orientation);

// Where the PIP parts are drawn in one pass.
struct PipGeometry {
    ViewRect pip;      // the PIP itself
    ViewRect band;     // the reading column band over the PIP's full height
    ViewRect visible;  // the part the main view shows
    ViewRect icon;     // the gesture icon, centred on the PIP point of the view centre
    float displayWidth = 0, displayHeight = 0;  // fitted frame size (for the colour filters)
};
PipGeometry ComputePipGeometry(const CameraView& v);
