// The gesture library's verdict on one frame, read from the record the library keeps for it.
#pragma once

#include <cstdint>

struct GestureBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct GestureResult {
    std::int32_t gestureClass = 0;  // 0 none, 1 open hand, 3 pointing hand; others are ignored
    GestureBox first;
    GestureBox second;
};

// Byte layout of the library's record (little-endian int32 fields).
constexpr int kGestureRecordClassOffset = 64;
constexpr int kGestureRecordFirstBoxOffset = 68;
constexpr int kGestureRecordSecondBoxOffset = 84;
constexpr int kGestureRecordSize = 100;

// Reads the fields the program uses from a record of at least kGestureRecordSize bytes.
GestureResult ReadGestureRecord(const void* record);
