// The X11 software magnifier on a virtual screen: a pattern drawn by the test, the lens or full
// screen over it, and the pixels the screen then shows: the pattern magnified by the factor,
// without the magnifier's own windows (nor the filter list's), with the colour effects, and with
// clicks passing through to the window under the pointer.
#include <gtest/gtest.h>

#include <sstream>

#include "features/magnifier/OndixMagnifier.h"
#include "platform/core/desktop.h"
#include "platform/screen/magnification.h"
#include "platform/real/x11/x11_services.h"
#include "platform/core/timer_queue.h"
#include "tests/shell/config/config_sandbox.h"
#include "test_support.h"
#include "x11_test_screen.h"

using magnifiertest::TestScreen;
using platform::Rect;
using platform::RegionShape;

namespace {

constexpr int kPatternX = 100, kPatternY = 100, kPatternW = 600, kPatternH = 400;

// Every pixel of the pattern differs from its neighbours, so a shift by one shows.
std::uint32_t patternAt(int x, int y) {
    return (std::uint32_t(x & 0xFF) << 16) | (std::uint32_t(y & 0xFF) << 8) | std::uint32_t((x * 7 + y * 13) & 0xFF);
}
// The pattern at a screen point.
std::uint32_t patternOnScreen(int sx, int sy) { return patternAt(sx - kPatternX, sy - kPatternY); }

// One connection for the whole run: the virtual X server resets, and refuses connections for a
// moment, whenever its last client goes.
TestScreen& sharedScreen() {
    static TestScreen* screen = new TestScreen;
    return *screen;
}

// Where the screen area (x, y, w, h) differs from expected(x, y); empty when it does not.
std::string mismatch(TestScreen& screen, int x, int y, int w, int h,
                     const std::function<std::uint32_t(int, int)>& expected) {
    const auto pixels = screen.read(x, y, w, h);
    if (pixels.size() != std::size_t(w) * std::size_t(h)) return "screen not readable";
    int bad = 0;
    std::ostringstream first;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const std::uint32_t got = pixels[std::size_t(row) * std::size_t(w) + std::size_t(col)];
            const std::uint32_t want = expected(x + col, y + row);
            if (got != want && bad++ == 0)
                first << "at " << x + col << "," << y + row << " got " << std::hex << got << " want " << want
                      << std::dec;
        }
    if (!bad) return {};
    return std::to_string(bad) + " pixels differ, first " + first.str();
}

class X11MagnifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.ok());
        mag_ = platform::makeX11Magnification();
        ASSERT_TRUE(mag_->initialize());  // redirection first: the pattern is drawn into its pixmap
        pattern_ = screen_.createPatternWindow(kPatternX, kPatternY, kPatternW, kPatternH, patternAt, true);
    }
    void TearDown() override {
        mag_.reset();
        if (pattern_) screen_.destroyWindow(pattern_);
    }

    // A lens of w x h with a ring of 3, magnifying `source` by `factor`, centred on the source.
    void showLens(const Rect& source, float factor, int w, int h) {
        frame_ = mag_->createFrame(0xFF00FF);
        lens_ = mag_->createLens(frame_, 3, 3, w, h, false);
        ASSERT_TRUE(lens_);
        mag_->setLensTransform(lens_, factor, factor);
        mag_->setLensSource(lens_, source);
        const int fx = source.left + source.width() / 2 - w / 2 - 3;
        const int fy = source.top + source.height() / 2 - h / 2 - 3;
        mag_->placeFrame(frame_, fx, fy, w + 6, h + 6);
        mag_->setWindowRegion(lens_, RegionShape::RoundedRectangle, w - 1, h - 1, 30, 30);
        mag_->setWindowRegion(frame_, RegionShape::RoundedRectangle, w + 5, h + 5, 30, 30);
        mag_->showFrame(frame_, true);
        lensX_ = fx + 3;
        lensY_ = fy + 3;
    }

    // Waits until the lens's inner part (clear of the rounded corners) shows `expected` of the
    // source point that each lens pixel magnifies.
    void expectLens(const Rect& source, float factor, int w, int h,
                    const std::function<std::uint32_t(std::uint32_t)>& effect = {}) {
        std::string diff;
        auto shown = [&] {
            mag_->updateFrame(frame_);
            diff = mismatch(screen_, lensX_ + 16, lensY_ + 16, w - 32, h - 32, [&](int x, int y) {
                const int sx = source.left + int((x - lensX_) / factor);
                const int sy = source.top + int((y - lensY_) / factor);
                const std::uint32_t c = patternOnScreen(sx, sy);
                return effect ? effect(c) : c;
            });
            return diff.empty();
        };
        EXPECT_TRUE(testsupport::waitFor(shown)) << diff;
    }

    TestScreen& screen_ = sharedScreen();
    std::shared_ptr<platform::Magnification> mag_;
    magnifiertest::WindowId pattern_ = 0;
    platform::MagnifierWindow frame_ = 0, lens_ = 0;
    int lensX_ = 0, lensY_ = 0;
};

