// The geometry of the camera picture: how the frame is fitted into the view, how far it may be
// panned at a zoom so that it covers the view, the picture-in-picture overview (PIP) and the part
// of it the main view shows, the reading column band, and the quad each pass draws with its
// mirror and quarter turn.
//
// Coordinates are pixels of the centred view: x to the right, y upward, the view spanning -W/2 to
// W/2 and -H/2 to H/2. Pans are fractions of the zoomed picture: a horizontal pan of 0.5 is the
// picture's left edge and -0.5 its right edge; a vertical pan of -0.5 is its top, 0.5 its bottom.
// Pure values and functions: the renderer keeps one FrameQuad inside its view state.
#pragma once

#include <cstdint>

// A rectangle of the centred view (top > bottom).
struct ViewRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// Which corner of the texture each corner of a drawn rectangle shows: a quarter turn count 0-3
// and a left-right mirror (eight maps in all).
struct TextureMap {
    int quarterTurns = 0;
    bool mirrored = false;
};

// What one draw of the picture needs: the rectangle and its texture map.
struct QuadPlacement {
    ViewRect rect;
    TextureMap map;
};

// Quarter turns of a rotation given in radians, by exact comparison: pi/2 is 1, pi is 2, -pi/2 is
// 3, anything else 0.
int QuarterTurnsOf(float rotation);

struct FrameQuad {
    enum Mode { kCapture = 0, kMainView = 1, kPip = 2 };

    bool mirrored = false;
    float zoom = 1.0f;
    std::int32_t viewWidth = 0;
    std::int32_t viewHeight = 0;
    std::int32_t frameWidth = 0;   // as displayed: after a quarter turn, width and height swap
    std::int32_t frameHeight = 0;
    float columnLeft = 0.5f;
    float columnRight = -0.5f;
    float pipLift = 0;             // height of the window's panel below the view, 0 when hidden

    // Sizes known and above 0: only then is the picture placed and drawn. With a size of 0 (no
    // frame yet, a minimised window) every operation below leaves its pan unchanged.
    bool HasGeometry() const;
    // min(W / fw, H / fh).
    double Fit() const;

    // Placement of the zoomed picture for a pan (left/right, top/bottom).
    void PlaceHorizontally(float p, double& left, double& right) const;
    void PlaceVertically(float q, double& top, double& bottom) const;

    // The view's left and right edges in horizontal pan units for pan p.
    void GetVisibleRangeX(float p, float& viewLeftEdge, float& viewRightEdge) const;
    // Bring a pan into its allowed range (ClampPanX also keeps the view within the column band).
    void ClampPanX(float& p) const;
    void ClampPanY(float& q) const;
    // The rectangle inside the PIP that corresponds to the main view.
    ViewRect GetPipViewRect(float p, float q) const;
    // The quad of a draw: mode kCapture (the whole frame in a target of its own size), kMainView
    // (placed for the pan) or kPip (a quarter of the fitted size in the lower right corner).
    QuadPlacement Prepare(float p, float q, float rotation, Mode mode) const;
};
