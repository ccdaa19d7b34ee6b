// Readable failure messages for the screen's points and rectangles.
#pragma once

#include <ostream>

#include "platform/screen/screen.h"

namespace platform {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform
