#include "ConfigTextEncoding.h"

#include <cstdint>

#include "platform/core/utf8.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr wchar_t kByteOrderMark = 0xFEFF;

bool startsWith(const std::string& bytes, std::initializer_list<unsigned char> mark) {
    if (bytes.size() < mark.size()) return false;
    size_t i = 0;
    for (unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b) return false;
    return true;
}

std::wstring decodeUtf16(const std::string& bytes, size_t start, bool bigEndian) {
    std::wstring out;
    auto unit = [&](size_t i) -> std::uint32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    size_t i = start;
    for (; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        out += (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(u);
    }
    if (i < bytes.size()) out += kReplacement;  // an odd byte at the end
    return out;
}

std::wstring decodeUtf32(const std::string& bytes, size_t start, bool bigEndian) {
    std::wstring out;
    size_t i = start;
    for (; i + 3 < bytes.size(); i += 4) {
        std::uint32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            auto b = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            c = (c << 8) | b;
        }
        out += (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : static_cast<wchar_t>(c);
    }
    if (i < bytes.size()) out += kReplacement;
    return out;
}

std::wstring decodeLatin1(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

std::wstring DecodeUtf8OrLatin1(const std::string& bytes) {
    bool valid = false;
    std::wstring text = platform::fromUtf8(bytes, &valid);
    return valid ? text : decodeLatin1(bytes);
}

namespace {

std::wstring decodeByMark(const std::string& bytes) {
    // UTF-32 LE starts like UTF-16 LE, so it is tested first.
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return decodeUtf32(bytes, 4, false);
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return decodeUtf32(bytes, 4, true);
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return platform::fromUtf8(bytes.substr(3));
    if (startsWith(bytes, {0xFF, 0xFE})) return decodeUtf16(bytes, 2, false);
    if (startsWith(bytes, {0xFE, 0xFF})) return decodeUtf16(bytes, 2, true);
    return DecodeUtf8OrLatin1(bytes);
}

}  // namespace

std::wstring DecodeConfigText(const std::string& bytes) {
    std::wstring text = decodeByMark(bytes);
    // A file saved twice with a mark by some editor has more than one; those after the first are
    // no blanks to the format and would spoil the first line.
    text.erase(0, text.find_first_not_of(kByteOrderMark));
    return text;
}

std::string EncodeConfigText(const std::wstring& text) { return platform::toUtf8(text); }
