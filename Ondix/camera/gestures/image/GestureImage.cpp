// libOndixGestureImage.so: the frame as the gesture library takes it (see GestureImageModuleApi.h).
#include <opencv2/core.hpp>

#include "camera/gestures/GestureImageModuleApi.h"

extern "C" __attribute__((visibility("default"))) void OndixGestureAnalyzeImage(
    std::uint8_t* pixels, int width, int height, int turn, void (*analyze)(void*, void*), void* handle,
    std::string* error) {
    cv::Mat image(height, width, CV_8UC3, pixels, static_cast<std::size_t>(width) * 3);
    // Our rows run from the top: a flip around the vertical axis gives the library the picture it
    // expects, upright and mirrored.
    cv::flip(image, image, 1);
    if (turn == GESTURE_TURN_COUNTERCLOCKWISE || turn == GESTURE_TURN_CLOCKWISE) {
        cv::Mat turned;
        cv::rotate(image, turned, turn == GESTURE_TURN_CLOCKWISE ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
        image = turned;
    }
    try {
        analyze(handle, &image);
    } catch (const cv::Exception& e) {
        if (error) *error = e.what();
    }
    image.release();
}
