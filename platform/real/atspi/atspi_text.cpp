// Text patterns and text ranges of the AT-SPI2 back end: a range is (text object, start, end) in
// character offsets; units come from the application's string-at-offset granularities and
// attribute runs; every call asks the application now.
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/automation/automation_patterns.h"
#include "platform/real/atspi/atspi_object.h"
#include "platform/real/atspi/atspi_patterns.h"
#include "platform/real/atspi/atspi_x11_frames.h"

namespace platform::atspi {

namespace {

constexpr int kMaxLines = 1000;  // lines measured for one range's rectangles
constexpr int kMaxLinks = 500;   // links searched for a child's range
constexpr int kMaxSteps = 100000;  // units moved by one call at most
constexpr wchar_t kEmbeddedObject = 0xFFFC;  // stands in a text for an object inside it

struct Segment {
    int start = 0;
    int end = 0;
};

// Offsets in characters (ours) and in the application's units. For an application that counts
// UTF-16 code units the whole text tells where they differ: it is read when an offset is converted
// (kept for a moment while its length stays, as one reading converts many offsets of one text).
class OffsetUnits {
public:
    OffsetUnits(Backend& ctx, const ObjectRef& ref, bool utf16) : ctx_(ctx), ref_(ref), utf16_(utf16) {}

    bool utf16() const { return utf16_; }

    CallResult<int> length() {
        auto units = unitsBefore();
        if (units.failed()) return units.error();
        return int(units.value().size()) - 1;
    }
    CallResult<int> toApp(int offset) {
        if (!utf16_ || offset < 0) return offset;
        auto units = unitsBefore();
        if (units.failed()) return units.error();
        const auto& u = units.value();
        if (offset >= int(u.size())) return u.back() + (offset - int(u.size()) + 1);
        return u[std::size_t(offset)];
    }
    CallResult<int> fromApp(CallResult<int> offset) {
        if (offset.failed() || !utf16_ || offset.value() < 0) return offset;
        auto units = unitsBefore();
        if (units.failed()) return units.error();
        const auto& u = units.value();
        // The character whose first unit is at or before the offset (inside a pair: the pair's).
        auto after = std::upper_bound(u.begin(), u.end(), offset.value());
        if (after == u.end()) return int(u.size()) - 1 + (offset.value() - u.back());
        return int(after - u.begin()) - 1;
    }
    CallResult<Segment> fromApp(Segment s) {
        auto start = fromApp(CallResult<int>(s.start));
        auto end = fromApp(CallResult<int>(s.end));
        if (start.failed() || end.failed()) return start.failed() ? start.error() : end.error();
        return Segment{start.value(), end.value()};
    }

private:
    // For each character of the text, the application units before it; one more entry for the end.
    CallResult<std::vector<int>> unitsBefore() {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!units_.empty() && now - readAt_ < kKept) {
            // Kept while the text keeps its length: a key typed meanwhile makes it read again.
            auto count = readIntProperty(ctx_, ref_, kText, "CharacterCount");
            if (count.failed()) return count.error();
            if (count.value() == units_.back()) return units_;
        }
        auto reply = ctx_.bus->call(ref_, kText, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
        if (reply.failed()) return reply.error();
        const gchar* text = nullptr;
        g_variant_get(reply.value().get(), "(&s)", &text);
        const std::wstring characters = wide(text);
        units_.assign(1, 0);
        for (wchar_t c : characters) units_.push_back(units_.back() + (std::uint32_t(c) > 0xFFFF ? 2 : 1));
        readAt_ = now;
        return units_;
    }

