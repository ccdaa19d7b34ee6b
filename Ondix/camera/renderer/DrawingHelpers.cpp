/*
 * Loads the PIP icons and draws its two tinted rectangles. An IconQuad gets its picture from
 * Initialize and its position from Update, and just holds both for whoever draws it, while
 * PipOverlay draws the rectangles of its last Update itself.
 */
#include "camera/renderer/DrawingHelpers.h"

#include <algorithm>
#include <atomic>


#include "EmbeddedResources.h"
#include "features/common/ImageFiles.h"
#include "camera/renderer/Shaders.h"

namespace {
std::uint64_t NextIconSerial() {
    // The counter is atomic so that concurrent calls get different numbers.
    static std::atomic<std::uint64_t> serial{1ull << 62};  // apart from camera frames' serials
    return serial++;
}
}  // namespace

bool IconQuad::Initialize(const std::string& resourceName) {
    const EmbeddedResource* resource = FindEmbeddedResource(resourceName);
    if (!resource || !resource->data || resource->size == 0) return false;
    // Decoding into a local leaves the previous texture in place when it fails.
    platform::BgraImage decoded;
    if (!DecodeImageFile(resource->data, resource->size, decoded)) return false;
    texture_.image = std::move(decoded);
    texture_.serial = NextIconSerial();
    return true;
}

bool IconQuad::Update(float left, float top, float right, float bottom) {
    placement_.rect = {left, top, right, bottom};
    // No turn or mirror: the icon ignores the camera picture's orientation.
    placement_.map = {};
    return true;
}

void IconQuad::Release() { texture_ = Texture{}; }

bool PipOverlay::Update(float x1, float y1, float x2, float y2, float left, float top, float right, float bottom) {
    // The band's corners may come in either order; y points up, so the larger one is the top.
    band_ = {std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2)};
    visible_ = {left, top, right, bottom};
    return true;
}

bool PipOverlay::Render(RenderDevice& device, ColorShader& shader) const {
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f * opacity};
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f * opacity};
    // Red goes over grey, and is skipped if grey fails.
    return shader.Render(device, band_, grey) && shader.Render(device, visible_, red);
}
