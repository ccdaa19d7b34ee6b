/*
 * Serves the window's colour pairs from a fixed table and steps through them in a cycle. Entries
 * come in twos, an even index followed by the same two colours swapped, so one step from an even
 * scheme inverts it.
 */
#include "features/largertext/LargerTextColours.h"

#include <algorithm>

namespace {

const wxColour kBlack(0, 0, 0);
const wxColour kWhite(255, 255, 255);
const wxColour kGreen(0, 255, 0);
const wxColour kYellow(255, 255, 0);
const wxColour kBlue(0, 0, 255);

}  // namespace

LargerTextColours LargerTextScheme(std::int32_t scheme) {
    static const LargerTextColours kSchemes[kLargerTextSchemeCount] = {
        {kBlack, kWhite},  {kWhite, kBlack},  {kBlack, kGreen}, {kGreen, kBlack},  {kBlack, kYellow},
        {kYellow, kBlack}, {kBlue, kWhite},   {kWhite, kBlue},  {kBlue, kYellow},  {kYellow, kBlue},
    };
    return kSchemes[std::clamp(scheme, 0, kLargerTextSchemeCount - 1)];
}

std::int32_t NextLargerTextScheme(std::int32_t scheme) {
    // A negative index starts the cycle at 0, just as 9 does.
    return scheme + 1 >= kLargerTextSchemeCount || scheme < 0 ? 0 : scheme + 1;
}