    static constexpr auto kKept = std::chrono::milliseconds(100);
    Backend& ctx_;
    ObjectRef ref_;
    bool utf16_;
    std::mutex mutex_;
    std::vector<int> units_;
    std::chrono::steady_clock::time_point readAt_;
};

// The reads of one text object. Offsets are characters here; applications that count UTF-16 code
// units (Qt: a character outside the Basic Multilingual Plane counts two) are asked and answered in
// their own units (OffsetUnits).
class TextObject {
public:
    TextObject(BackendPtr ctx, ObjectRef ref, bool hasLinks)
        : ctx_(std::move(ctx)), ref_(std::move(ref)), hasLinks_(hasLinks),
          units_(*ctx_, ref_, ctx_->countsUtf16(ref_.bus).valueOr(false)),
          stringAtOffset_(ctx_->answersStringAtOffset(ref_.bus).valueOr(true)),
          quirks_(ctx_->textQuirks(ref_.bus)) {}

    const BackendPtr& ctx() const { return ctx_; }
    const ObjectRef& ref() const { return ref_; }

    CallResult<int> length() {
        if (units_.utf16()) return units_.length();
        return readIntProperty(*ctx_, ref_, kText, "CharacterCount");
    }
    CallResult<int> caret() { return units_.fromApp(readIntProperty(*ctx_, ref_, kText, "CaretOffset")); }

    // The caret when it stands in this text; -1 when it is elsewhere: the text has none (-1), or, in a
    // text with embedded objects (a web page's section), the caret is inside the object at its
    // offset, which the text gives as its own offset.
    CallResult<int> caretHere() {
        auto at = caret();
        if (at.failed() || at.value() < 0 || !hasLinks_) return at;
        auto here = text(at.value(), at.value() + 1);
        if (here.failed()) return here.error();
        return here.value() == std::wstring(1, kEmbeddedObject) ? -1 : at.value();
    }

    // An offset of ours in the application's units.
    CallResult<int> appOffset(int offset) { return units_.toApp(offset); }

    CallResult<std::wstring> text(int start, int end) {
        if (end < 0 && quirks_.wholeTextNeedsLength) {
            auto count = length();
            if (count.failed()) return count.error();
            end = count.value();
        }
        auto from = units_.toApp(start);
        auto to = end < 0 ? CallResult<int>(end) : units_.toApp(end);
        if (from.failed() || to.failed()) return from.failed() ? from.error() : to.error();
        auto reply = ctx_->bus->call(ref_, kText, "GetText", g_variant_new("(ii)", from.value(), to.value()), "(s)");
        if (reply.failed()) return reply.error();
        const gchar* s = nullptr;
        g_variant_get(reply.value().get(), "(&s)", &s);
        return wide(s);
    }

    CallResult<RectD> rangeExtents(int start, int end) {
        auto from = units_.toApp(start);
        auto to = units_.toApp(end);
        if (from.failed() || to.failed()) return from.failed() ? from.error() : to.error();
        if (quirks_.windowCoordinates) return rangeExtentsInWindow(from.value(), to.value());
        auto reply = ctx_->bus->call(ref_, kText, "GetRangeExtents",
                                     g_variant_new("(iiu)", from.value(), to.value(), ATSPI_COORD_TYPE_SCREEN), "(iiii)");
        if (reply.failed()) return reply.error();
        gint32 x = 0, y = 0, w = 0, h = 0;
        g_variant_get(reply.value().get(), "(iiii)", &x, &y, &w, &h);
        return RectD{double(x), double(y), double(w), double(h)};
    }

    // The character offset at a screen point; -1 where there is none.
    CallResult<int> offsetAt(Point p) {
        auto reply = ctx_->bus->call(ref_, kText, "GetOffsetAtPoint",
                                     g_variant_new("(iiu)", p.x, p.y, ATSPI_COORD_TYPE_SCREEN), "(i)");
        if (reply.failed()) return reply.error();
        gint32 offset = -1;
        g_variant_get(reply.value().get(), "(i)", &offset);
        if (offset < 0) return offset;
        return units_.fromApp(offset);
    }

