#include "ConfigTextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <utility>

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

// Unpaired surrogates and an odd byte at the end read as U+FFFD; `valid`, when given, tells
// whether there were none.
std::wstring decodeUtf16(const std::string& bytes, size_t start, bool bigEndian, bool* valid = nullptr) {
    std::wstring out;
    bool clean = true;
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
        const bool unpaired = u >= 0xD800 && u <= 0xDFFF;
        clean = clean && !unpaired;
        out += unpaired ? kReplacement : static_cast<wchar_t>(u);
    }
    if (i < bytes.size()) {
        out += kReplacement;  // an odd byte at the end
        clean = false;
    }
    if (valid) *valid = clean;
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

// Text has no control characters but tab, line feed, carriage return and form feed.
bool isText(const std::wstring& text) {
    for (wchar_t c : text)
        if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r' && c != L'\f') || c == 0x7F) return false;
    return true;
}

// UTF-16 without a mark, taken only when the zero bytes show it: in more than half of the
// characters one byte position (the high half of Latin letters, digits, the format's signs and line
// ends) holds a zero. A text file with a stray zero byte or two is no UTF-16.
std::optional<bool> unmarkedUtf16Order(const std::string& bytes) {
    size_t zerosAtEven = 0, zerosAtOdd = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 ? zerosAtOdd : zerosAtEven);
    const size_t characters = (bytes.size() + 1) / 2;
    if (zerosAtEven * 2 > characters) return true;  // big endian
    if (zerosAtOdd * 2 > characters) return false;
    return std::nullopt;
}

std::optional<std::wstring> decodeUnmarkedUtf16(const std::string& bytes) {
    const std::optional<bool> bigEndian = unmarkedUtf16Order(bytes);
    if (!bigEndian) return std::nullopt;
    bool valid = false;
    std::wstring text = decodeUtf16(bytes, 0, *bigEndian, &valid);
    if (!valid || !isText(text)) return std::nullopt;
    return text;
}

bool isHangulSyllable(wchar_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// EUC-KR (KS X 1001): ASCII and pairs of bytes A1-FE, each pair a defined character. The
// extensions of Windows' code page 949 are left out: with them, Latin-1 words such as "Álvaro"
// would read as Korean.
std::optional<std::wstring> decodeEucKr(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) continue;
        if (lead < 0xA1 || lead == 0xFF || i + 1 == bytes.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0xA1 || trail == 0xFF) return std::nullopt;
    }
    const iconv_t converter = ::iconv_open("UTF-32LE", "EUC-KR");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(bytes);
    std::string out(bytes.size() * 4 + 4, '\0');
    char* inAt = in.data();
    size_t inLeft = in.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t converted = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;  // an undefined pair
    std::wstring text;
    for (const char* at = out.data(); at < outAt; at += 4) {
        std::uint32_t c = 0;
        for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<unsigned char>(at[k]);
        text += static_cast<wchar_t>(c);
    }
    for (wchar_t c : text)
        if (isHangulSyllable(c)) return text;
    return std::nullopt;
}

// The length of the valid UTF-8 sequence of more than one byte at `at` (as platform::fromUtf8 takes
// it: no overlong forms, surrogates or code points past U+10FFFF), its code point in `c`; 0 when the
// byte there starts none.
size_t multiByteSequenceAt(const std::string& bytes, size_t at, std::uint32_t& c) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b > 0xF4 || at + length > bytes.size()) return 0;
    c = length == 4 ? (b & 0x07u) : length == 3 ? (b & 0x0Fu) : (b & 0x1Fu);
    for (size_t k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(bytes[at + k]);
        if ((cont & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cont & 0x3Fu);
    }
    const std::uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// UTF-8 read sequence by sequence: each valid sequence is its character, each byte that is part of
// none is taken alone as Latin-1 (the likeliest meaning of a stray byte in a settings file: a word
// typed in another program's encoding). `sequences` counts the valid sequences of more than one
// byte; `faults` the places where the bytes are no UTF-8, a sequence cut short counting once.
struct Utf8WithStrayBytes {
    std::wstring text;
    size_t sequences = 0;
    size_t faults = 0;
};

Utf8WithStrayBytes decodeUtf8TakingStrayBytesAlone(const std::string& bytes, size_t start) {
    Utf8WithStrayBytes out;
    out.text.reserve(bytes.size() - std::min(start, bytes.size()));
    for (size_t at = start; at < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b < 0x80) {
            out.text += static_cast<wchar_t>(b);
            ++at;
            continue;
        }
        std::uint32_t c = 0;
        if (const size_t length = multiByteSequenceAt(bytes, at, c)) {
            out.text += static_cast<wchar_t>(c);
            ++out.sequences;
            at += length;
            continue;
        }
        // A lead byte and the continuation bytes it was given before the sequence broke off are one
        // fault; each of them reads as the Latin-1 character of its value.
        ++out.faults;
        const size_t promised = b >= 0xC2 && b <= 0xF4 ? (b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1) : 0;
        out.text += static_cast<wchar_t>(b);
        ++at;
        for (size_t k = 0; k < promised && at < bytes.size(); ++k, ++at) {
            const auto cont = static_cast<unsigned char>(bytes[at]);
            if ((cont & 0xC0) != 0x80) break;
            out.text += static_cast<wchar_t>(cont);
        }
    }
    return out;
}

