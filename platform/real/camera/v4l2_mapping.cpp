/*
 * Translates between the numbers V4L2 uses and the strings and structs of the camera service, in
 * functions that keep no state, open no device and can be called in any order. Pixel formats go
 * both ways: formatFromFourcc names a code, falling back on fourccText, and fourccFromFormat packs
 * a name into a code again. The others pick a control id, classify a node by its capability bits,
 * extract its card name, choose a lasting path for it and reduce a size range to its ends.
 */
#include "platform/real/camera/v4l2_mapping.h"

#include <linux/videodev2.h>

#include <cstring>

namespace platform::v4l2 {

std::string fourccText(std::uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte, so shifts of 0, 8, 16 and 24 give reading
        // order: 0x56595559 becomes "YUYV".
        char c = static_cast<char>((fourcc >> (8 * i)) & 0xff);
        if (c != ' ' && c != '\0') text.push_back(c);
    }
    return text;
}

CameraFormat formatFromFourcc(std::uint32_t fourcc, int width, int height) {
    CameraFormat format;
    format.width = width;
    format.height = height;
    switch (fourcc) {
        case V4L2_PIX_FMT_YUYV: format.pixelFormat = "YUY2"; format.bitCount = 16; break;
        case V4L2_PIX_FMT_RGB24: format.pixelFormat = "RGB24"; format.bitCount = 24; break;
        case V4L2_PIX_FMT_BGR24: format.pixelFormat = "BGR24"; format.bitCount = 24; break;
        case V4L2_PIX_FMT_MJPEG: format.pixelFormat = "MJPG"; format.bitCount = 24; break;
        // From here to the default, the name equals the code's own four characters; these cases
        // only add the bit count, and fourccFromFormat needs no entry for them.
        case V4L2_PIX_FMT_UYVY: format.pixelFormat = "UYVY"; format.bitCount = 16; break;
        case V4L2_PIX_FMT_NV12: format.pixelFormat = "NV12"; format.bitCount = 12; break;
        case V4L2_PIX_FMT_YUV420: format.pixelFormat = "YU12"; format.bitCount = 12; break;
        case V4L2_PIX_FMT_GREY: format.pixelFormat = "GREY"; format.bitCount = 8; break;
        case V4L2_PIX_FMT_RGB32: format.pixelFormat = "RGB4"; format.bitCount = 32; break;
        default: format.pixelFormat = fourccText(fourcc); format.bitCount = 0; break;
    }
    return format;
}

std::uint32_t fourccFromFormat(const std::string& pixelFormat) {
    if (pixelFormat == "YUY2") return V4L2_PIX_FMT_YUYV;
    if (pixelFormat == "RGB24") return V4L2_PIX_FMT_RGB24;
    if (pixelFormat == "BGR24") return V4L2_PIX_FMT_BGR24;
    if (pixelFormat == "MJPG") return V4L2_PIX_FMT_MJPEG;
    // Packs any four characters unchecked, so "NV12" gives V4L2_PIX_FMT_NV12. "YUY2" has to be
    // caught above, because its characters would pack to a code other than YUYV.
    if (pixelFormat.size() == 4)
        return v4l2_fourcc(pixelFormat[0], pixelFormat[1], pixelFormat[2], pixelFormat[3]);
    return 0;
}

std::uint32_t controlId(CameraControl control) {
    switch (control) {
        case CameraControl::Zoom: return V4L2_CID_ZOOM_ABSOLUTE;
        case CameraControl::Pan: return V4L2_CID_PAN_ABSOLUTE;
        case CameraControl::Tilt: return V4L2_CID_TILT_ABSOLUTE;
        case CameraControl::Brightness: return V4L2_CID_BRIGHTNESS;
        case CameraControl::Contrast: return V4L2_CID_CONTRAST;
        case CameraControl::PowerLineFrequency: return V4L2_CID_POWER_LINE_FREQUENCY;
    }
    return 0;
}

bool isCaptureNode(std::uint32_t capabilities, std::uint32_t deviceCaps) {
    // The node's own capabilities when the driver reports them; the device's otherwise.
    std::uint32_t caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

std::string cardName(const std::uint8_t* card, std::size_t size) {
    std::size_t length = 0;
    while (length < size && card[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(card), length);
}

std::string stablePath(const std::string& node, const std::vector<std::pair<std::string, std::string>>& byIdLinks) {
    std::string found;
    for (const auto& [link, target] : byIdLinks) {
        if (target != node) continue;
        // The size test comes first because size() - 6 would wrap around for a shorter link.
        bool index0 = link.size() >= 6 && link.compare(link.size() - 6, 6, "index0") == 0;
        // The first matching link is held provisionally; a later "index0" link replaces it and
        // ends the search.
        if (found.empty() || index0) found = link;
        if (index0) break;
    }
    return found.empty() ? node : found;
}

std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    std::vector<std::pair<int, int>> sizes{{maxWidth, maxHeight}};
    // A range whose ends coincide gives one entry, not the same size twice.
    if (minWidth != maxWidth || minHeight != maxHeight) sizes.emplace_back(minWidth, minHeight);
    return sizes;
}

}  // namespace platform::v4l2