    CallResult<std::vector<Segment>> selections() {
        auto count = ctx_->bus->call(ref_, kText, "GetNSelections", nullptr, "(i)");
        if (count.failed()) return count.error();
        gint32 n = 0;
        g_variant_get(count.value().get(), "(i)", &n);
        std::vector<Segment> out;
        for (gint32 i = 0; i < n && i < kMaxLinks; ++i) {
            auto reply = ctx_->bus->call(ref_, kText, "GetSelection", g_variant_new("(i)", i), "(ii)");
            if (reply.failed()) return reply.error();
            Segment s;
            g_variant_get(reply.value().get(), "(ii)", &s.start, &s.end);
            if (s.start > s.end) std::swap(s.start, s.end);
            auto mapped = units_.fromApp(s);
            if (mapped.failed()) return mapped.error();
            out.push_back(mapped.value());
        }
        return out;
    }

    // The unit that holds `pos` (0 <= pos < length): always a segment with start <= pos < end.
    CallResult<Segment> unitAt(TextUnit unit, int pos, int length) {
        Segment s{pos, pos + 1};
        switch (unit) {
        case TextUnit::Character: return s;
        case TextUnit::Page:
        case TextUnit::Document: return Segment{0, length};
        case TextUnit::Format: {
            auto at = units_.toApp(pos);
            if (at.failed()) return at.error();
            auto reply = ctx_->bus->call(ref_, kText, "GetAttributeRun", g_variant_new("(ib)", at.value(), FALSE),
                                         "(a{ss}ii)");
            if (reply.failed()) return reply.error();
            VariantPtr start(g_variant_get_child_value(reply.value().get(), 1));
            VariantPtr end(g_variant_get_child_value(reply.value().get(), 2));
            auto mapped = units_.fromApp(Segment{g_variant_get_int32(start.get()), g_variant_get_int32(end.get())});
            if (mapped.failed()) return mapped.error();
            s = mapped.value();
            break;
        }
        case TextUnit::Line:
        case TextUnit::Paragraph:
            if (quirks_.linesFromParagraphs) {
                auto line = lineFromParagraph(pos, length);
                if (line.failed()) return line.error();
                s = line.value();
                break;
            }
            [[fallthrough]];
        case TextUnit::Word: {
            auto granularity = unit == TextUnit::Word   ? ATSPI_TEXT_GRANULARITY_WORD
                               : unit == TextUnit::Line ? ATSPI_TEXT_GRANULARITY_LINE
                                                        : ATSPI_TEXT_GRANULARITY_PARAGRAPH;
            auto at = units_.toApp(pos);
            if (at.failed()) return at.error();
            auto reply = stringAtOffset_ ? ctx_->bus->call(ref_, kText, "GetStringAtOffset",
                                                           g_variant_new("(iu)", at.value(), guint32(granularity)), "(sii)")
                                         : textAtOffset(unit, at.value());
            if (reply.failed()) {
                // Toolkits without paragraphs: lines.
                if (unit == TextUnit::Paragraph && reply.error() == CallError::NotSupported)
                    return unitAt(TextUnit::Line, pos, length);
                return reply.error();
            }
            g_variant_get(reply.value().get(), "(&sii)", nullptr, &s.start, &s.end);
            auto mapped = units_.fromApp(s);
            if (mapped.failed()) return mapped.error();
            s = mapped.value();
            if (unit == TextUnit::Paragraph && s.start >= s.end) return unitAt(TextUnit::Line, pos, length);
            break;
        }
        }
        // Whatever the application answered, the unit holds `pos` and lies inside the text.
        s.start = std::clamp(std::min(s.start, pos), 0, pos);
        s.end = std::clamp(std::max(s.end, pos + 1), pos + 1, std::max(length, pos + 1));
        return s;
    }

    CallResult<int> next(TextUnit unit, int pos, int length) {
        if (pos >= length) return length;
        auto s = unitAt(unit, pos, length);
        if (s.failed()) return s.error();
        return s.value().end;
    }

