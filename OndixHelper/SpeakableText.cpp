#include "OndixHelper/SpeakableText.h"

#include <unicode/uchar.h>

namespace ondixhelper {

namespace {

struct CodePointRange {
    char32_t first, last;
};

// Assigned characters that make espeak-ng 1.51 read freed memory, found by speaking every code point
// of the Basic Multilingual Plane alone with the English, German, Hindi, Tamil and Korean voices
// (digits and unassigned code points are handled by their kind, not listed).
constexpr CodePointRange kSignsTheSynthesiserMishandles[] = {
    {0x0384, 0x0385}, {0x03F6, 0x03F6},  // Greek tonos, dialytika tonos, reversed lunate epsilon
    {0x0970, 0x0970},                    // Devanagari abbreviation sign
    {0x09F2, 0x09F3}, {0x09F7, 0x09F9}, {0x09FB, 0x09FB}, {0x09FD, 0x09FE},  // Bengali signs
    {0x0A76, 0x0A76},                                                        // Gurmukhi abbreviation
    {0x0AF0, 0x0AF1}, {0x0AFD, 0x0AFF},                                      // Gujarati signs
    {0x0C80, 0x0C80}, {0x0C84, 0x0C84},                                      // Kannada signs
    {0x0D00, 0x0D01}, {0x0D04, 0x0D04}, {0x0D55, 0x0D56}, {0x0D5B, 0x0D5B},  // Malayalam signs
    {0x0D5E, 0x0D5F}, {0x0D62, 0x0D62},
    {0x1180, 0x11A7}, {0x11C3, 0x11FF},  // old Hangul vowels and final consonants
};

bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool MishandledSign(char32_t c) {
    if (c < kSignsTheSynthesiserMishandles[0].first) return false;
    for (const CodePointRange& range : kSignsTheSynthesiserMishandles) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

}  // namespace

std::wstring SpeakableText(const std::wstring& body) {
    std::wstring out;
    out.reserve(body.size());
    for (wchar_t unit : body) {
        const auto c = static_cast<char32_t>(unit);
        if (!IsXmlCharacter(c)) continue;
        if (c < 0x80) {
            out += unit;
            continue;
        }
        const auto code = static_cast<UChar32>(c);
        if (!u_isdefined(code) || MishandledSign(c)) continue;
        if (u_charType(code) == U_DECIMAL_DIGIT_NUMBER) {
            out += static_cast<wchar_t>(L'0' + u_charDigitValue(code));
            continue;
        }
        out += unit;
    }
    return out;
}

}  // namespace ondixhelper
