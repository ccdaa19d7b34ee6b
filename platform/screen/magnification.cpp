/*
 * Holds the magnification back end behind one process-wide slot, and supplies the colour and
 * region arithmetic. Matrices are flat arrays indexed row * 5 + column; the identity builder is
 * the base for both matrix tests. Regions are built row by row into bands, with the ellipse
 * treated as a rounded rectangle whose corner radii are half its size.
 */
#include "platform/screen/magnification.h"

#include <algorithm>
#include <cmath>

#include "platform/core/backend.h"
#include "platform/fake/fake_magnification.h"

namespace platform {

namespace {

BackendSlot<Magnification, FakeMagnification>& magnificationSlot() {
    // Allocated once and never deleted, so calls made during static destruction still find the
    // slot.
    static auto* slot = new BackendSlot<Magnification, FakeMagnification>;
    return *slot;
}

bool nearly(float a, float b) { return std::fabs(a - b) < 1e-6f; }

}  // namespace

std::shared_ptr<Magnification> magnification() { return magnificationSlot().get(); }
void setMagnification(std::shared_ptr<Magnification> backend) {
    magnificationSlot().set(std::move(backend));
}

ColourMatrix identityColourMatrix() {
    ColourMatrix m{};
    for (int i = 0; i < 5; ++i) m[i * 5 + i] = 1.0f;
    return m;
}

bool isIdentityColourMatrix(const ColourMatrix& m) {
    const ColourMatrix id = identityColourMatrix();
    // Compares all 25 entries, including the last column, which applyColourMatrix never reads.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (!nearly(m[i], id[i])) return false;
    return true;
}

bool isInversionColourMatrix(const ColourMatrix& m) {
    ColourMatrix inv = identityColourMatrix();
    for (int c = 0; c < 3; ++c) {
        // Diagonal -1 plus offset 1 in the fifth row gives 1 - c: a component of 64 becomes 191.
        inv[c * 5 + c] = -1.0f;
        inv[20 + c] = 1.0f;
    }
    for (std::size_t i = 0; i < m.size(); ++i)
        if (!nearly(m[i], inv[i])) return false;
    return true;
}

void applyColourMatrix(const ColourMatrix& m, std::uint32_t* pixels, std::size_t count,
                       bool hasAlpha) {
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint32_t px = pixels[p];
        const float in[5] = {((px >> 16) & 0xFF) / 255.0f, ((px >> 8) & 0xFF) / 255.0f,
                             (px & 0xFF) / 255.0f, hasAlpha ? ((px >> 24) & 0xFF) / 255.0f : 1.0f,
                             1.0f};
        std::uint32_t out[4];
        for (int j = 0; j < 4; ++j) {
            float v = 0.0f;
            for (int i = 0; i < 5; ++i) v += in[i] * m[i * 5 + j];
            // Clamp before the unsigned cast and the shifts below; a value outside 0..1 would
            // spill into neighbouring channels.
            v = std::min(1.0f, std::max(0.0f, v));
            out[j] = static_cast<std::uint32_t>(std::lround(v * 255.0f));
        }
        // Without alpha the matrix saw an opaque pixel, and the original top byte is put back
        // unchanged.
        const std::uint32_t alpha = hasAlpha ? out[3] : (px >> 24);
        pixels[p] = (alpha << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
    }
}

std::vector<RegionSpan> regionSpans(RegionShape shape, std::int32_t width, std::int32_t height,
                                    std::int32_t cornerWidth, std::int32_t cornerHeight) {
    std::vector<RegionSpan> spans;
    if (width <= 0 || height <= 0) return spans;

    // Horizontal inset of row y (pixel centres at + 0.5) from an ellipse of radii rx, ry whose
    // centre is ry rows below the top or above the bottom edge.
    auto insetFor = [](double rx, double ry, double dy) -> std::int32_t {
        if (rx <= 0 || ry <= 0 || dy <= 0) return 0;
        const double t = std::min(1.0, dy / ry);
        const double half = rx * std::sqrt(1.0 - t * t);  // half-width of the ellipse at that row
        // Counts the pixels whose centres lie left of the ellipse. A 4 x 4 ellipse has dy 1.5 in
        // row 0, half about 1.32, so the inset is ceil(0.18) = 1; row 1 gives 0.
        return static_cast<std::int32_t>(std::ceil(rx - half - 0.5));
    };

    double rx, ry;
    if (shape == RegionShape::Ellipse) {
        rx = width / 2.0;
        ry = height / 2.0;
    } else {
        // Negative corner sizes count as square corners, and radii stop at half the size so
        // opposite corners cannot overlap.
        rx = std::min<double>(std::max(cornerWidth, 0) / 2.0, width / 2.0);
        ry = std::min<double>(std::max(cornerHeight, 0) / 2.0, height / 2.0);
    }

    for (std::int32_t y = 0; y < height; ++y) {
        const double centre = y + 0.5;
        double dy = 0;  // distance of the row above the corner ellipse's centre line, if any
        if (centre < ry) dy = ry - centre;
        else if (centre > height - ry) dy = centre - (height - ry);
        const std::int32_t inset = insetFor(rx, ry, dy);
        const std::int32_t x0 = std::max(0, inset);
        const std::int32_t x1 = std::min(width, width - inset);
        // A row can hold no pixel centre, as at the tips of a tall ellipse 2 pixels wide; it gets
        // no band.
        if (x1 <= x0) continue;
        if (!spans.empty()) {
            RegionSpan& last = spans.back();
            // Extends the band above only if it is adjacent and equally wide: the 4 x 4 ellipse
            // yields bands of 1, 2 and 1 rows.
            if (last.x == x0 && last.width == x1 - x0 && last.y + last.height == y) {
                ++last.height;
                continue;
            }
        }
        spans.push_back({x0, y, x1 - x0, 1});
    }
    return spans;
}

}  // namespace platform
