#include "OndixHelper/SpeakableText.h"

#include <unicode/uchar.h>

namespace ondixhelper {

namespace {

constexpr char32_t kTamilFirst = 0x0B80, kTamilLast = 0x0BFF;
constexpr char32_t kTamilDigitZero = 0x0BE6, kTamilDigitNine = 0x0BEF;

bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::wstring SpeakableText(const std::wstring& body) {
    std::wstring out;
    out.reserve(body.size());
    for (wchar_t unit : body) {
        const auto c = static_cast<char32_t>(unit);
        if (!IsXmlCharacter(c)) continue;
        if (c >= kTamilDigitZero && c <= kTamilDigitNine) {
            out += static_cast<wchar_t>(L'0' + (c - kTamilDigitZero));
            continue;
        }
        if (c >= kTamilFirst && c <= kTamilLast && !u_isdefined(static_cast<UChar32>(c))) continue;
        out += unit;
    }
    return out;
}

}  // namespace ondixhelper
