// Text patterns and text ranges of the fake accessibility back end (layout and units:
// fake_automation_tree.h).
#include <algorithm>
#include <cmath>

#include "platform/fake/fake_automation_internal.h"

namespace platform::fakeautomation {

namespace {

bool isLineBreak(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; }

enum class CharKind { Blank, Break, Word, Mark };

// The order of the tests matters: the no-break space, the ideographic space and the Unicode line
// separators are all above 0x80 and would count as word characters if that test came first.
CharKind kindOf(wchar_t c) {
    if (isLineBreak(c)) return CharKind::Break;
    if (c == L' ' || c == L'\t' || c == 0x00A0 || c == 0x3000) return CharKind::Blank;
    if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_') return CharKind::Word;
    if (c >= 0x80 && c != 0xFFFC) return CharKind::Word;  // letters of other scripts
    return CharKind::Mark;  // punctuation, U+FFFC: a word of its own
}

// Unit boundaries of one text. 0 and the text's length are boundaries of every unit.
class TextModel {
public:
    // Keeps references, not copies, so a model must not outlive the text state it was made from.
    // The code here builds one per call, under the lock, and so works on the current text.
    TextModel(const std::wstring& text, const FakeTextOptions& options) : text_(text), options_(options) {}

    int length() const { return static_cast<int>(text_.size()); }

    bool boundary(TextUnit unit, int pos) const {
        // Answers for both ends before any character is read, so the cases below can use pos and
        // pos - 1 without checks.
        if (pos <= 0 || pos >= length()) return true;
        switch (unit) {
        case TextUnit::Character:
            return true;
        case TextUnit::Format:
            // The binary search requires formatRuns to be in ascending order.
            return std::binary_search(options_.formatRuns.begin(), options_.formatRuns.end(), pos);
        case TextUnit::Word: {
            CharKind here = kindOf(text_[pos]);
            CharKind before = kindOf(text_[pos - 1]);
            // Blanks never start a word, so they belong to the word before them. In "ab  cd" the
            // only inner boundary is 4, giving the words [0,4) and [4,6).
            if (here == CharKind::Blank) return false;
            // A line break is a word of its own, and a CR LF pair stays whole: in "a\r\nb" the
            // boundaries are 1 and 3, not 2.
            if (here == CharKind::Break) return !(text_[pos - 1] == L'\r' && text_[pos] == L'\n');
            if (here == CharKind::Mark) return true;
            // A word character starts a word after anything but another word character, so "a,b"
            // splits into three words.
            return before != CharKind::Word;
        }
        case TextUnit::Line:
        case TextUnit::Paragraph:
            return lineStartsAt(pos);
        case TextUnit::Page:
        case TextUnit::Document:
            return false;
        }
        return false;
    }

    bool lineStartsAt(int pos) const {
        if (pos <= 0) return true;
        if (pos > length()) return false;
        wchar_t before = text_[pos - 1];
        // A CR ends a line by itself unless LF follows, in which case the line starts after the
        // LF. Testing for the end of the text first also keeps text_[pos] within the text.
        if (before == L'\r') return pos == length() || text_[pos] != L'\n';
        return isLineBreak(before);
    }

    // The first boundary strictly after pos, or the length when there is none, so asking at the
    // end stays at the end.
    int next(TextUnit unit, int pos) const {
        for (int p = pos + 1; p < length(); ++p)
            if (boundary(unit, p)) return p;
        return length();
    }

    // The last boundary strictly before pos, or 0. From inside a unit this is the start of that
    // same unit.
    int prev(TextUnit unit, int pos) const {
        for (int p = pos - 1; p > 0; --p)
            if (boundary(unit, p)) return p;
        return 0;
    }

    // The unit that holds `pos`. At the end of the text: an empty range for a character and for
    // the empty line after a final line break, else the last unit.
    std::pair<int, int> enclosing(TextUnit unit, int pos) const {
        // Example for words in "ab cd": position 4 is no boundary, so the start is 3 and the unit
        // is [3,5). For lines, the end of "ab" gives [0,2), while the end of "ab\n" gives the
        // empty line [3,3).
        pos = std::clamp(pos, 0, length());
        if (pos == length()) {
            if (unit == TextUnit::Character) return {pos, pos};
            if ((unit == TextUnit::Line || unit == TextUnit::Paragraph) &&
                (length() == 0 || lineStartsAt(length())))
                return {pos, pos};
            return {prev(unit, pos), pos};
        }
        int start = boundary(unit, pos) ? pos : prev(unit, pos);
        return {start, next(unit, start)};
    }

