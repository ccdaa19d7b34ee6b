// How AT-SPI2 roles and states read in the accessibility layer's terms.
#pragma once

#include <cstdint>

#include "platform/automation/automation_types.h"

namespace platform::atspi {

// The control type of an AT-SPI2 role (AtspiRole numbers). `inTree`: a table cell that belongs to a
// tree (it has a level), which reads as a tree item. Unknown roles read as Custom.
ControlTypeId controlTypeOfRole(std::uint32_t role, bool inTree = false);

// True for objects the control and content views skip: redundant objects and fillers without name.
bool isLayoutOnly(std::uint32_t role, bool hasName);

// The state set as AT-SPI2 sends it (two 32-bit words) and the tests on it.
struct StateSet {
    std::uint32_t words[2] = {0, 0};
    bool has(int state) const { return state >= 0 && state < 64 && (words[state / 32] >> (state % 32)) & 1u; }
};

}  // namespace platform::atspi
