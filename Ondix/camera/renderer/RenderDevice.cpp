/*
 * Manages the images drawn into and works out which pixels a rectangle covers. Drawing goes
 * through `target_`, a bare pointer to the back buffer or an off-screen image, so it is set again
 * whenever the back buffer is replaced. Present shares the back buffer with its receiver; the
 * reference count then tells the next SetBackBufferRenderTarget whether that image may be drawn
 * into again.
 */
#include "camera/renderer/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/renderer/FrameQuad.h"

namespace {

void Allocate(platform::BgraImage& image, int width, int height) {
    image.width = std::max(0, width);
    image.height = std::max(0, height);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
}

}  // namespace

bool RenderTargetTexture::Initialize(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    Allocate(image, w, h);
    return true;
}

bool RenderDevice::Initialize(int w, int h) {
    width = std::max(0, w);
    height = std::max(0, h);
    requestedWidth = width;
    requestedHeight = height;
    vsync = true;
    blending_ = false;
    backBuffer_ = std::make_shared<platform::BgraImage>();
    Allocate(*backBuffer_, width, height);
    target_ = backBuffer_.get();
    return true;
}

void RenderDevice::Resize(int w, int h) {
    // The image gets its new size when the next pass prepares the back buffer.
    backBuffer_ = std::make_shared<platform::BgraImage>();
    Allocate(*backBuffer_, std::max(0, w), std::max(0, h));
    target_ = backBuffer_.get();
}

void RenderDevice::PrepareBackBuffer() {
    auto fits = [this](const std::shared_ptr<platform::BgraImage>& image) {
        // A count of 1 means the device is the sole holder; a size mismatch, as after a resize,
        // also rules the image out.
        return image && image.use_count() == 1 && image->width == width && image->height == height;
    };
    if (fits(backBuffer_)) return;
    // The window still holds the last picture: draw into the other one when it has let that go.
    if (fits(spare_)) {
        std::swap(backBuffer_, spare_);
        return;
    }
    // Neither image will do: any old spare is let go here, and lives on only while someone else
    // holds it.
    spare_ = std::move(backBuffer_);
    backBuffer_ = std::make_shared<platform::BgraImage>();
    Allocate(*backBuffer_, width, height);
}

void RenderDevice::SetBackBufferRenderTarget() {
    PrepareBackBuffer();
    target_ = backBuffer_.get();
}

void RenderDevice::SetRenderTarget(RenderTargetTexture& target) { target_ = &target.image; }

void RenderDevice::ClearTarget(float red, float green, float blue, float alpha) {
    ClearTarget(red, green, blue, alpha, Coverage{});
}

void RenderDevice::ClearTarget(float red, float green, float blue, float alpha, const Coverage& keep) {
    if (!target_) return;
    const std::uint8_t bgra[4] = {ToUnorm8(blue), ToUnorm8(green), ToUnorm8(red), ToUnorm8(alpha)};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bgra, 4);
    const int w = target_->width, h = target_->height;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(std::max(0, w)), pixel);
    auto fill = [&](int y, int from, int to) {
        if (from < to) std::memcpy(target_->pixels.data() + (static_cast<std::size_t>(y) * w + from) * 4, row.data(),
                                   static_cast<std::size_t>(to - from) * 4);
    };
    for (int y = 0; y < h; ++y) {
        // An empty `keep` protects nothing, so each row is filled whole. Otherwise its columns
        // must lie within this target, as CoverageOf ensures when given the same size.
        if (keep.Empty() || y < keep.firstRow || y >= keep.endRow) {
            fill(y, 0, w);
        } else {
            fill(y, 0, keep.firstColumn);
            fill(y, keep.endColumn, w);
        }
    }
}

std::shared_ptr<const platform::BgraImage> RenderDevice::Present() { return backBuffer_; }

Coverage CoverageOf(const ViewRect& rect, int targetWidth, int targetHeight) {
    Coverage c;
    c.x0 = std::min(rect.left, rect.right) + targetWidth / 2.0;
    c.x1 = std::max(rect.left, rect.right) + targetWidth / 2.0;
    c.y0 = targetHeight / 2.0 - std::max(rect.top, rect.bottom);
    c.y1 = targetHeight / 2.0 - std::min(rect.top, rect.bottom);
    // The pixel ranges are still 0 here, so a rectangle with an infinite or NaN edge covers
    // nothing.
    if (!std::isfinite(c.x0) || !std::isfinite(c.x1) || !std::isfinite(c.y0) || !std::isfinite(c.y1)) return c;
    // Pixel i is covered when x0 <= i + 0.5 < x1.
    auto first = [](double edge, int limit) {
        // Clamped while still a double, since converting an out-of-range value to int is
        // undefined.
        return static_cast<int>(std::clamp(std::ceil(edge - 0.5), 0.0, static_cast<double>(limit)));
    };
    // In a target 100 wide, left -10.2 and right 10 give x0 = 39.8 and x1 = 60, hence columns 40
    // to 59. The end is rounded like the start, so rectangles sharing an edge neither overlap nor
    // leave a gap.
    c.firstColumn = first(c.x0, targetWidth);
    c.endColumn = first(c.x1, targetWidth);
    c.firstRow = first(c.y0, targetHeight);
    c.endRow = first(c.y1, targetHeight);
    return c;
}
