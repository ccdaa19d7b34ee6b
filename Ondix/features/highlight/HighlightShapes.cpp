#include "features/highlight/HighlightShapes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/graphics.h>
#include <wx/pen.h>

namespace {

// The star's outline, as fractions of r from the centre; the last point returns to the first.
constexpr float kStar[][2] = {
    {-1.0f, -0.25f}, {-0.25f, -0.35f}, {0.0f, -1.0f}, {0.25f, -0.35f}, {1.0f, -0.25f},  {0.5f, 0.15f},
    {0.6f, 0.8f},    {0.0f, 0.4f},     {-0.6f, 0.8f}, {-0.5f, 0.15f},  {-1.0f, -0.25f},
};

// The heart: its start and six cubic segments (control 1, control 2, end), as fractions of r.
constexpr float kHeartStart[2] = {0.0f, -0.6f};
constexpr float kHeart[][6] = {
    {0.0f, -0.67f, -0.18f, -0.89f, -0.44f, -0.89f},  {-1.0f, -0.89f, -1.0f, -0.22f, -0.98f, -0.22f},
    {-0.98f, 0.09f, -0.6f, 0.67f, 0.0f, 0.8f},        {0.6f, 0.67f, 0.98f, 0.09f, 0.98f, -0.22f},
    {1.0f, -0.22f, 1.0f, -0.89f, 0.44f, -0.89f},      {0.18f, -0.89f, 0.0f, -0.67f, 0.0f, -0.6f},
};

constexpr double kCornerRadius = 7.0;

// A coordinate of a path shape: computed in single precision, as the shapes were designed.
double At(float fraction, float r) { return static_cast<double>(static_cast<float>(kHighlightCentre) + fraction * r); }

void DrawStar(wxGraphicsContext& gc, float r) {
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(At(kStar[0][0], r), At(kStar[0][1], r));
    for (std::size_t i = 1; i < std::size(kStar); ++i) path.AddLineToPoint(At(kStar[i][0], r), At(kStar[i][1], r));
    gc.DrawPath(path, wxODDEVEN_RULE);
}

void DrawHeart(wxGraphicsContext& gc, float r) {
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(At(kHeartStart[0], r), At(kHeartStart[1], r));
    for (const auto& s : kHeart)
        path.AddCurveToPoint(At(s[0], r), At(s[1], r), At(s[2], r), At(s[3], r), At(s[4], r), At(s[5], r));
    gc.DrawPath(path, wxODDEVEN_RULE);
}

}  // namespace

HighlightStroke HighlightStrokeFor(int shapeSize, int lineWidth) {
    HighlightStroke stroke;
    stroke.penWidth = std::min(lineWidth + 1, shapeSize / 2);
    stroke.halfExtent = (shapeSize - stroke.penWidth) / 2 + 1;
    return stroke;
}

wxImage RenderHighlight(const wxColour& colour, int shapeSize, int lineWidth, int shape, const wxSize& size) {
    wxImage picture(size.GetWidth(), size.GetHeight(), true);
    picture.InitAlpha();
    std::memset(picture.GetAlpha(), 0, static_cast<std::size_t>(size.GetWidth()) * size.GetHeight());
    if (!colour.IsOk()) return picture;

    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(picture));
    if (!gc) return picture;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);

    const HighlightStroke stroke = HighlightStrokeFor(shapeSize, lineWidth);
    const int r = stroke.halfExtent;
    gc->SetPen(wxPen(colour, stroke.penWidth, wxPENSTYLE_SOLID));
    gc->SetBrush(*wxTRANSPARENT_BRUSH);  // outlines only

    const double left = kHighlightCentre - r, top = kHighlightCentre - r, side = 2.0 * r;
    switch (shape) {
    case kShapeStar:
        DrawStar(*gc, static_cast<float>(r));
        break;
    case kShapeHeart:
        gc->SetPen(wxPen(colour, lineWidth, wxPENSTYLE_SOLID));  // the heart takes the full width
        DrawHeart(*gc, static_cast<float>(r));
        break;
    case kShapeRoundedSquare:
        gc->DrawRoundedRectangle(left, top, side, side, kCornerRadius);
        break;
    case kShapeSquare:
        gc->DrawRectangle(left, top, side, side);
        break;
    default:
        gc->DrawEllipse(left, top, side, side);
        break;
    }
    gc.reset();  // the picture receives the drawing when the context goes
    return picture;
}
