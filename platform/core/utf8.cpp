/*
 * Converts between wide text, one code point per wchar_t, and UTF-8. Neither direction stops at
 * bad input: what cannot be converted becomes U+FFFD, and only decoding reports it, through
 * `valid`.
 */
#include "platform/core/utf8.h"

namespace platform {

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        // Surrogates and values above 0x10FFFF have no UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC gives E2 82 AC: the top 4 bits, then 6 and 6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const std::string& bytes, bool* valid) {
    std::wstring out;
    out.reserve(bytes.size());
    bool ok = true;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        std::uint32_t c = length == 4 ? (b & 0x07u) : length == 3 ? (b & 0x0Fu) : (b & 0x1Fu);
        // Rejects a stray continuation byte (length 0), a lead above F4 and a sequence cut off by
        // the end, before any later byte is read.
        bool good = length != 0 && b <= 0xF4 && i + length <= n;
        for (int k = 1; good && k < length; ++k) {
            auto cont = static_cast<unsigned char>(bytes[i + k]);
            if ((cont & 0xC0) != 0x80) good = false;
            else c = (c << 6) | (cont & 0x3Fu);
        }
        if (good) {
            // Refuses overlong forms: C0 80 decodes to 0, below the minimum of 0x80.
            const std::uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) good = false;
        }
        if (good) {
            out += static_cast<wchar_t>(c);
            i += static_cast<size_t>(length);
        } else {
            out += static_cast<wchar_t>(0xFFFD);
            ok = false;
            // Skipping the whole length could swallow a good character: E2 41 gives U+FFFD, then
            // 'A'.
            ++i;  // resynchronise on the next byte
        }
    }
    // Empty input counts as valid.
    if (valid) *valid = ok;
    return out;
}

}  // namespace platform