    // Offsets where lines start: 0, and after every line break (also at the end of the text).
    std::vector<int> lineStarts() const {
        std::vector<int> starts{0};
        // Runs up to and including the length, so "ab\n" yields 0 and 3: the empty last line
        // counts as a line with its own caret row.
        for (int p = 1; p <= length(); ++p)
            if (lineStartsAt(p)) starts.push_back(p);
        return starts;
    }

    // Line index and column of a position.
    std::pair<int, int> lineAndColumn(int pos) const {
        auto starts = lineStarts();
        auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        const int line = static_cast<int>(it - starts.begin()) - 1;
        return {line, pos - starts[line]};
    }

    // End of a line's visible text (before its line break).
    int lineTextEnd(int lineStart) const {
        int p = lineStart;
        while (p < length() && !isLineBreak(text_[p])) ++p;
        return p;
    }

private:
    const std::wstring& text_;
    const FakeTextOptions& options_;
};

// The top left corner of the text, cut to whole pixels. A node without a rectangle lays out its
// text from (0, 0).
Point origin(const FakeNode& node) {
    auto rect = node.propertyLocked(property::BoundingRectangle);
    if (rect.ok())
        if (const auto* r = std::get_if<RectD>(&rect.value())) return {static_cast<int>(r->left), static_cast<int>(r->top)};
    return {0, 0};
}

// One rectangle per line touched, on a grid of equal character cells. For "ab\ncd" with cells of 8
// by 16 at (0, 0), the range [1,4) gives left 8, top 0, width 16 and then left 0, top 16, width 8.
// The first width includes a cell for the line break.
std::vector<RectD> rectangles(FakeNode& node, int start, int end) {
    auto* text = node.textLocked();
    TextModel model(text->content, text->options);
    const Point o = origin(node);
    const double cw = text->options.charWidth, lh = text->options.lineHeight;
    std::vector<RectD> out;
    if (start == end) {
        // An empty range has either no rectangle or one of zero width, as the options say; the
        // loop below would skip it.
        if (text->options.degenerateRangeHasRectangle) {
            auto [line, column] = model.lineAndColumn(start);
            out.push_back(RectD{o.x + column * cw, o.y + line * lh, 0, lh});
        }
        return out;
    }
    auto starts = model.lineStarts();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int lineStart = starts[i];
        const int lineEnd = i + 1 < starts.size() ? starts[i + 1] : model.length();
        const int s = std::max(start, lineStart), e = std::min(end, lineEnd);
        // Skips lines outside the range, and the empty last line, which has no characters to
        // cover.
        if (e <= s) continue;
        out.push_back(RectD{o.x + (s - lineStart) * cw, o.y + static_cast<double>(i) * lh, (e - s) * cw, lh});
    }
    return out;
}

// The reverse of the layout in rectangles. A point outside the text goes to the nearest line and
// column, so there is always an offset to return.
int offsetAtPoint(FakeNode& node, Point p) {
    auto* text = node.textLocked();
    TextModel model(text->content, text->options);
    const Point o = origin(node);
    auto starts = model.lineStarts();
    int line = static_cast<int>(std::floor((p.y - o.y) / text->options.lineHeight));
    line = std::clamp(line, 0, static_cast<int>(starts.size()) - 1);
    const int lineStart = starts[line];
    int column = static_cast<int>(std::floor((p.x - o.x) / text->options.charWidth));
    // Stops before the line break, so a click far right of "ab" in "ab\ncd" gives offset 2, still
    // on the first line.
    column = std::clamp(column, 0, model.lineTextEnd(lineStart) - lineStart);
    return lineStart + column;
}

// Two offsets into the text of document_, not a copy of it. The text may change between calls, so
// each guarded call first brings the offsets back to 0 <= start <= end <= length, and the bodies
// rely on that.
class FakeTextRange : public TextRange, public std::enable_shared_from_this<FakeTextRange> {
public:
    FakeTextRange(TreePtr tree, NodePtr document, int start, int end)
        : tree_(std::move(tree)), document_(std::move(document)), start_(start), end_(end) {}

    CallResult<TextRangePtr> clone() override {
        return call("Range.clone", -1, [&]() -> CallResult<TextRangePtr> {
            return TextRangePtr(std::make_shared<FakeTextRange>(tree_, document_, start_, end_));
        });
    }

    CallResult<bool> compare(const TextRangePtr& other) override {
        return call("Range.compare", -1, [&]() -> CallResult<bool> {
            auto* o = dynamic_cast<FakeTextRange*>(other.get());
            // A foreign range object is an argument error, while a range of this class on another
            // document simply compares unequal.
            if (!o) return CallError::InvalidArgument;
            return o->document_ == document_ && o->start_ == start_ && o->end_ == end_;
        });
    }

