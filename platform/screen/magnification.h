// Screen magnification: a lens that shows part of the screen enlarged inside a ringed frame, and
// full-screen magnification, each with a colour matrix; the pictures never show the magnifier's
// own windows nor the windows on a lens's filter list.
//
// The magnifier's host thread makes every call; the back ends guard themselves all the same, so a
// stray call from another thread is safe. Every call that can fail returns false when it did not
// take effect (an unknown window, a session that is not initialised, a display that is gone).
//
// Coordinates are screen pixels. A lens shows its source rectangle scaled by its transform, drawn
// from the source's top-left corner; full-screen magnification shows the screen from (x, y) scaled
// by the factor on the monitor that holds that point. A frame repaints itself and its lens when
// it is updated (updateFrame), full screen when its transform is set: the caller's 16 ms tracking
// step drives the pictures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/windows.h"

namespace platform {

// A 5 x 5 colour matrix, row by row. A pixel (r, g, b, a) with components in 0..1 becomes the row
// vector (r, g, b, a, 1) times the matrix, each result clamped to 0..1: row 5 holds the offsets.
using ColourMatrix = std::array<float, 25>;

ColourMatrix identityColourMatrix();
bool isIdentityColourMatrix(const ColourMatrix& m);
// True for the matrix that turns each colour component c into 1 - c and keeps alpha.
bool isInversionColourMatrix(const ColourMatrix& m);
// Applies the matrix to pixels 0xAARRGGBB (alpha kept as it is when the pixels carry none).
void applyColourMatrix(const ColourMatrix& m, std::uint32_t* pixels, std::size_t count,
                       bool hasAlpha);

// The outline of a window region: the rectangle (0, 0, width, height), right and bottom edges
// left out as a region does, with rounded corners (corner ellipse cornerWidth x cornerHeight) or
// as the inscribed ellipse.
enum class RegionShape { RoundedRectangle, Ellipse };

struct RegionSpan {  // one band of rows [y, y + height) covering [x, x + width)
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
// The region as bands from top to bottom; rows with the same extent share one band.
std::vector<RegionSpan> regionSpans(RegionShape shape, std::int32_t width, std::int32_t height,
                                    std::int32_t cornerWidth = 0, std::int32_t cornerHeight = 0);

using MagnifierWindow = std::uintptr_t;  // a frame or lens of the back end; 0 is none

class Magnification {
public:
    virtual ~Magnification() = default;

    // Opens and closes a magnification session. Lenses and full screen work only inside one.
    virtual bool initialize() = 0;
    virtual bool uninitialize() = 0;

    // The frame: a hidden, topmost, click-through window that never takes the focus, filled with
    // `rgb` (0xRRGGBB) where its lens does not cover it, so it shows a ring around the lens. It
    // can exist outside a session.
    virtual MagnifierWindow createFrame(std::uint32_t rgb) = 0;
    virtual bool destroyFrame(MagnifierWindow frame) = 0;
    virtual bool setFrameColour(MagnifierWindow frame, std::uint32_t rgb) = 0;
    virtual bool showFrame(MagnifierWindow frame, bool show) = 0;
    // Moves and sizes the frame and puts it on top of every other window.
    virtual bool placeFrame(MagnifierWindow frame, int x, int y, int width, int height) = 0;
    // Repaints the frame and its lens from the current source.
    virtual bool updateFrame(MagnifierWindow frame) = 0;

    // Limits a frame or a lens to a region of its own size (see regionSpans).
    virtual bool setWindowRegion(MagnifierWindow window, RegionShape shape, int width, int height,
                                 int cornerWidth, int cornerHeight) = 0;

    // The lens: a view inside a frame, at (x, y) of the frame. Needs a session.
    virtual MagnifierWindow createLens(MagnifierWindow frame, int x, int y, int width, int height,
                                       bool showCursor) = 0;
    virtual bool destroyLens(MagnifierWindow lens) = 0;
    virtual bool placeLens(MagnifierWindow lens, int x, int y, int width, int height) = 0;
    virtual bool setLensTransform(MagnifierWindow lens, float scaleX, float scaleY) = 0;
    virtual bool setLensSource(MagnifierWindow lens, const Rect& source) = 0;
    virtual bool setLensColourEffect(MagnifierWindow lens, const ColourMatrix& matrix) = 0;
    // Top-level windows the lens leaves out of its picture (besides the magnifier's own).
    virtual bool setLensFilterList(MagnifierWindow lens, const std::vector<WindowHandle>& excluded) = 0;
    // Smoothed (bilinear) rather than blocky scaling. False when the back end cannot smooth.
    virtual bool setLensSmoothing(MagnifierWindow lens, bool smooth) = 0;
    // Whether the lens draws the pointer, magnified, into its picture.
    virtual bool setLensShowsCursor(MagnifierWindow lens, bool show) = 0;

    // Full screen: factor 1 with offsets 0, 0 ends it. Needs a session.
    virtual bool setFullscreenTransform(float factor, int x, int y) = 0;
    virtual bool setFullscreenColourEffect(const ColourMatrix& matrix) = 0;
    virtual bool setFullscreenSmoothing(bool smooth) = 0;
    // Maps pen and touch input on the destination to the source while full screen runs.
    virtual bool setInputTransform(bool enabled, const Rect& source,
                                   const Rect& destination) = 0;

    // Whether the pointer shows. Under full screen a shown pointer is the magnified one.
    virtual bool showSystemCursor(bool show) = 0;

    // The desktop window behind a frame or lens (for filter lists and tests); 0 when unknown.
    virtual WindowHandle nativeWindow(MagnifierWindow window) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Magnification> magnification();
void setMagnification(std::shared_ptr<Magnification> backend);

// The real back end: a software magnifier over the X server (Composite, XRender, XFixes, Shape).
std::shared_ptr<Magnification> makeX11Magnification();

}  // namespace platform
