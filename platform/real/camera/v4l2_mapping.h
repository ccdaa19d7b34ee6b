// The parts of the V4L2 camera back end that need no device: how V4L2's answers become the
// camera service's formats, controls, names and paths. Kept free of V4L2 headers; the numbers are
// those the kernel reports, so tests can feed recorded answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/camera/camera.h"

namespace platform::v4l2 {

// The four-character code as text ("YUYV").
std::string fourccText(std::uint32_t fourcc);

// A format of ENUM_FMT at one size of ENUM_FRAMESIZES: YUYV is "YUY2" (16 bits), RGB3 "RGB24",
// BGR3 "BGR24" and MJPG "MJPG" (24 bits each); any other format keeps its code as name with the
// bit count of its description (0 for a compressed one other than MJPG).
CameraFormat formatFromFourcc(std::uint32_t fourcc, int width, int height);
// The reverse: the V4L2 code of a format name; 0 for a name it does not know.
std::uint32_t fourccFromFormat(const std::string& pixelFormat);

// The control id of V4L2 for one of the program's controls.
std::uint32_t controlId(CameraControl control);

// Whether a node that QUERYCAP describes is a video capture node (a metadata node is not).
// `capabilities` and `deviceCaps` are the two capability fields of the answer.
bool isCaptureNode(std::uint32_t capabilities, std::uint32_t deviceCaps);

// The card name of QUERYCAP (a fixed array, not always terminated) as text.
std::string cardName(const std::uint8_t* card, std::size_t size);

// The stable path of a node: the link of /dev/v4l/by-id that resolves to it (links given as
// {link path, resolved target}), the one ending in "index0" first; else the node itself.
std::string stablePath(const std::string& node, const std::vector<std::pair<std::string, std::string>>& byIdLinks);

// The sizes ENUM_FRAMESIZES reports for a stepwise or continuous range: its largest and smallest.
std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int minHeight, int maxWidth, int maxHeight);

}  // namespace platform::v4l2
