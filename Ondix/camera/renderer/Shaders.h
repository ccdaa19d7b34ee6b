// The two drawing programs of the camera renderer, as C++ functions over the render device.
//
// TextureShader draws a texture into a rectangle. With passThrough set the texels go through
// unchanged (with useOpacity also set, a texel whose alpha is exactly 1 gets `opacity` as alpha);
// otherwise each colour gets `brightness` added and is stretched by `contrast` around 0.5, and in
// colour modes 1-10 the pixel becomes the mode's ink or background colour: ink where the mean red
// of its neighbourhood in the unadjusted texture is at least its adjusted grey + 0.06.
//   grey = 0.2125 red + 0.7154 green + 0.0721 blue (adjusted)
//   neighbourhood: (2n + 1)^2 samples at texel offsets (i k, j k), i and j from -n to n, with
//   k = 15 (W / 1920) (H / 1080) (displayWidth / W) and n = round(6 (W / 1920) (H / 1080)),
//   W and H = textureWidth and textureHeight; one sample (n = 0) while either is 0.
// The neighbourhood mean is computed once per texture contents in texture space, separably: exact
// when k is whole (and then only where the draw reads it); otherwise each tap between two texels
// is interpolated linearly along its axis before the bilinear sample, which differs from the
// direct mean by at most a quarter of the largest second difference of the red channel along x
// plus that along y (0 on linear ramps).
//
// ColorShader fills rectangles with a flat colour (the PIP overlay).
#pragma once

#include <cstdint>
#include <vector>

#include "camera/renderer/FrameQuad.h"
#include "camera/renderer/RenderDevice.h"

// The neighbourhood mean of a texture's red channel, 0-1, one value per texel.
class NeighbourhoodMean {
public:
    // Texels [x0, x1) x [y0, y1) of a texture.
    struct TexelRegion {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    // Recomputes unless the texture contents and the parameters are those of the last call. With
    // whole steps only the region's values are made (a draw reads no others); they equal those of
    // the whole texture.
    const std::vector<float>& For(const Texture& texture, int n, double stepX, double stepY);
    const std::vector<float>& For(const Texture& texture, int n, double stepX, double stepY,
                                  const TexelRegion& region);
    // Changes whenever the values are computed again.
    std::uint64_t version() const { return version_; }

private:
    void WholeSteps(const Texture& texture, int n, int stepX, int stepY, const TexelRegion& region);
    void FractionalSteps(const Texture& texture, int n, double stepX, double stepY);

    std::uint64_t version_ = 0;
    std::uint64_t serial_ = 0;
    int n_ = -1;
    double stepX_ = -1, stepY_ = -1;
    int width_ = 0, height_ = 0;
    TexelRegion done_;               // where values_ holds the values
    std::vector<float> values_;
    std::vector<float> horizontal_;  // scratch: horizontal sums
    std::vector<float> sums_;        // scratch: vertical sums of the region, not yet scaled
};

// The neighbourhood parameters for a texture of the given size drawn at displayWidth: n, and the
// texel offsets between samples along x and y. n is 0 when the reported size is 0.
struct NeighbourhoodParameters {
    int n = 0;
    double stepX = 0;
    double stepY = 0;
};
NeighbourhoodParameters NeighbourhoodFor(int textureWidth, int textureHeight, float displayWidth, int texelsWide,
                                         int texelsHigh);

class TextureShader {
public:
    bool useOpacity = false;
    bool passThrough = false;
    std::int32_t colourMode = 0;  // 0 brightness and contrast only, 1-10 two-colour modes
    float brightness = 0;
    float contrast = 1.0f;
    float opacity = 1.0f;
    std::int32_t textureWidth = 0;   // size of the camera frames as the capture reports it
    std::int32_t textureHeight = 0;
    float displayWidth = 0;          // size of the frame fitted into the view
    float displayHeight = 0;

    bool Initialize() { return true; }

    // Draws with the flags as they are (the main view clears both first).
    bool Render(RenderDevice& device, const QuadPlacement& quad, const Texture& texture);
    // passThrough and useOpacity set: the PIP and the icons.
    bool RenderOverlay(RenderDevice& device, const QuadPlacement& quad, const Texture& texture);
    // passThrough set, useOpacity clear: the capture pass.
    bool RenderPlain(RenderDevice& device, const QuadPlacement& quad, const Texture& texture);

private:
    NeighbourhoodMean mean_;
    // The texture turned a quarter (transposed) for quarter-turn draws, and its mean.
    platform::BgraImage transposed_;
    std::uint64_t transposedSerial_ = 0;
    std::vector<float> transposedMean_;
    std::uint64_t transposedMeanVersion_ = 0;
};

// `count` pixels of 24-bit rows (blue, green, red) as opaque 32-bit pixels.
void ExpandToOpaque(const std::uint8_t* bgr, std::uint8_t* bgra, int count);

// Ink and background colours (red, green, blue, 0-1) of the two-colour modes 1-10.
struct ModeColours {
    float ink[3];
    float background[3];
};
ModeColours ColoursOfMode(int mode);

class ColorShader {
public:
    bool Initialize() { return true; }
    // Fills a rectangle with a colour (components 0-1, alpha as the source alpha of blending).
    bool Render(RenderDevice& device, const ViewRect& rect, const float rgba[4]);
};
