// One camera picture as the capture hands it to the renderer.
//
// Layout: packed BGR24, rows top to bottom, three bytes a pixel in the order blue, green, red.
// Row y starts at byte y * stride; stride is at least width * 3 (the capture hands packed rows, so
// stride == width * 3, but the renderer honours any stride). pixels.size() >= stride * height.
// A frame is immutable once handed over: the renderer keeps it through a shared pointer for as
// long as it draws it, so the capture never writes into a frame it gave away.
#pragma once

#include <cstdint>
#include <vector>

struct CameraFrame {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next
    std::vector<std::uint8_t> pixels;

    bool IsValid() const {
        return width > 0 && height > 0 && stride >= width * 3 &&
               pixels.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    }
};
