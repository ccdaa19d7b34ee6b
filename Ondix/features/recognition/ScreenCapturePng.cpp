// Screen areas as pictures and PNG files for recognition.
#include "features/common/ImageFiles.h"
#include "features/recognition/ScreenTextRecognition.h"

std::unique_ptr<platform::BgraImage> CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width,
                                                       std::int32_t height) {
    auto image = std::make_unique<platform::BgraImage>();
    // An empty or negative area is refused before the screen is asked.
    if (width <= 0 || height <= 0) return nullptr;
    // On failure the image is freed on return, so the caller gets a complete picture or null,
    // never a partly filled one.
    if (!platform::screenCapture()->capture(platform::Rect::fromSize(x, y, width, height), *image)) return nullptr;
    return image;
}

bool EncodePng(const platform::BgraImage& image, std::vector<std::uint8_t>& bytes) {
    return EncodeImageFile(image, ImageFileType::Png, bytes);
}
