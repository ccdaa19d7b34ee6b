// The words of a recognised line's text, as runs between blanks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A word's place in its line's text: [start, end) in wchar_t units.
struct TextSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Each maximal run of characters other than U+0020 in `line`, in order: the spans that
// recognition results pair with a line's words by index.
std::vector<TextSpan> blankSeparatedSpans(const std::wstring& line);

}  // namespace platform
