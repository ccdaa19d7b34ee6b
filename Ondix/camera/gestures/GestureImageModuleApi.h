// The gesture image module (libOndixGestureImage.so in the program folder): it hands a frame to the
// gesture library as the OpenCV image the library takes. OpenCV comes with the module, which is
// loaded together with the gesture library (itself an OpenCV user), not at start. Both sides are
// built from this tree with the same toolchain.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char kGestureImageModuleName[] = "libOndixGestureImage.so";

// Turns of the image after the mirror.
enum GestureImageTurn { GESTURE_TURN_NONE = 0, GESTURE_TURN_COUNTERCLOCKWISE = 1, GESTURE_TURN_CLOCKWISE = 2 };

// "OndixGestureAnalyzeImage": wraps `height` packed rows of `width` BGR pixels (in place, no copy)
// as an 8-bit three-channel image, mirrors it around the vertical axis, turns it a quarter as
// `turn` says and calls `analyze(handle, &image)`. A cv::Exception from the analysis is caught and
// its text put in `error`.
using GestureAnalyzeImageFn = void (*)(std::uint8_t* pixels, int width, int height, int turn,
                                       void (*analyze)(void*, void*), void* handle, std::string* error);
