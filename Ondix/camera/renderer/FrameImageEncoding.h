// The picture of an off-screen target as a PNG file in memory, handed to a callback.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/screen/screen_capture.h"

// The encoded bytes and their count; valid only during the call (copy what you keep).
using EncodedImageCallback = std::function<void(const std::uint8_t* bytes, std::uint32_t count)>;

// Encodes the image as a 24-bit PNG (its alpha is dropped) and, when that worked, calls onEncoded
// once, synchronously, with exactly the encoded bytes. False, without a call, when the image is
// empty, cannot be encoded or its encoding would not fit a 32-bit count. An empty callback is
// never called.
bool EncodeTexturePng(const platform::BgraImage& source, const EncodedImageCallback& onEncoded);
