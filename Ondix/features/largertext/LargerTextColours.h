// The ten colour schemes of the larger-text window (/Text/color): a background and a text colour
// each. The caret character is drawn with the two swapped.
#pragma once

#include <cstdint>

#include <wx/colour.h>

struct LargerTextColours {
    wxColour background;
    wxColour text;
};

constexpr std::int32_t kLargerTextSchemeCount = 10;

// The scheme's colours; an index outside 0-9 is clamped into it.
LargerTextColours LargerTextScheme(std::int32_t scheme);

// The scheme after `scheme`: 0 after 9.
std::int32_t NextLargerTextScheme(std::int32_t scheme);
