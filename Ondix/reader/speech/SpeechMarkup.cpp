#include "reader/speech/SpeechMarkup.h"

#include <algorithm>
#include <cstdint>

namespace {

// A word longer than this is cut into pieces of kSpeechChunkLimit characters.
constexpr size_t kLongWord = 100;

std::wstring EscapeForMarkup(std::wstring piece) {
    // The ampersand first, so that the entities inserted after it are not escaped again.
    piece = ReplaceAll(std::move(piece), L"&", L"&amp;");
    piece = ReplaceAll(std::move(piece), L"'", L"&apos;");
    piece = ReplaceAll(std::move(piece), L"\"", L"&quot;");
    piece = ReplaceAll(std::move(piece), L"<", L"&lt;");
    piece = ReplaceAll(std::move(piece), L">", L"&gt;");
    return piece;
}

std::wstring MarkElement(uint64_t start, uint64_t end) {
    return L"<mark name='" + std::to_wstring(start) + L":" + std::to_wstring(end) + L"'/>";
}

}  // namespace

const std::wstring kTrimWhitespace = L" \t\n\r\f\v";

std::vector<std::wstring> BuildSpeechMarkup(std::wstring text, const std::wstring& delimiter) {
    std::vector<std::wstring> chunks;
    const size_t n = static_cast<uint32_t>(text.size());
    const size_t d = delimiter.size();
    size_t pos = 0;
    size_t markPos = 0;
    size_t lastRawLength = 0;  // source characters covered by the last chunk

    while (pos < n) {
        const size_t f = d == 0 ? std::wstring::npos : text.find(delimiter, pos);
        size_t pieceLength;
        size_t nextPos;
        bool markDue = markPos == pos;
        size_t markEnd = 0;

        if (f == std::wstring::npos || f >= n) {
            pieceLength = std::min(n - pos, kSpeechChunkLimit);
            markEnd = n;
            if (markDue) markPos = n;
            nextPos = pos + pieceLength;
        } else if (f - pos <= kLongWord) {
            pieceLength = f - pos;
            markEnd = f;
            if (markDue) markPos = f + d;
            nextPos = f + d;
        } else {
            pieceLength = kSpeechChunkLimit;
            markEnd = f;
            if (markDue) markPos = f + d;
            nextPos = pos + kSpeechChunkLimit;
        }

        std::wstring piece = EscapeForMarkup(text.substr(pos, pieceLength));
        // A mark that falls on an empty word (a leading delimiter, two in a row) is dropped.
        if (markDue && !piece.empty()) piece = MarkElement(pos, markEnd) + piece;

        if (chunks.empty() || lastRawLength + d + pieceLength > kSpeechChunkLimit) {
            chunks.push_back(std::move(piece));
            lastRawLength = pieceLength;
        } else {
            chunks.back() += delimiter;
            chunks.back() += piece;
            lastRawLength += d + pieceLength;
        }
        pos = nextPos;
    }
    return chunks;
}

bool IsNonTextCharacter(wchar_t c) {
    const std::uint32_t u = static_cast<std::uint32_t>(c);
    if (u < 32 || (u >= 127 && u < 160)) return true;       // C0, DEL and C1 controls
    if (u >= 0xFFF9 && u <= 0xFFFC) return true;            // annotation marks, object replacement
    if (u >= 0xD800 && u <= 0xDFFF) return true;            // a surrogate on its own
    if (u >= 0xE000 && u <= 0xF8FF) return true;            // private use
    if (u >= 0xF0000 && u <= 0x10FFFF) return true;         // supplementary private use (and their noncharacters)
    if (u >= 0xFDD0 && u <= 0xFDEF) return true;            // noncharacters
    if ((u & 0xFFFE) == 0xFFFE && u <= 0x10FFFF) return true;  // U+xFFFE and U+xFFFF of every plane
    return u > 0x10FFFF;                                    // no character at all
}

std::wstring ReplaceControlCharacters(std::wstring text) {
    for (wchar_t& c : text) {
        if (IsNonTextCharacter(c)) c = L' ';
    }
    return text;
}

namespace {
// Characters that are no text and stand for nothing the reader says: all but the C0 controls and
// DEL, which are line breaks and tabs of the text (the engine turns them into blanks).
bool IsLeftOutOfReadings(wchar_t c) { return IsNonTextCharacter(c) && !((c >= 0 && c < 32) || c == 127); }
}  // namespace

std::wstring WithoutNonTextCharacters(const std::wstring& text) {
    if (std::none_of(text.begin(), text.end(), IsLeftOutOfReadings)) return text;
    std::wstring out;
    bool blankDue = false;
    for (wchar_t c : ReplaceControlCharacters(text)) {
        if (c == L' ') {
            blankDue = true;
            continue;
        }
        if (c == L',') {
            // A separator with nothing before it, or right after another, separates nothing.
            if (out.empty() || out.back() == L',') continue;
            blankDue = false;
            out += c;
            continue;
        }
        if (blankDue && !out.empty()) out += L' ';
        blankDue = false;
        out += c;
    }
    while (!out.empty() && out.back() == L',') out.pop_back();
    return out;
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
    if (what.empty()) return text;
    size_t at = 0;
    while ((at = text.find(what, at)) != std::wstring::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

std::wstring Trim(std::wstring& text, const std::wstring& set) {
    const size_t last = text.find_last_not_of(set);
    if (last == std::wstring::npos) {
        text.clear();
        return std::wstring();
    }
    text.erase(last + 1);
    return text.substr(text.find_first_not_of(set));
}

int RemoveObjectReplacementChars(std::wstring& text, bool withBlank) {
    int count = 0;
    size_t at = 0;
    while ((at = text.find(L'\uFFFC', at)) != std::wstring::npos) {
        if (withBlank) {
            text[at] = L' ';
            ++at;
        } else {
            text.erase(at, 1);
        }
        ++count;
    }
    return count;
}

unsigned ReplaceTabsAndLineBreaks(std::wstring& text) {
    unsigned count = 0;
    for (wchar_t c : {L'\t', L'\r', L'\n'}) {
        for (wchar_t& t : text) {
            if (t == c) {
                t = L' ';
                ++count;
            }
        }
    }
    return count;
}
