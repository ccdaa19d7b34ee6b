/*
 * Builds a capture as an opaque black image of the asked size, then copies over it the part that
 * overlaps the scripted screen. The caller's image is replaced on success and left alone on
 * failure.
 */
#include "platform/fake/fake_screen_capture.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool FakeScreenCapture::capture(const Rect& area, BgraImage& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(area);
    if (failing_ || area.isEmpty()) return false;

    BgraImage out;
    out.width = area.width();
    out.height = area.height();
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    // Sets the fourth byte of each pixel, alpha, so the black is opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;

    Rect common = intersectRects(area, Rect{0, 0, screen_.width, screen_.height});
    for (int y = common.top; y < common.bottom; ++y) {
        const std::uint8_t* from = &screen_.pixels[(size_t(y) * screen_.width + common.left) * 4];
        // Shifts from screen to image coordinates: with area.left at -10 and common.left at 0,
        // copying starts at column 10.
        std::uint8_t* to = &out.pixels[(size_t(y - area.top) * out.width + (common.left - area.left)) * 4];
        std::memcpy(to, from, size_t(common.width()) * 4);
    }
    image = std::move(out);
    return true;
}

void FakeScreenCapture::setScreenImage(BgraImage image) {
    std::lock_guard<std::mutex> lock(mutex_);
    screen_ = std::move(image);
}

void FakeScreenCapture::setFailing(bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = failing;
}

std::vector<Rect> FakeScreenCapture::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

}  // namespace platform