    CallResult<int> prev(TextUnit unit, int pos, int length) {
        if (pos <= 0) return 0;
        auto s = unitAt(unit, std::min(pos, length) - 1, length);
        if (s.failed()) return s.error();
        return s.value().start;
    }

    // The unit that holds `pos`. At the end of the text: empty for a character and for the empty
    // line after a final line break, else the last unit.
    CallResult<Segment> enclosing(TextUnit unit, int pos, int length) {
        pos = std::clamp(pos, 0, length);
        if (pos < length) return unitAt(unit, pos, length);
        if (length == 0 || unit == TextUnit::Character) return Segment{pos, pos};
        if (unit == TextUnit::Line || unit == TextUnit::Paragraph) {
            auto last = text(length - 1, length);
            if (last.failed()) return last.error();
            const wchar_t c = last.value().empty() ? 0 : last.value()[0];
            if (c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029) return Segment{pos, pos};
        }
        auto s = unitAt(unit, length - 1, length);
        if (s.failed()) return s.error();
        return Segment{s.value().start, length};
    }

    // The link (Hypertext) whose text holds the offset: its element and span; a null element when none.
    CallResult<std::pair<ObjectRef, Segment>> linkAt(int offset) {
        // Asking a text without links would only fail, and GTK logs a warning for each such call.
        if (!hasLinks_) return CallError::NotSupported;
        auto at = units_.toApp(offset);
        if (at.failed()) return at.error();
        auto index = ctx_->bus->call(ref_, kHypertext, "GetLinkIndex", g_variant_new("(i)", at.value()), "(i)");
        if (index.failed()) return index.error();
        gint32 i = -1;
        g_variant_get(index.value().get(), "(i)", &i);
        if (i < 0) return std::pair<ObjectRef, Segment>{};
        return link(i);
    }

    // The i-th link of the Hypertext interface: the element that stands for it and its span.
    CallResult<std::pair<ObjectRef, Segment>> link(int index) {
        auto link = readRef(ctx_->bus->call(ref_, kHypertext, "GetLink", g_variant_new("(i)", index), "((so))"));
        if (link.failed()) return link.error();
        if (link.value().isNull()) return std::pair<ObjectRef, Segment>{};
        auto span = spanOf(link.value());
        if (span.failed()) return span.error();
        auto object = readRef(ctx_->bus->call(link.value(), kHyperlink, "GetObject", g_variant_new("(i)", 0),
                                              "((so))"));
        if (object.failed()) return object.error();
        if (!object.value().isNull() && object.value() != ref_)
            return std::pair<ObjectRef, Segment>{object.value(), span.value()};
        // GTK3 names the text itself as its links' object; the link's element is then the child
        // that carries the same span.
        auto kids = readChildren(*ctx_, ref_);
        if (kids.failed()) return kids.error();
        for (std::size_t i = 0; i < kids.value().size() && i < std::size_t(kMaxLinks); ++i) {
            auto childSpan = spanOf(kids.value()[i]);
            if (childSpan.ok() && childSpan.value().start == span.value().start &&
                childSpan.value().end == span.value().end)
                return std::pair<ObjectRef, Segment>{kids.value()[i], span.value()};
        }
        return std::pair<ObjectRef, Segment>{};
    }

    // The span of a link in its text, from the link's own Hyperlink interface.
    CallResult<Segment> spanOf(const ObjectRef& link) {
        auto start = readIntProperty(*ctx_, link, kHyperlink, "StartIndex");
        if (start.failed()) return start.error();
        auto end = readIntProperty(*ctx_, link, kHyperlink, "EndIndex");
        if (end.failed()) return end.error();
        return units_.fromApp(Segment{start.value(), end.value()});
    }

private:
    // The line at `pos` from the paragraph there (TextQuirks::linesFromParagraphs).
    CallResult<Segment> lineFromParagraph(int pos, int length) {
        auto reply = ctx_->bus->call(ref_, kText, "GetStringAtOffset",
                                     g_variant_new("(iu)", pos, guint32(ATSPI_TEXT_GRANULARITY_PARAGRAPH)), "(sii)");
        if (reply.failed()) return reply.error();
        const gchar* text = nullptr;
        gint32 start = 0, end = 0;
        g_variant_get(reply.value().get(), "(&sii)", &text, &start, &end);
        const LineSpan line = lineOfParagraph(start, wide(text), pos, length);
        return Segment{line.start, line.end};
    }

