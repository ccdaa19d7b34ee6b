// The outline shapes of the highlight windows: a circle, a star, a heart, a rounded square or a
// square, stroked (never filled) around the middle of a 240 x 240 picture whose every other pixel is
// fully transparent.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

// The centre of every shape: the middle of the 240 x 240 picture, whatever the window's size.
constexpr int kHighlightCentre = 120;

// Pen width p = min(width + 1, size / 2) and half-extent r = (size - p) / 2 + 1 of a shape of
// nominal `shapeSize` and outline `lineWidth` (integer divisions).
struct HighlightStroke {
    int penWidth = 0;
    int halfExtent = 0;
};
HighlightStroke HighlightStrokeFor(int shapeSize, int lineWidth);

// Shape numbers: 1 star, 2 heart, 3 rounded square, 4 square, anything else a circle.
enum HighlightShapeIndex { kShapeStar = 1, kShapeHeart = 2, kShapeRoundedSquare = 3, kShapeSquare = 4 };

// A picture of `size` holding the outline in `colour` (its alpha included) with anti-aliased
// edges; the heart is stroked with `lineWidth` itself, the other shapes with the pen width p.
// Fully transparent when `colour` is not a valid colour.
wxImage RenderHighlight(const wxColour& colour, int shapeSize, int lineWidth, int shape, const wxSize& size);