// The lens sits over its own source: anything of ours in the picture would show.
TEST_F(X11MagnifierTest, LensShowsThePatternMagnifiedWithoutItself) {
    const Rect source{300, 250, 500, 362};
    showLens(source, 2.0f, 400, 224);
    expectLens(source, 2.0f, 400, 224);
    // The ring around the lens has the frame's colour.
    const int ringX = lensX_ + 200, ringY = lensY_ - 2;
    EXPECT_EQ(screen_.read(ringX, ringY, 1, 1).at(0), 0xFF00FFu);

    // Factor 3 from an odd place, smoothing off: still pixel-exact.
    mag_->setLensTransform(lens_, 3.0f, 3.0f);
    const Rect odd{301, 253, 434, 328};
    mag_->setLensSource(lens_, odd);
    expectLens(odd, 3.0f, 400, 224);
}

// A still view is not redrawn for nothing, yet follows every change below it.
TEST_F(X11MagnifierTest, LensFollowsChangesBelowIt) {
    const Rect source{300, 250, 500, 362};
    showLens(source, 2.0f, 400, 224);
    expectLens(source, 2.0f, 400, 224);

    // New contents of the window under the lens.
    auto shifted = [](int x, int y) { return patternAt(x + 1, y); };
    screen_.paint(pattern_, shifted);
    std::string diff;
    auto shows = [&](const std::function<std::uint32_t(int, int)>& at) {
        return [&, at] {
            mag_->updateFrame(frame_);
            diff = mismatch(screen_, lensX_ + 16, lensY_ + 16, 400 - 32, 224 - 32, [&](int x, int y) {
                return at(source.left + (x - lensX_) / 2 - kPatternX, source.top + (y - lensY_) / 2 - kPatternY);
            });
            return diff.empty();
        };
    };
    EXPECT_TRUE(testsupport::waitFor(shows(shifted))) << diff;

    // A window that moves into the source.
    const auto cover = screen_.createSolidWindow(900, 600, 40, 40, 0x00FF00);
    mag_->updateFrame(frame_);
    screen_.move(cover, 380, 300);
    const int gx = lensX_ + (390 - 300) * 2, gy = lensY_ + (310 - 250) * 2;
    EXPECT_TRUE(testsupport::waitFor([&] {
        mag_->updateFrame(frame_);
        return screen_.read(gx, gy, 1, 1).at(0) == 0x00FF00u;
    }));
    screen_.destroyWindow(cover);
    EXPECT_TRUE(testsupport::waitFor(shows(shifted))) << diff;
}

TEST_F(X11MagnifierTest, ColourEffects) {
    const Rect source{300, 250, 500, 362};
    showLens(source, 2.0f, 400, 224);

    platform::ColourMatrix inverted = platform::identityColourMatrix();
    for (int c = 0; c < 3; ++c) {
        inverted[c * 5 + c] = -1.0f;
        inverted[20 + c] = 1.0f;
    }
    mag_->setLensColourEffect(lens_, inverted);
    expectLens(source, 2.0f, 400, 224, [](std::uint32_t c) { return 0xFFFFFF - c; });

    // A matrix that mixes channels (red and blue swapped) takes the other road.
    platform::ColourMatrix swap{};
    swap[2 * 5 + 0] = swap[1 * 5 + 1] = swap[0 * 5 + 2] = swap[3 * 5 + 3] = swap[24] = 1.0f;
    mag_->setLensColourEffect(lens_, swap);
    expectLens(source, 2.0f, 400, 224, [](std::uint32_t c) {
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    });

    mag_->setLensColourEffect(lens_, platform::identityColourMatrix());
    expectLens(source, 2.0f, 400, 224);
}

TEST_F(X11MagnifierTest, FilterListLeavesAWindowOut) {
    const auto cover = screen_.createSolidWindow(360, 280, 60, 50, 0x00FF00);
    const Rect source{300, 250, 500, 362};
    showLens(source, 2.0f, 400, 224);
    // Without a filter list the covering window is magnified too.
    const int gx = lensX_ + (380 - 300) * 2, gy = lensY_ + (300 - 250) * 2;
    ASSERT_TRUE(testsupport::waitFor([&] {
        mag_->updateFrame(frame_);
        return screen_.read(gx, gy, 1, 1).at(0) == 0x00FF00u;
    }));
    ASSERT_TRUE(mag_->setLensFilterList(lens_, {cover}));
    expectLens(source, 2.0f, 400, 224);
    EXPECT_FALSE(mag_->setLensFilterList(lens_, {0x7FFFFFF}));  // no such window
    screen_.destroyWindow(cover);
}

