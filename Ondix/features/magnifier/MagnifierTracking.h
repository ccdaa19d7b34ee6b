// The magnifier's arithmetic: which point the 16 ms tracking step follows, where the view goes,
// whether it moves, the full-screen input mapping, and the zoom, lens-size and pointer steps.
// Pure functions of their arguments; OndixMagnifier feeds them its state.
#pragma once

#include <cstdint>

#include "platform/screen/screen.h"

namespace magnifier {

using platform::Point;
using platform::Rect;

// Magnifier types, lens shapes, tracking-mode bits and the sources the step follows.
constexpr int kTypeLens = 0;
constexpr int kTypeFullScreen = 1;
constexpr int kShapeRoundedRectangle = 0;
constexpr int kShapeEllipse = 1;
constexpr int kTrackMouse = 1;
constexpr int kTrackCaret = 2;
constexpr int kTrackFocus = 4;
constexpr int kSourceNone = -1;
constexpr int kSourceMouse = 0;
constexpr int kSourceCaret = 1;
constexpr int kSourceFocus = 2;

// A point that is not there: x = -1.
constexpr Point kNoPoint{-1, 0};
inline bool isSet(Point p) { return p.x != -1 && p.y != -1; }

// The focus point is followed this far below the stored point.
constexpr int kFocusOffsetY = 15;
// Margin inside the previous source rectangle within which an edge-following view stays put.
constexpr int kEdgeMargin = 10;

// Which point this tracking step follows and what that does to the stored points: the pointer when
// it moved since the last step, else the caret, else the focus (15 pixels below it), each only
// when the tracking mode follows it.
struct SourceChoice {
    int source = kSourceNone;
    Point tracked;               // P
    bool clearCaret = false;     // caretPoint := none
    bool clearFocus = false;     // focusPoint := none
    bool takeMouse = false;      // lastMousePoint := the cursor
};
SourceChoice chooseSource(Point cursor, Point lastMouse, Point caret, Point focus, int trackingMode);

struct ViewParams {
    int type = kTypeLens;
    int shape = kShapeRoundedRectangle;
    std::uint32_t lensWidth = 400;
    std::uint32_t lensHeight = 225;
    float zoom = 2.0f;
    float dpiScale = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct ViewGeometry {
    int viewWidth = 0;
    int viewHeight = 0;
    Rect sourceRect;      // lens: the area whose centre places the lens; full screen: the view
    Rect lensSourceRect;  // lens only: the lens's magnification source
};

// The view's size and the new source rectangles that centre the tracked point, kept inside `monitor`.
ViewGeometry computeView(const ViewParams& params, const Rect& monitor, Point tracked);

// Whether the view moves to the new rectangles: always for the focus; for the pointer, and for a
// caret followed in the step before, not when its follow setting is 1 and the point still lies
// more than the edge margin inside the previous source rectangle. `previousSource` is the stored
// sourceRect, `lastSource` the source of the previous step.
bool viewMoves(int source, Point tracked, const Rect& previousSource, int lastSource,
               int pointerFollow, int caretFollow);

// The lens frame's top-left corner: the lens of w x h (plus its ring b) centred on the source.
Point lensFramePosition(const Rect& sourceRect, int lensWidth, int lensHeight, int border);

// The lens transform's diagonal: how many lens pixels show one source pixel.
float lensScaleX(const ViewParams& params);
float lensScaleY(const ViewParams& params);

// Full screen: the input mapping for the cursor on `monitor` with display scales sx, sy.
struct InputTransform {
    Rect source;
    Rect destination;
};
InputTransform computeInputTransform(Point cursor, const Rect& monitor, float scaleX, float scaleY,
                                     float zoom);

// Zoom and lens size steps, with their limits.
constexpr float kMinZoom = 2.0f;
constexpr float kMaxZoom = 20.0f;
constexpr std::uint32_t kMinLensWidth = 400, kMaxLensWidth = 1600;
constexpr std::uint32_t kMinLensHeight = 225, kMaxLensHeight = 900;
float zoomIn(float zoom);
float zoomOut(float zoom);
void growLens(std::uint32_t& width, std::uint32_t& height);
void shrinkLens(std::uint32_t& width, std::uint32_t& height);
float clampZoom(float zoom);
std::uint32_t clampLensWidth(std::int64_t width);
std::uint32_t clampLensHeight(std::int64_t height);

// The pointer option after `current`: lens 0, 1, 2, 0; full screen 0 or 1 to 2, 2 to 0.
int nextPointerOption(int current, int type);

}  // namespace magnifier
