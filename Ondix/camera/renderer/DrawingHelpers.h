// The small things drawn over the picture-in-picture: the gesture icons and the two translucent
// rectangles (the reading column band in grey, the part the main view shows in red).
#pragma once

#include <string>

#include "camera/renderer/FrameQuad.h"
#include "camera/renderer/RenderDevice.h"

class ColorShader;

// One icon image from the program's resources ("POINTER", "PAPER", "ROCK", "POINT": 100 x 100
// PNG with transparent edges) and the rectangle it is drawn in.
class IconQuad {
public:
    // Decodes the resource; false when it is missing or is not an image.
    bool Initialize(const std::string& resourceName);
    // Where the icon goes next (centred view coordinates).
    bool Update(float left, float top, float right, float bottom);
    void Release();

    const Texture& texture() const { return texture_; }
    QuadPlacement placement() const { return placement_; }

private:
    Texture texture_;
    QuadPlacement placement_;
};

// The band and visible-region rectangles, each grey or red with alpha 0.5 x opacity.
class PipOverlay {
public:
    float opacity = 1.0f;

    // (x1, y1)-(x2, y2) is the band, left/top/right/bottom the visible region.
    bool Update(float x1, float y1, float x2, float y2, float left, float top, float right, float bottom);
    // Draws both with the colour shader (blending as the device has it).
    bool Render(RenderDevice& device, ColorShader& shader) const;

private:
    ViewRect band_, visible_;
};