// Bytes that are not wholly UTF-8 are taken for UTF-8 with a few stray bytes when they hold at least
// one valid sequence of more than one byte and no more faults than such sequences. A settings file
// a user keeps in UTF-8 that lost a byte to another program's encoding, or that a crash or a full disk
// cut inside its last character, keeps nearly all of its sequences. Text in a legacy encoding almost
// never forms one: in Latin-1 it takes a capital accented letter or "ß" right before a sign of A0-BF
// ("É»"), while its other accented letters stand before ASCII and are faults, so such a file keeps
// reading as Latin-1 (as does one with no sequence at all, where both readings give the same text).
bool takenForUtf8WithStrayBytes(const Utf8WithStrayBytes& decoded) {
    return decoded.sequences > 0 && decoded.faults <= decoded.sequences;
}

std::optional<std::wstring> decodeByMark(const std::string& bytes) {
    // UTF-32 LE starts like UTF-16 LE, so it is tested first.
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return decodeUtf32(bytes, 4, false);
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return decodeUtf32(bytes, 4, true);
    // Marked as UTF-8: a stray byte in it is no reason to doubt the mark.
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return decodeUtf8TakingStrayBytesAlone(bytes, 3).text;
    if (startsWith(bytes, {0xFF, 0xFE})) return decodeUtf16(bytes, 2, false);
    if (startsWith(bytes, {0xFE, 0xFF})) return decodeUtf16(bytes, 2, true);
    if (bytes.find('\0') != std::string::npos) return decodeUnmarkedUtf16(bytes);
    bool valid = false;
    std::wstring text = platform::fromUtf8(bytes, &valid);
    if (valid) return text;
    // A file that reads wholly as EUC-KR is read so, as the legacy Korean programs wrote it.
    if (std::optional<std::wstring> korean = decodeEucKr(bytes)) return korean;
    Utf8WithStrayBytes mixed = decodeUtf8TakingStrayBytesAlone(bytes, 0);
    if (takenForUtf8WithStrayBytes(mixed)) return std::move(mixed.text);
    return decodeLatin1(bytes);
}

// Whether the bytes from `at` on are valid UTF-8 (as platform::fromUtf8 takes it) without a zero byte.
bool isUtf8WithoutNul(const std::string& bytes, size_t at) {
    const size_t n = bytes.size();
    while (at < n) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b < 0x80) {
            if (b == 0) return false;
            ++at;
            continue;
        }
        std::uint32_t c = 0;
        const size_t length = multiByteSequenceAt(bytes, at, c);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::optional<size_t> ConfigFileUtf8TextStart(const std::string& bytes) {
    // Valid UTF-8 without a zero byte takes none of the other ways (their marks are no UTF-8, and
    // UTF-16 without a mark has zero bytes); the marks at its start are left out of its text.
    size_t start = 0;
    while (bytes.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
    if (!isUtf8WithoutNul(bytes, start)) return std::nullopt;
    return start;
}

std::optional<std::string> DecodeConfigFileUtf8(const std::string& bytes) {
    if (const std::optional<size_t> start = ConfigFileUtf8TextStart(bytes)) return bytes.substr(*start);
    std::optional<std::wstring> text = DecodeConfigFileText(bytes);
    if (!text) return std::nullopt;
    return EncodeConfigText(*text);
}

std::wstring DecodeUtf8OrLatin1(const std::string& bytes) {
    bool valid = false;
    std::wstring text = platform::fromUtf8(bytes, &valid);
    return valid ? text : decodeLatin1(bytes);
}

std::optional<std::wstring> DecodeConfigFileText(const std::string& bytes) {
    std::optional<std::wstring> text = decodeByMark(bytes);
    // A file saved twice with a mark by some editor has more than one; those after the first are
    // no blanks to the format and would spoil the first line.
    if (text) text->erase(0, text->find_first_not_of(kByteOrderMark));
    // A NUL (possible in a file marked UTF-16 or UTF-32) is no character of a settings file, and saved
    // as it is it would make the next read take the file for binary: it reads as U+FFFD.
    if (text) std::replace(text->begin(), text->end(), L'\0', kReplacement);
    return text;
}

std::wstring DecodeConfigText(const std::string& bytes) {
    std::optional<std::wstring> text = DecodeConfigFileText(bytes);
    if (text) return std::move(*text);
    std::wstring latin1 = decodeLatin1(bytes);
    std::replace(latin1.begin(), latin1.end(), L'\0', kReplacement);  // as above
    return latin1;
}

std::string EncodeConfigText(const std::wstring& text) { return platform::toUtf8(text); }