    // A range's extents from a toolkit that gives them relative to the window: the range's, else
    // (where it gives none) its first character's, moved by the window's place on the screen.
    CallResult<RectD> rangeExtentsInWindow(int start, int end) {
        auto reply = ctx_->bus->call(ref_, kText, "GetRangeExtents",
                                     g_variant_new("(iiu)", start, end, ATSPI_COORD_TYPE_WINDOW), "(iiii)");
        // GTK 4.8's text views refuse range extents (Failed) and give character extents.
        if (reply.failed() && (reply.error() == CallError::NotSupported || reply.error() == CallError::Failed))
            reply = ctx_->bus->call(ref_, kText, "GetCharacterExtents",
                                    g_variant_new("(iu)", start, ATSPI_COORD_TYPE_WINDOW), "(iiii)");
        if (reply.failed()) return reply.error();
        gint32 x = 0, y = 0, w = 0, h = 0;
        g_variant_get(reply.value().get(), "(iiii)", &x, &y, &w, &h);
        auto origin = windowOriginOf(*ctx_, ref_);
        if (origin.failed()) return origin.error();
        if (!origin.value()) return CallError::NotSupported;
        return RectD{double(x + origin.value()->x), double(y + origin.value()->y), double(w), double(h)};
    }

    // The word or line at an application offset by the older call, for toolkits without
    // GetStringAtOffset: a word from its start, a line (and a paragraph: that call has none) from
    // its start. The same reply, (text, start, end).
    CallResult<VariantPtr> textAtOffset(TextUnit unit, int at) {
        const guint32 boundary = unit == TextUnit::Word ? ATSPI_TEXT_BOUNDARY_WORD_START : ATSPI_TEXT_BOUNDARY_LINE_START;
        return ctx_->bus->call(ref_, kText, "GetTextAtOffset", g_variant_new("(iu)", at, boundary), "(sii)");
    }

    BackendPtr ctx_;
    ObjectRef ref_;
    bool hasLinks_;
    OffsetUnits units_;
    bool stringAtOffset_;  // the application answers GetStringAtOffset
    TextQuirks quirks_;
};

// Moves `pos` by `count` unit boundaries, no further than [0, limit]; the signed count moved.
CallResult<int> step(TextObject& text, TextUnit unit, int& pos, int count, int limit, int length) {
    int moved = 0;
    count = std::clamp(count, -kMaxSteps, kMaxSteps);
    while (count > 0 && pos < limit) {
        auto next = text.next(unit, pos, length);
        if (next.failed()) return next.error();
        if (next.value() > limit) break;
        pos = next.value();
        --count;
        ++moved;
    }
    while (count < 0 && pos > 0) {
        auto prev = text.prev(unit, pos, length);
        if (prev.failed()) return prev.error();
        pos = prev.value();
        ++count;
        --moved;
    }
    return moved;
}

class AtspiTextRange : public TextRange {
public:
    AtspiTextRange(std::shared_ptr<TextObject> text, int start, int end)
        : text_(std::move(text)), start_(start), end_(end) {}

    CallResult<TextRangePtr> clone() override {
        return TextRangePtr(std::make_shared<AtspiTextRange>(text_, start_, end_));
    }

