// Screen capture: a copy of a screen rectangle as it is shown (every window in it, ours too).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/screen/screen.h"

namespace platform {

// A picture of 32 bits a pixel, bytes blue, green, red, alpha (alpha 255), rows top to bottom
// without padding: pixel (x, y) starts at (y * width + x) * 4.
struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Copies `area` of the screen into `image`. Parts of the area outside the screen come out
    // black. False (and `image` left alone) when the area is empty or the screen cannot be read.
    virtual bool capture(const Rect& area, BgraImage& image) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<ScreenCapture> screenCapture();
void setScreenCapture(std::shared_ptr<ScreenCapture> backend);

}  // namespace platform
