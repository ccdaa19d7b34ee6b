// Snapshot files: the camera picture as a JPEG in the user's pictures folder, named after the
// local time to the second.
#pragma once

#include <ctime>
#include <string>

#include "platform/screen/screen_capture.h"

// "Ondix - YYYYMMDDhhmmss.jpg" for a local time.
std::string SnapshotFileName(const std::tm& time);

// Writes the image (its alpha dropped) as a JPEG into a new file: the folder (made when missing)
// plus the name for the time, or the bare name in the working folder when the folder is empty or
// cannot be made. A name that is taken gets " (2)", " (3)", ... before ".jpg": the file is created
// exclusively, so no existing file or link is ever written through. The path written, or empty
// when nothing was written (a file begun is removed again).
std::string SaveSnapshotJpeg(const platform::BgraImage& image, const std::string& folder, const std::tm& time);