    CallResult<int> compareEndpoints(TextEndpoint endpoint, const TextRangePtr& other, TextEndpoint otherEndpoint) override {
        return call("Range.compareEndpoints", -1, [&]() -> CallResult<int> {
            auto* o = sameDocument(other);
            if (!o) return CallError::InvalidArgument;
            // The guard clamps only this range. The other one may still hold offsets from a longer
            // text, so it is brought up to date before its endpoint is used.
            o->clampLocked();
            // Negative when this endpoint comes first, and the size is the distance in characters:
            // 2 against 5 gives -3.
            return at(endpoint) - o->at(otherEndpoint);
        });
    }

    CallStatus expandToEnclosingUnit(TextUnit unit) override {
        return call("Range.expand", static_cast<int>(unit), [&]() -> CallStatus {
            // Only the start decides; the old end is dropped, so a range over several units
            // shrinks to the first. In "ab cd" the range [1,5) expanded to a word becomes [0,3).
            auto [s, e] = model().enclosing(unit, start_);
            start_ = s;
            end_ = e;
            return {};
        });
    }

    CallResult<int> move(TextUnit unit, int count) override {
        return call("Range.move", static_cast<int>(unit), [&]() -> CallResult<int> {
            TextModel m = model();
            int moved = 0;
            // An empty range moves as a caret: it stays empty, is not aligned to a unit first, and
            // may reach the end of the text.
            if (start_ == end_) {
                int pos = start_;
                moved = step(m, unit, pos, count, m.length());
                start_ = end_ = pos;
                return moved;
            }
            // Leaves the range exactly as it is; going on would expand it to its unit.
            if (count == 0) return 0;
            // Counts from the start of the unit that holds the range, so a range starting in
            // mid-unit goes back a full unit. In "ab cd ef", moving the word [3,5) by 5 stops at
            // [6,8) and returns 1.
            int pos = m.enclosing(unit, start_).first;
            // A range that is not degenerate spans a unit: it cannot start at the end of the text.
            moved = step(m, unit, pos, count, std::max(0, m.length() - 1));
            auto [s, e] = m.enclosing(unit, pos);
            start_ = s;
            end_ = e;
            return moved;
        });
    }

    CallResult<int> moveEndpointByUnit(TextEndpoint endpoint, TextUnit unit, int count) override {
        return call("Range.moveEndpointByUnit", static_cast<int>(unit), [&]() -> CallResult<int> {
            TextModel m = model();
            int pos = at(endpoint);
            int moved = step(m, unit, pos, count, m.length());
            // The endpoint may pass the other one, which place then drags along: moving the start
            // of [3,5) to 8 gives [8,8).
            place(endpoint, pos);
            return moved;
        });
    }

    CallStatus moveEndpointByRange(TextEndpoint endpoint, const TextRangePtr& other, TextEndpoint otherEndpoint) override {
        return call("Range.moveEndpointByRange", -1, [&]() -> CallStatus {
            auto* o = sameDocument(other);
            if (!o) return CallError::InvalidArgument;
            o->clampLocked();
            place(endpoint, o->at(otherEndpoint));
            return {};
        });
    }

    CallResult<std::wstring> getText(int maxLength) override {
        return call("Range.text", -1, [&]() -> CallResult<std::wstring> {
            std::wstring text = document_->textLocked()->content.substr(start_, end_ - start_);
            // A negative maxLength means no limit; 0 gives an empty string.
            if (maxLength >= 0 && static_cast<int>(text.size()) > maxLength) text.resize(maxLength);
            return text;
        });
    }

    CallResult<std::vector<RectD>> getBoundingRectangles() override {
        return call("Range.boundingRectangles", -1,
                    [&]() -> CallResult<std::vector<RectD>> { return rectangles(*document_, start_, end_); });
    }

    CallResult<ElementPtr> getEnclosingElement() override {
        return call("Range.enclosingElement", -1, [&]() -> CallResult<ElementPtr> {
            // The document itself is the answer when no child span holds the range.
            NodePtr best = document_;
            findEnclosing(*document_, best);
            return FakeElement::makeLocked(tree_, best, nullptr);
        });
    }

    // Nothing is scrolled and the argument is ignored, but the call still goes through the guard,
    // so it is recorded and can be made to fail.
    CallStatus scrollIntoView(bool) override {
        return call("Range.scrollIntoView", -1, [&]() -> CallStatus { return {}; });
    }

