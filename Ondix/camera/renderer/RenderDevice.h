// The drawing device of the camera renderer: images in memory in place of a graphics card.
//
// Targets are 32-bit images (blue, green, red, alpha; rows top to bottom, packed). Everything is
// drawn in the centred view of a target of W x H pixels: x to the right, y upward, origin in the
// middle, so the view spans -W/2 to W/2 and -H/2 to H/2 (pixel column i covers W/2 + x from i to
// i + 1, pixel row j covers H/2 - y from j to j + 1).
//
// What can be drawn is what the renderer needs: axis-aligned rectangles, either flat-coloured or
// textured with one of eight texture maps (a quarter turn count and a mirror). Coverage rule: a
// pixel is drawn exactly when its centre lies inside the rectangle, the left and top edges
// included and the right and bottom edges excluded. Textures are sampled bilinearly with wrap
// addressing at texel centres ((i + 0.5) / width). With alpha blending on, a colour is blended
// as source alpha x source + (1 - source alpha) x destination and the target's alpha becomes 0;
// with it off, the colour replaces the pixel. Colours are rounded to the nearest 8-bit value after
// clamping to 0-1. There is no depth test, no culling and no multisampling.
// Used on the render thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/screen/screen_capture.h"

// A texture: a 32-bit image with the serial number of its contents (a new picture, a new serial).
struct Texture {
    platform::BgraImage image;
    std::uint64_t serial = 0;
    bool opaque = false;  // every alpha is 255 (a camera frame): drawing skips the alpha channel
};

// An off-screen target of the camera frame's size, for the snapshot and recognition passes.
class RenderTargetTexture {
public:
    bool Initialize(int width, int height);
    int width = 0;
    int height = 0;
    platform::BgraImage image;
};

// The view matrix holder of the renderer. The view looks along +z from the origin, so the view
// transform is the identity; it is kept for the shape of the renderer.
struct ViewCamera {
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    // True when the view transform is the identity (position at the origin).
    bool IsIdentity() const { return position[0] == 0 && position[1] == 0 && position[2] == 0; }
};

class RenderDevice {
public:
    std::int32_t width = 0;   // size of the back buffer now
    std::int32_t height = 0;
    std::atomic<std::int32_t> requestedWidth{0};   // size asked for by the camera window
    std::atomic<std::int32_t> requestedHeight{0};
    bool vsync = true;

    bool Initialize(int width, int height);
    // New back-buffer size (0 x 0 while minimised). The caller copies the size into width/height.
    void Resize(int width, int height);

    // Targets: the back buffer, or an off-screen target.
    void SetBackBufferRenderTarget();
    void SetRenderTarget(RenderTargetTexture& target);
    platform::BgraImage& Target() { return *target_; }

    void EnableAlphaBlending() { blending_ = true; }
    void DisableAlphaBlending() { blending_ = false; }
    bool BlendingEnabled() const { return blending_; }

    // Fills the current target with a colour (components 0-1), all of it or all but the pixels of
    // `keep` (which a draw that follows replaces).
    void ClearTarget(float red, float green, float blue, float alpha);
    void ClearTarget(float red, float green, float blue, float alpha, const struct Coverage& keep);

    // The finished back buffer for presentation. It is never written again: the next pass draws
    // into a new image unless the one before was let go by everyone else.
    std::shared_ptr<const platform::BgraImage> Present();

private:
    void PrepareBackBuffer();

    std::shared_ptr<platform::BgraImage> backBuffer_;
    std::shared_ptr<platform::BgraImage> spare_;  // the one presented before, reused once released
    platform::BgraImage* target_ = nullptr;
    bool blending_ = false;
};

// Pixel edges of a centred-view rectangle in a target, and the pixels it covers.
struct Coverage {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // left, right, top, bottom in pixels from the top left
    int firstColumn = 0, endColumn = 0;     // covered columns [first, end)
    int firstRow = 0, endRow = 0;           // covered rows [first, end)
    bool Empty() const { return firstColumn >= endColumn || firstRow >= endRow; }
};
struct ViewRect;
Coverage CoverageOf(const ViewRect& rect, int targetWidth, int targetHeight);

// Converts a colour component (0-1) to its 8-bit value.
inline std::uint8_t ToUnorm8(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}
