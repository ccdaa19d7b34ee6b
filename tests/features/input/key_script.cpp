/*
 * Turns a script into keyboard events in one pass over its whitespace-separated words. Key names
 * are looked up in a table built on first use and then shared by later calls. The clock and the
 * Alt state carry over from word to word but not between calls, so a script starts with Alt up
 * even if an earlier one left it pressed.
 */
#include "key_script.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace hookstest {

namespace {

struct Key {
    std::uint32_t scan;
    // Tells apart keys that share a scan code: Up and Pad8 are both 0x48, and only Up is extended.
    bool extended;
};

const std::map<std::string, Key>& Keys() {
    static const std::map<std::string, Key> keys = [] {
        std::map<std::string, Key> k = {
            {"Esc", {0x01, false}},     {"Minus", {0x0C, false}},   {"Plus", {0x0D, false}},
            {"Tab", {0x0F, false}},     {"Ctrl", {0x1D, false}},    {"RCtrl", {0x1D, true}},
            {"Shift", {0x2A, false}},   {"RShift", {0x36, false}},  {"Alt", {0x38, false}},
            {"Caps", {0x3A, false}},    {"NumLock", {0x45, true}},  {"F11", {0x57, false}},
            {"F12", {0x58, false}},     {"PadMinus", {0x4A, false}}, {"PadPlus", {0x4E, false}},
            {"Up", {0x48, true}},       {"Down", {0x50, true}},     {"Left", {0x4B, true}},
            {"Right", {0x4D, true}},    {"PgUp", {0x49, true}},     {"PgDn", {0x51, true}},
            {"Ins", {0x52, true}},      {"PadIns", {0x52, false}},
            {"Pad7", {0x47, false}},    {"Pad8", {0x48, false}},    {"Pad9", {0x49, false}},
            {"Pad4", {0x4B, false}},    {"Pad5", {0x4C, false}},    {"Pad6", {0x4D, false}},
            {"Pad1", {0x4F, false}},    {"Pad2", {0x50, false}},    {"Pad3", {0x51, false}},
            {"Pad0", {0x52, false}},
        };
        // F1 to F10 run from 0x3B to 0x44 without a gap; F11 and F12 do not follow on, so the
        // table lists them.
        for (int i = 0; i < 10; ++i) k["F" + std::to_string(i + 1)] = {std::uint32_t(0x3B + i), false};
        const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const std::uint32_t starts[] = {0x10, 0x1E, 0x2C};
        // Letters in a row have consecutive codes: W, at index 1 of the first row, gets 0x10 + 1 =
        // 0x11.
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i) k[std::string(1, rows[r][i])] = {starts[r] + std::uint32_t(i), false};
        return k;
    }();
    return keys;
}

}  // namespace

std::vector<platform::KeyboardEvent> KeyEvents(const std::string& script, std::uint32_t startTime) {
    std::vector<platform::KeyboardEvent> events;
    std::istringstream words(script);
    std::uint32_t time = startTime;
    bool altHeld = false;
    for (std::string word; words >> word;) {
        if (word[0] == '~') {
            time += std::uint32_t(std::stoul(word.substr(1)));
            continue;
        }
        const char sign = word.back();
        const std::string name = word.substr(0, word.size() - 1);
        auto key = Keys().find(name);
        if ((sign != '+' && sign != '-') || key == Keys().end()) {
            ADD_FAILURE() << "no key: " << word;
            continue;
        }
        const bool down = sign == '+';
        // Alt's own release clears altHeld first, so the name check below is what keeps that
        // release a system key.
        if (name == "Alt") altHeld = down;
        const bool system = altHeld || name == "Alt" || name == "F10";
        platform::KeyboardEvent e;
        e.message = down ? (system ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN)
                         : (system ? platform::WM_SYSKEYUP : platform::WM_KEYUP);
        e.scanCode = key->second.scan;
        e.extended = key->second.extended;
        e.vkCode = platform::mapScanCodeToVirtualKey(e.scanCode);
        e.time = time;
        // A wait adds to this step: from 1000, "T+ ~400 T-" gives times 1000 and 1410.
        time += 10;
        events.push_back(e);
    }
    return events;
}

}  // namespace hookstest