    CallResult<bool> compare(const TextRangePtr& other) override {
        auto* o = dynamic_cast<AtspiTextRange*>(other.get());
        if (!o) return CallError::InvalidArgument;
        return o->text_->ref() == text_->ref() && o->start_ == start_ && o->end_ == end_;
    }

    CallResult<int> compareEndpoints(TextEndpoint endpoint, const TextRangePtr& other,
                                     TextEndpoint otherEndpoint) override {
        auto* o = sameText(other);
        if (!o) return CallError::InvalidArgument;
        return at(endpoint) - o->at(otherEndpoint);
    }

    CallStatus expandToEnclosingUnit(TextUnit unit) override {
        auto length = clamped();
        if (length.failed()) return length.error();
        auto s = text_->enclosing(unit, start_, length.value());
        if (s.failed()) return s.error();
        start_ = s.value().start;
        end_ = s.value().end;
        return {};
    }

    CallResult<int> move(TextUnit unit, int count) override {
        auto length = clamped();
        if (length.failed()) return length.error();
        const int n = length.value();
        if (start_ == end_) {
            int pos = start_;
            auto moved = step(*text_, unit, pos, count, n, n);
            if (moved.failed()) return moved.error();
            start_ = end_ = pos;
            return moved;
        }
        if (count == 0) return 0;
        auto unitStart = text_->enclosing(unit, start_, n);
        if (unitStart.failed()) return unitStart.error();
        int pos = unitStart.value().start;
        // A range that is not degenerate spans a unit: it cannot start at the end of the text.
        auto moved = step(*text_, unit, pos, count, std::max(0, n - 1), n);
        if (moved.failed()) return moved.error();
        auto s = text_->enclosing(unit, pos, n);
        if (s.failed()) return s.error();
        start_ = s.value().start;
        end_ = s.value().end;
        return moved;
    }

    CallResult<int> moveEndpointByUnit(TextEndpoint endpoint, TextUnit unit, int count) override {
        auto length = clamped();
        if (length.failed()) return length.error();
        int pos = at(endpoint);
        auto moved = step(*text_, unit, pos, count, length.value(), length.value());
        if (moved.failed()) return moved.error();
        place(endpoint, pos);
        return moved;
    }

    CallStatus moveEndpointByRange(TextEndpoint endpoint, const TextRangePtr& other,
                                   TextEndpoint otherEndpoint) override {
        auto* o = sameText(other);
        if (!o) return CallError::InvalidArgument;
        place(endpoint, o->at(otherEndpoint));
        return {};
    }

    CallResult<std::wstring> getText(int maxLength) override {
        auto length = clamped();
        if (length.failed()) return length.error();
        if (start_ == end_ || maxLength == 0) return std::wstring();
        const int end = maxLength > 0 ? std::min(end_, start_ + maxLength) : end_;
        auto text = text_->text(start_, end);
        if (text.failed()) return text.error();
        std::wstring out = std::move(text).value();
        if (maxLength >= 0 && int(out.size()) > maxLength) out.resize(std::size_t(maxLength));
        return out;
    }

    // One rectangle per line, from the range extents of the range's part of each line.
    CallResult<std::vector<RectD>> getBoundingRectangles() override {
        auto length = clamped();
        if (length.failed()) return length.error();
        std::vector<RectD> out;
        int pos = start_;
        for (int line = 0; pos < end_ && line < kMaxLines; ++line) {
            auto unit = text_->unitAt(TextUnit::Line, pos, length.value());
            if (unit.failed()) return unit.error();
            const int end = std::min(end_, unit.value().end);
            auto rect = text_->rangeExtents(pos, end);
            if (rect.failed()) return rect.error();
            if (rect.value().width > 0 || rect.value().height > 0) out.push_back(rect.value());
            pos = end;
        }
        return out;
    }

