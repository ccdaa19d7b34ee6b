// PNG and JPEG files of pictures, through the toolkit's image handlers (libpng and libjpeg, which
// the program has loaded for its own images anyway): no image library of its own is loaded for
// the few files it writes and reads. Callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen/screen_capture.h"

enum class ImageFileType { Png, Jpeg };

// The file of `image` (its alpha is dropped: screens and camera frames are opaque). The vector
// holds exactly the encoder's bytes; false, and the vector left alone, when it cannot be made.
bool EncodeImageFile(const platform::BgraImage& image, ImageFileType type, std::vector<std::uint8_t>& bytes);

// A PNG or JPEG file as BGRA (opaque where the file has no alpha); false when it cannot be read.
bool DecodeImageFile(const std::uint8_t* bytes, std::size_t size, platform::BgraImage& image);
