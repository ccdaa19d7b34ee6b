#include "reader/readers/InsertionCaret.h"

#include <algorithm>

namespace {

// The places where `after` may hold `before` with one run of characters inserted: [first, last]
// for the start of the run (a range when the run repeats its neighbours); false when `after` is
// not `before` with one insertion.
bool InsertionPlaces(const std::wstring& before, const std::wstring& after, int& first, int& last) {
    if (after.size() <= before.size()) return false;
    // A run holding a line break is no key typed on this line: the caret went to another line (from
    // an empty one, whose blank every line ends with).
    auto breaks = [](const std::wstring& s) { return std::count_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\n' || c == L'\r'; }); };
    if (breaks(after) > breaks(before)) return false;
    const std::size_t n = before.size();
    std::size_t prefix = 0;
    while (prefix < n && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < n && before[n - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    if (prefix + suffix < n) return false;
    first = static_cast<int>(n - suffix);
    last = static_cast<int>(prefix);
    return true;
}

}  // namespace

bool InsertionCaret::Lags(const std::wstring& line, int caret, TextEventsTold told,
                          const std::function<bool()>& caretAsTold) {
    bool lags = false;
    // Asked last, and only for a caret that would be taken as come back.
    const auto asTold = [&] { return !caretAsTold || caretAsTold(); };
    cameBack_ = false;
    int first = 0, last = 0;
    // A caret told after the change that inserted text, standing where the insertion began, has
    // come back there (a key that moved it back at once): applications tell the caret once it
    // passed what was typed. Without the change told first, the text may simply be ahead of its
    // events, and the caret event one of the move before.
    const bool caretAfterChange = told.caretLast && (told.change || changeTold_);
    if (caret_ < 0 || caret < 0) {
        expected_ = caret;
    } else if (InsertionPlaces(line_, line, first, last)) {
        const int grown = static_cast<int>(line.size() - line_.size());
        const bool atInsertion =
            first <= expected_ && expected_ <= last && expected_ <= caret && caret < expected_ + grown;
        const bool cameBack = atInsertion && told.caretLast && told.change && caret == expected_ && asTold();
        if (atInsertion && !cameBack) {
            // Inserted where the caret was going, and the caret has not passed it yet.
            lags = true;
            from_ = expected_;
            changeTold_ = told.change;
            expected_ += grown;
        } else {
            cameBack_ = cameBack;
            expected_ = caret;
        }
    } else if (line == line_ && caret_ <= caret && caret < expected_) {
        if (caretAfterChange && caret == from_ && asTold()) {
            cameBack_ = true;
            expected_ = caret;
        } else {
            // The same line, the caret on its way past several insertions told together.
            lags = true;
            changeTold_ = changeTold_ || told.change;
        }
    } else {
        expected_ = caret;
    }
    line_ = line;
    caret_ = caret;
    return lags;
}

void InsertionCaret::Forget() {
    line_.clear();
    caret_ = -1;
    expected_ = -1;
    from_ = -1;
    changeTold_ = false;
    cameBack_ = false;
}