TEST_F(X11MagnifierTest, FullScreenMagnifiesAndLetsClicksThrough) {
    mag_->showSystemCursor(false);  // no pointer drawn: the picture is the pattern alone
    ASSERT_TRUE(mag_->setFullscreenTransform(2.0f, 150, 120));
    std::string diff;
    auto magnified = [&](int x0, int y0, int w, int h) {
        return [&, x0, y0, w, h] {
            mag_->setFullscreenTransform(2.0f, 150, 120);
            diff = mismatch(screen_, x0, y0, w, h,
                            [](int x, int y) { return patternOnScreen(150 + x / 2, 120 + y / 2); });
            return diff.empty();
        };
    };
    EXPECT_TRUE(testsupport::waitFor(magnified(0, 0, 1000, 700))) << diff;

    // A click at a screen point reaches the window there, through the full-screen view.
    screen_.movePointer(400, 300);
    screen_.click();
    int x = -1, y = -1;
    ASSERT_TRUE(screen_.waitForButtonPress(pattern_, x, y));
    EXPECT_EQ(x, 400 - kPatternX);
    EXPECT_EQ(y, 300 - kPatternY);

    // With the pointer shown, the view draws it magnified where the view shows its position:
    // (400 - 150) x 2, (300 - 120) x 2.
    mag_->showSystemCursor(true);
    ASSERT_TRUE(testsupport::waitFor([&] {
        mag_->setFullscreenTransform(2.0f, 150, 120);
        return !mismatch(screen_, 500 - 48, 360 - 48, 96, 96, [](int x, int y) {
                    return patternOnScreen(150 + x / 2, 120 + y / 2);
                }).empty();
    }));
    EXPECT_TRUE(testsupport::waitFor(magnified(0, 0, 400, 300))) << diff;  // elsewhere unchanged

    // Factor 1 ends it: the screen shows the pattern as it is.
    ASSERT_TRUE(mag_->setFullscreenTransform(1.0f, 0, 0));
    EXPECT_TRUE(testsupport::waitFor([&] {
        diff = mismatch(screen_, 120, 120, 200, 200, patternOnScreen);
        return diff.empty();
    })) << diff;
}

TEST_F(X11MagnifierTest, CallsOutsideASessionFail) {
    ASSERT_TRUE(mag_->uninitialize());
    EXPECT_FALSE(mag_->setFullscreenTransform(2.0f, 0, 0));
    const auto frame = mag_->createFrame(0x123456);
    EXPECT_NE(frame, 0u);  // a frame can exist outside a session, a lens cannot
    EXPECT_EQ(mag_->createLens(frame, 1, 1, 100, 100, false), 0u);
    EXPECT_FALSE(mag_->placeLens(12345, 0, 0, 10, 10));
    EXPECT_TRUE(mag_->destroyFrame(frame));
    EXPECT_FALSE(mag_->destroyFrame(frame));
}

// The whole magnifier on the real back ends: the lens follows the pointer, full screen follows,
// and stopping leaves the screen as it was.
TEST(X11MagnifierEndToEnd, StartsFollowsAndStops) {
    ConfigSandbox config;
    config.store("[Magnifier]\nsmoothEdge=0\nborderColor=#FF00FF\n");
    platform::setScreen(platform::makeX11Screen());
    platform::setDesktop(platform::makeSystemDesktop());
    platform::setTimerQueues(platform::makeThreadTimerQueues());
    platform::setMagnification(platform::makeX11Magnification());

    TestScreen& screen = sharedScreen();
    ASSERT_TRUE(screen.ok());
    std::string diff;
    {
        OndixMagnifier magnifier;
        // The pattern after the magnifier exists, so it is drawn into its redirected pixmap.
        magnifier.Start(0);
        ASSERT_TRUE(magnifier.IsActive());
        const auto pattern = screen.createPatternWindow(kPatternX, kPatternY, kPatternW, kPatternH, patternAt);
        screen.movePointer(400, 306);

        // Lens 400 x 225 centred on the pointer: source (300, 250), factor 2, ring of 3.
        const int lensX = 200, lensY = 194;
        EXPECT_TRUE(testsupport::waitFor([&] {
            diff = mismatch(screen, lensX + 16, lensY + 16, 400 - 32, 225 - 32, [&](int x, int y) {
                return patternOnScreen(300 + (x - lensX) / 2, 250 + (y - lensY) / 2);
            });
            return diff.empty();
        })) << diff;

        // Full screen: offsets (80, 106) put the pointer's point where the pointer is drawn.
        magnifier.Start(1);
        EXPECT_TRUE(testsupport::waitFor([&] {
            diff = mismatch(screen, 40, 0, 500, 300,
                            [](int x, int y) { return patternOnScreen(80 + x / 2, 106 + y / 2); });
            return diff.empty();
        })) << diff;

        magnifier.StopHost();
        EXPECT_FALSE(magnifier.IsActive());
        EXPECT_TRUE(testsupport::waitFor([&] {
            diff = mismatch(screen, 120, 120, 200, 200, patternOnScreen);
            return diff.empty();
        })) << diff;
        screen.destroyWindow(pattern);
    }
    platform::setMagnification(nullptr);
    platform::setTimerQueues(nullptr);
    platform::setDesktop(nullptr);
    platform::setScreen(nullptr);
}

}  // namespace
