// The fake capture cuts the asked area out of a scripted screen picture.
#include <gtest/gtest.h>

#include "platform/fake/fake_screen_capture.h"

using namespace platform;

namespace {

// A 4 x 2 screen whose pixel (x, y) has blue x and green y.
BgraImage smallScreen() {
    BgraImage image;
    image.width = 4;
    image.height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) image.pixels.insert(image.pixels.end(), {std::uint8_t(x), std::uint8_t(y), 9, 255});
    return image;
}

TEST(FakeScreenCapture, CopiesTheAreaAndBlackensWhatIsOffScreen) {
    FakeScreenCapture capture;
    capture.setScreenImage(smallScreen());
    BgraImage out;
    ASSERT_TRUE(capture.capture(Rect{2, 1, 5, 3}, out));
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 2);
    const std::vector<std::uint8_t> expected = {
        2, 1, 9, 255,  3, 1, 9, 255,  0, 0, 0, 255,  // row y = 1: two screen pixels, then off screen
        0, 0, 0, 255,  0, 0, 0, 255,  0, 0, 0, 255,  // row y = 2: below the screen
    };
    EXPECT_EQ(out.pixels, expected);

    capture.setFailing(true);
    EXPECT_FALSE(capture.capture(Rect{0, 0, 1, 1}, out));
    capture.setFailing(false);
    EXPECT_FALSE(capture.capture(Rect{1, 1, 1, 5}, out));
    EXPECT_EQ(capture.requests().size(), 3u);
}

}  // namespace
