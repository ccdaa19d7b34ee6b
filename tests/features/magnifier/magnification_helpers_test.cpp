// Window regions of the lens and its ring, and the colour matrices the views apply.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/screen/magnification.h"

using namespace platform;

namespace {

// Each row's covered extent, -1 / -1 for a row the region leaves out.
std::vector<std::pair<int, int>> rows(const std::vector<RegionSpan>& spans, int height) {
    std::vector<std::pair<int, int>> out(std::size_t(height), {-1, -1});
    for (const RegionSpan& s : spans)
        for (int y = s.y; y < s.y + s.height; ++y) out[std::size_t(y)] = {s.x, s.x + s.width};
    return out;
}

void expectWellFormed(const std::vector<RegionSpan>& spans, int width, int height) {
    int lastBottom = 0;
    for (const RegionSpan& s : spans) {
        EXPECT_GE(s.y, lastBottom) << "bands overlap or are out of order";
        EXPECT_GT(s.height, 0);
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x + s.width, width);
        lastBottom = s.y + s.height;
    }
    EXPECT_LE(lastBottom, height);
}

TEST(MagnifierRegion, RoundedRectangleHasRoundCornersAndFullMiddle) {
    const int w = 405, h = 230;
    const auto spans = regionSpans(RegionShape::RoundedRectangle, w, h, 30, 30);
    expectWellFormed(spans, w, h);
    const auto r = rows(spans, h);
    EXPECT_GT(r[0].first, 5);           // the top row starts well inside the corner
    EXPECT_EQ(r[15], (std::pair<int, int>{0, w}));  // below the corner: full width
    EXPECT_EQ(r[h / 2], (std::pair<int, int>{0, w}));
    for (int y = 0; y < h; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(r[y].first, w - r[y].second);           // left and right mirror
        EXPECT_EQ(r[y], r[h - 1 - y]);                    // top and bottom mirror
        if (y > 0 && y < 15) {
            EXPECT_LE(r[y].first, r[y - 1].first);  // widens downwards
        }
    }
    // The middle rows merge into one band: far fewer bands than rows.
    EXPECT_LT(spans.size(), 40u);
}

TEST(MagnifierRegion, EllipseFillsItsBox) {
    const int w = 224, h = 224;
    const auto spans = regionSpans(RegionShape::Ellipse, w, h);
    expectWellFormed(spans, w, h);
    const auto r = rows(spans, h);
    long area = 0;
    for (int y = 0; y < h; ++y) {
        ASSERT_GE(r[y].first, 0) << "row " << y << " left out";
        EXPECT_EQ(r[y], r[h - 1 - y]);
        EXPECT_EQ(r[y].first, w - r[y].second);
        area += r[y].second - r[y].first;
    }
    EXPECT_EQ(r[h / 2], (std::pair<int, int>{0, w}));
    EXPECT_GT(r[0].first, 80);  // the top row is a short chord
    const double ideal = M_PI * (w / 2.0) * (h / 2.0);
    EXPECT_NEAR(double(area), ideal, ideal * 0.01);
}

TEST(MagnifierRegion, DegenerateSizes) {
    EXPECT_TRUE(regionSpans(RegionShape::Ellipse, 0, 10).empty());
    EXPECT_TRUE(regionSpans(RegionShape::RoundedRectangle, 10, -1, 30, 30).empty());
    const auto plain = regionSpans(RegionShape::RoundedRectangle, 50, 20, 0, 0);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].width, 50);
    EXPECT_EQ(plain[0].height, 20);
    // Corners larger than the window are held to half its size: still symmetric, never empty.
    const auto tiny = regionSpans(RegionShape::RoundedRectangle, 20, 10, 30, 30);
    expectWellFormed(tiny, 20, 10);
    EXPECT_FALSE(tiny.empty());
}

TEST(MagnifierColourMatrix, RecognisesIdentityAndInversion) {
    ColourMatrix inverted = identityColourMatrix();
    for (int c = 0; c < 3; ++c) {
        inverted[c * 5 + c] = -1.0f;
        inverted[20 + c] = 1.0f;
    }
    EXPECT_TRUE(isIdentityColourMatrix(identityColourMatrix()));
    EXPECT_FALSE(isInversionColourMatrix(identityColourMatrix()));
    EXPECT_TRUE(isInversionColourMatrix(inverted));
    EXPECT_FALSE(isIdentityColourMatrix(inverted));
    ColourMatrix almost = inverted;
    almost[24] = 0.0f;
    EXPECT_FALSE(isInversionColourMatrix(almost));
}

TEST(MagnifierColourMatrix, AppliesRowVectorTimesMatrix) {
    ColourMatrix inverted = identityColourMatrix();
    for (int c = 0; c < 3; ++c) {
        inverted[c * 5 + c] = -1.0f;
        inverted[20 + c] = 1.0f;
    }
    ColourMatrix swapRedBlue{};  // out red = in blue, out blue = in red
    swapRedBlue[2 * 5 + 0] = 1.0f;
    swapRedBlue[1 * 5 + 1] = 1.0f;
    swapRedBlue[0 * 5 + 2] = 1.0f;
    swapRedBlue[3 * 5 + 3] = 1.0f;
    swapRedBlue[24] = 1.0f;
    ColourMatrix brighten = identityColourMatrix();
    brighten[20] = 2.0f;   // red + 2: clamps at full
    brighten[21] = -0.5f;  // green - 0.5: clamps at none for dark values

    struct Case {
        const char* what;
        ColourMatrix m;
        std::uint32_t in;
        bool alpha;
        std::uint32_t out;
    };
    const Case cases[] = {
        {"identity", identityColourMatrix(), 0x00123456, false, 0x00123456},
        {"inverted", inverted, 0x00123456, false, 0x00EDCBA9},
        {"inverted keeps a stored alpha", inverted, 0x80FF0000, true, 0x8000FFFF},
        {"no alpha: the top byte is left alone", inverted, 0xAB000000, false, 0xABFFFFFF},
        {"channels mix", swapRedBlue, 0x00102030, false, 0x00302010},
        {"results clamp", brighten, 0x00104080, false, 0x00FF0080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t px = c.in;
        applyColourMatrix(c.m, &px, 1, c.alpha);
        EXPECT_EQ(px, c.out) << std::hex << px;
    }
}

}  // namespace
