// Screen areas as pictures and PNG files for recognition (the only place that includes OpenCV here).
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "features/recognition/ScreenTextRecognition.h"

std::unique_ptr<platform::BgraImage> CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width,
                                                       std::int32_t height) {
    auto image = std::make_unique<platform::BgraImage>();
    if (width <= 0 || height <= 0) return nullptr;
    if (!platform::screenCapture()->capture(platform::Rect::fromSize(x, y, width, height), *image)) return nullptr;
    return image;
}

bool EncodePng(const platform::BgraImage& image, std::vector<std::uint8_t>& bytes) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return false;
    try {
        const cv::Mat bgra(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.pixels.data()));
        cv::Mat bgr;
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);  // the screen is opaque: no alpha channel
        std::vector<std::uint8_t> encoded;
        if (!cv::imencode(".png", bgr, encoded) || encoded.empty()) return false;
        bytes = std::move(encoded);  // the encoder's bytes, and only those
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