    // The link whose text holds the whole range, else the text's own element.
    CallResult<ElementPtr> getEnclosingElement() override {
        auto length = clamped();
        if (length.failed()) return length.error();
        auto link = text_->linkAt(start_);
        if (link.ok() && !link.value().first.isNull()) {
            const Segment span = link.value().second;
            const bool holds = start_ == end_ ? (span.start <= start_ && start_ < span.end)
                                              : (span.start <= start_ && end_ <= span.end);
            if (holds) return text_->ctx()->element(link.value().first);
        } else if (link.failed() && link.error() != CallError::NotSupported) {
            return link.error();
        }
        return text_->ctx()->element(text_->ref());
    }

    CallStatus scrollIntoView(bool alignToTop) override {
        auto length = clamped();
        if (length.failed()) return length.error();
        const guint32 type = alignToTop ? ATSPI_SCROLL_TOP_EDGE : ATSPI_SCROLL_BOTTOM_EDGE;
        auto from = text_->appOffset(start_);
        auto to = text_->appOffset(end_);
        if (from.failed() || to.failed()) return from.failed() ? from.error() : to.error();
        auto reply = text_->ctx()->bus->call(text_->ref(), kText, "ScrollSubstringTo",
                                             g_variant_new("(iiu)", from.value(), to.value(), type), "(b)");
        if (reply.failed()) return reply.error();
        return {};
    }

    int at(TextEndpoint endpoint) const { return endpoint == TextEndpoint::Start ? start_ : end_; }

private:
    // The text's length now, with the range clamped into it (the text may have shrunk).
    CallResult<int> clamped() {
        auto length = text_->length();
        if (length.failed()) return length.error();
        const int n = std::max(0, length.value());
        start_ = std::clamp(start_, 0, n);
        end_ = std::clamp(end_, start_, n);
        return n;
    }

    AtspiTextRange* sameText(const TextRangePtr& other) const {
        auto* o = dynamic_cast<AtspiTextRange*>(other.get());
        return o && o->text_->ref() == text_->ref() ? o : nullptr;
    }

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

    std::shared_ptr<TextObject> text_;
    int start_;
    int end_;
};

class AtspiTextPattern : public TextPattern2 {
public:
    AtspiTextPattern(BackendPtr ctx, ObjectRef ref, bool hasLinks, PatternId id)
        : text_(std::make_shared<TextObject>(std::move(ctx), std::move(ref), hasLinks)), id_(id) {}

    PatternId patternId() const override { return id_; }

    CallResult<TextRangePtr> documentRange() override {
        auto length = text_->length();
        if (length.failed()) return length.error();
        return range(0, length.value());
    }

    // AT-SPI2 texts keep a caret and at least one selection.
    CallResult<SupportedTextSelection> supportedTextSelection() override {
        auto length = text_->length();
        if (length.failed()) return length.error();
        return SupportedTextSelection::Single;
    }

    CallResult<std::vector<TextRangePtr>> getSelection() override {
        auto selections = text_->selections();
        if (selections.failed()) return selections.error();
        std::vector<TextRangePtr> out;
        for (const Segment& s : selections.value())
            if (s.start != s.end) out.push_back(range(s.start, s.end));
        // Without a selection, the caret; none where the caret is not in this text.
        if (out.empty()) {
            auto caret = text_->caretHere();
            if (caret.failed()) return caret.error();
            if (caret.value() >= 0) out.push_back(range(caret.value(), caret.value()));
        }
        return out;
    }

    // One range from the character at the top left corner to the end of the line at the bottom right.
    CallResult<std::vector<TextRangePtr>> getVisibleRanges() override {
        auto length = text_->length();
        if (length.failed()) return length.error();
        const int n = std::max(0, length.value());
        auto extents = readExtents(*text_->ctx(), text_->ref());
        if (extents.failed()) return extents.error();
        const RectD& r = extents.value();
        auto first = text_->offsetAt(Point{int(r.left) + 1, int(r.top) + 1});
        if (first.failed()) return first.error();
        auto last = text_->offsetAt(Point{int(r.left + r.width) - 2, int(r.top + r.height) - 2});
        if (last.failed()) return last.error();
        const int start = std::clamp(first.value() < 0 ? 0 : first.value(), 0, n);
        int end = last.value() < 0 ? n : std::clamp(last.value(), start, n);
        if (end < n) {
            auto lineEnd = text_->next(TextUnit::Line, end, n);
            if (lineEnd.failed()) return lineEnd.error();
            end = lineEnd.value();
        }
        return std::vector<TextRangePtr>{range(start, std::max(start, end))};
    }