    int startLocked() const { return start_; }
    int endLocked() const { return end_; }

private:
    template <class Body>
    auto call(const char* operation, int arg, Body body) -> decltype(body()) {
        return guardedCall(*tree_, document_.get(), operation, arg, [&]() -> decltype(body()) {
            // Tested before the body runs, because clamping and the bodies use the text state
            // without asking again. A document that lost its text is treated like one that is
            // gone.
            if (!document_->textLocked()) return CallError::ElementNotAvailable;
            clampLocked();
            return body();
        });
    }

    void clampLocked() {
        if (!document_->textLocked()) return;
        const int length = static_cast<int>(document_->textLocked()->content.size());
        // The start must be settled first, as it is the lower limit for the end. After the text
        // shrinks to 3 characters, [5,9) becomes [3,3).
        start_ = std::clamp(start_, 0, length);
        end_ = std::clamp(end_, start_, length);
    }

    TextModel model() const { return TextModel(document_->textLocked()->content, document_->textLocked()->options); }

    FakeTextRange* sameDocument(const TextRangePtr& other) const {
        auto* o = dynamic_cast<FakeTextRange*>(other.get());
        return o && o->document_ == document_ ? o : nullptr;
    }

    int at(TextEndpoint endpoint) const { return endpoint == TextEndpoint::Start ? start_ : end_; }

    // Sets one endpoint; the other follows when it is passed.
    void place(TextEndpoint endpoint, int pos) {
        if (endpoint == TextEndpoint::Start) {
            start_ = pos;
            if (end_ < start_) end_ = start_;
        } else {
            end_ = pos;
            if (start_ > end_) start_ = end_;
        }
    }

    // Moves `pos` by `count` unit boundaries, no further than [0, limit]; returns the signed count moved.
    static int step(const TextModel& m, TextUnit unit, int& pos, int count, int limit) {
        int moved = 0;
        while (count > 0 && pos < limit) {
            int next = m.next(unit, pos);
            // A step that would pass the limit is not taken and not counted, so pos stays on the
            // last boundary reached. This matters when the limit is one less than the length: a
            // last unit ending at the length is not left.
            if (next > limit) break;
            pos = next;
            --count;
            ++moved;
        }
        // Going back from inside a unit to its start counts as one step. In "ab cd", one word back
        // from 4 gives 3, the next gives 0.
        while (count < 0 && pos > 0) {
            pos = m.prev(unit, pos);
            ++count;
            --moved;
        }
        return moved;
    }

    // The innermost node below `node` whose span holds the range.
    void findEnclosing(const FakeNode& node, NodePtr& best) const {
        for (const auto& c : node.childrenLocked()) {
            if (c->textLocked()) continue;  // a text of its own: not part of this one
            if (const auto* span = c->spanLocked()) {
                // Spans are half open. An empty range at 5 between the spans [0,5) and [5,8)
                // belongs to the second; a range with characters must fit in the span completely.
                const bool holds = start_ == end_ ? (span->first <= start_ && start_ < span->second)
                                                  : (span->first <= start_ && end_ <= span->second);
                if (holds) {
                    best = c;
                    findEnclosing(*c, best);
                    return;
                }
            } else {
                findEnclosing(*c, best);
                if (best.get() != document_.get()) return;
            }
        }
    }

    TreePtr tree_;
    NodePtr document_;
    int start_;
    int end_;
};

// Serves both text pattern ids; id_ makes a difference only for patternId() and getCaretRange().
class FakeTextPattern : public TextPattern2 {
public:
    FakeTextPattern(TreePtr tree, NodePtr node, PatternId id) : tree_(std::move(tree)), node_(std::move(node)), id_(id) {}

    PatternId patternId() const override { return id_; }

    CallResult<TextRangePtr> documentRange() override {
        return call("Text.documentRange", [&]() -> CallResult<TextRangePtr> {
            return makeRangeLocked(tree_, node_, 0, static_cast<int>(text().content.size()));
        });
    }

    CallResult<SupportedTextSelection> supportedTextSelection() override {
        return call("Text.supportedSelection", [&]() -> CallResult<SupportedTextSelection> { return text().options.selection; });
    }

    CallResult<std::vector<TextRangePtr>> getSelection() override {
        return call("Text.selection", [&]() -> CallResult<std::vector<TextRangePtr>> {
            std::vector<TextRangePtr> out;
            // A text that cannot be selected or hides its caret reports success with no ranges, so
            // callers must expect an empty list.
            if (text().options.selection == SupportedTextSelection::None || text().caretHidden) return out;
            // The anchor may lie after the caret when the selection was made backwards: anchor 7
            // and caret 3 give [3,7). With both equal, the one range is empty and marks the caret.
            out.push_back(makeRangeLocked(tree_, node_, std::min(text().anchor, text().caret),
                                          std::max(text().anchor, text().caret)));
            return out;
        });
    }

