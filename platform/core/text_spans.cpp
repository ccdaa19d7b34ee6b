/*
 * Splits a line at U+0020 only, so tabs stay inside words.
 */
#include "platform/core/text_spans.h"

namespace platform {

std::vector<TextSpan> blankSeparatedSpans(const std::wstring& line) {
    std::vector<TextSpan> spans;
    std::size_t p = 0;
    while (p < line.size()) {
        const std::size_t blank = line.find(L' ', p);
        if (blank == std::wstring::npos) {
            spans.push_back({p, line.size()});
            break;
        }
        // A blank at `p` is a leading or repeated one: "a  b" gives {0, 1} and {3, 4}.
        if (blank > p) spans.push_back({p, blank});
        p = blank + 1;
    }
    return spans;
}

}  // namespace platform