    CallResult<TextRangePtr> rangeFromPoint(Point point) override {
        auto offset = text_->offsetAt(point);
        if (offset.failed()) return offset.error();
        int at = offset.value();
        if (at < 0) {
            // Outside the text: the nearest point inside the element's box.
            auto extents = readExtents(*text_->ctx(), text_->ref());
            if (extents.failed()) return extents.error();
            const RectD& r = extents.value();
            Point inside{std::clamp(point.x, int(r.left) + 1, std::max(int(r.left) + 1, int(r.left + r.width) - 2)),
                         std::clamp(point.y, int(r.top) + 1, std::max(int(r.top) + 1, int(r.top + r.height) - 2))};
            auto again = text_->offsetAt(inside);
            if (again.failed()) return again.error();
            at = again.value();
        }
        auto length = text_->length();
        if (length.failed()) return length.error();
        if (at < 0) at = point.x > 0 ? length.value() : 0;  // past every line: the end
        at = std::clamp(at, 0, std::max(0, length.value()));
        return range(at, at);
    }

    CallResult<TextRangePtr> rangeFromChild(const ElementPtr& child) override {
        const ObjectRef ref = text_->ctx()->refOf(child);
        if (ref.isNull()) return CallError::InvalidArgument;
        if (ref == text_->ref()) return documentRange();
        // A link among the text's children carries its span itself.
        auto parent = readParent(*text_->ctx(), ref);
        if (parent.failed()) return parent.error();
        if (parent.value() == text_->ref()) {
            auto span = text_->spanOf(ref);
            if (span.ok()) return range(span.value().start, span.value().end);
            if (span.error() != CallError::NotSupported) return span.error();
        }
        auto count = text_->ctx()->bus->call(text_->ref(), kHypertext, "GetNLinks", nullptr, "(i)");
        if (count.failed()) return count.error() == CallError::NotSupported ? CallError::InvalidArgument : count.error();
        gint32 n = 0;
        g_variant_get(count.value().get(), "(i)", &n);
        for (gint32 i = 0; i < n && i < kMaxLinks; ++i) {
            auto link = text_->link(i);
            if (link.failed()) return link.error();
            if (link.value().first == ref) return range(link.value().second.start, link.value().second.end);
        }
        return CallError::InvalidArgument;
    }

    // The caret is active in a focused text that holds it.
    CallResult<CaretRange> getCaretRange() override {
        if (id_ != pattern::Text2) return CallError::NotSupported;
        auto caret = text_->caretHere();
        if (caret.failed()) return caret.error();
        auto states = readStates(*text_->ctx(), text_->ref());
        if (states.failed()) return states.error();
        CaretRange out;
        out.isActive = caret.value() >= 0 && states.value().has(ATSPI_STATE_FOCUSED);
        const int at = std::max(0, caret.value());
        out.range = range(at, at);
        return out;
    }

private:
    TextRangePtr range(int start, int end) { return std::make_shared<AtspiTextRange>(text_, start, end); }

    std::shared_ptr<TextObject> text_;
    PatternId id_;
};

}  // namespace

PatternPtr makeTextPattern(const BackendPtr& ctx, const ObjectRef& ref, bool hasLinks, PatternId id) {
    return std::make_shared<AtspiTextPattern>(ctx, ref, hasLinks, id);
}

}  // namespace platform::atspi