    CallResult<std::vector<TextRangePtr>> getVisibleRanges() override {
        return call("Text.visibleRanges", [&]() -> CallResult<std::vector<TextRangePtr>> {
            std::vector<TextRangePtr> out;
            TextModel m(text().content, text().options);
            // There is no scrolling here, so the whole text counts as visible; the option only
            // decides whether it comes in one piece or by lines.
            if (!text().options.visibleRangePerLine) {
                out.push_back(makeRangeLocked(tree_, node_, 0, m.length()));
                return out;
            }
            auto starts = m.lineStarts();
            for (std::size_t i = 0; i < starts.size(); ++i)
                out.push_back(makeRangeLocked(tree_, node_, starts[i], i + 1 < starts.size() ? starts[i + 1] : m.length()));
            return out;
        });
    }

    CallResult<TextRangePtr> rangeFromPoint(Point point) override {
        return call("Text.rangeFromPoint", [&]() -> CallResult<TextRangePtr> {
            int offset = offsetAtPoint(*node_, point);
            return makeRangeLocked(tree_, node_, offset, offset);
        });
    }

    CallResult<TextRangePtr> rangeFromChild(const ElementPtr& child) override {
        return call("Text.rangeFromChild", [&]() -> CallResult<TextRangePtr> {
            NodePtr c = nodeOf(child);
            // An element of another back end gives no node and is refused together with nodes that
            // are gone or outside this text.
            if (!c || !c->aliveLocked() || !c->isWithinLocked(node_.get())) return CallError::InvalidArgument;
            const int length = static_cast<int>(text().content.size());
            if (c == node_) return makeRangeLocked(tree_, node_, 0, length);
            const auto* span = c->spanLocked();
            if (!span) return CallError::InvalidArgument;
            // A span may reach past the current text, so it is cut to the length: the span [4,9)
            // in a text of 6 characters gives [4,6).
            return makeRangeLocked(tree_, node_, std::min(span->first, length), std::min(span->second, length));
        });
    }

    CallResult<CaretRange> getCaretRange() override {
        return call("Text2.caretRange", [&]() -> CallResult<CaretRange> {
            // The first text pattern has no caret range, though the same class implements it.
            if (id_ != pattern::Text2) return CallError::NotSupported;
            CaretRange caret;
            // Active only when the focus is on this very node, not on one below it. The range is
            // given even when the caret is hidden, unlike in getSelection.
            caret.isActive = tree_->focus.lock() == node_ && !text().caretHidden;
            caret.range = makeRangeLocked(tree_, node_, text().caret, text().caret);
            return caret;
        });
    }

private:
    template <class Body>
    auto call(const char* operation, Body body) -> decltype(body()) {
        return guardedCall(*tree_, node_.get(), operation, -1, [&]() -> decltype(body()) {
            // The node can lose its text after the pattern was made, so this is tested on every
            // call. text() relies on it and must be used only inside a body.
            if (!node_->textLocked()) return CallError::NotSupported;
            return body();
        });
    }
    FakeNode::TextState& text() { return *node_->textLocked(); }

    TreePtr tree_;
    NodePtr node_;
    PatternId id_;
};

}  // namespace

PatternPtr makeTextPatternLocked(const TreePtr& tree, const NodePtr& node, PatternId id) {
    // A node may declare a text pattern without having text; the caller then gets null, as for a
    // pattern that is not offered.
    if (!node->textLocked()) return nullptr;
    return std::make_shared<FakeTextPattern>(tree, node, id);
}

// The offsets are stored unchecked; the range clamps them to the text at its first guarded call.
TextRangePtr makeRangeLocked(const TreePtr& tree, const NodePtr& document, int start, int end) {
    return std::make_shared<FakeTextRange>(tree, document, start, end);
}

RectD caretRectangleLocked(FakeNode& node) {
    auto* text = node.textLocked();
    if (!text) return RectD{};
    TextModel model(text->content, text->options);
    // With "ab\ncd", cells of 8 by 16, the origin at (100, 50) and the caret at 4, line and column
    // are both 1, so the rectangle is at left 108, top 66, 1 wide and 16 high.
    auto [line, column] = model.lineAndColumn(text->caret);
    const Point o = origin(node);
    return RectD{o.x + column * text->options.charWidth, o.y + line * text->options.lineHeight, 1,
                 text->options.lineHeight};
}

}  // namespace platform::fakeautomation
