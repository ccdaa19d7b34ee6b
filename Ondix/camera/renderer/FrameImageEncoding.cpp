/*
 * Encodes into a local buffer and lends it to the callback before returning.
 */
#include "camera/renderer/FrameImageEncoding.h"

#include <limits>
#include <vector>

#include "features/recognition/ScreenTextRecognition.h"

bool EncodeTexturePng(const platform::BgraImage& source, const EncodedImageCallback& onEncoded) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(source, bytes) || bytes.empty()) return false;
    // Checked first because the cast below would silently wrap a larger size.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    if (onEncoded) onEncoded(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return true;
}
