/*
 * Finds the line of text that holds the caret and hands it out with the caret's offset in it. The
 * search goes depth first from a start element, and the first element with a usable caret range
 * ends it. For that element the caret is located on the screen, compared with the character at the
 * caret to learn which line it belongs to, and the line is then put together from the pieces
 * before and after it. `lastCaretRange` of the element object lives on between calls: it tells a
 * move within a line from a move to another one, which decides whether the secondary text is the
 * character or the whole line.
 */
#include "reader/elements/FindCaretText.h"

#include <optional>

#include "platform/core/desktop.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/ToldCaret.h"
#include "reader/speech/SpeechMarkup.h"

using namespace elements;
using platform::TextEndpoint;
using platform::TextUnit;

namespace {

constexpr wchar_t kObjectReplacement = 0xFFFC;
constexpr wchar_t kParagraphSeparator = 0x2029;

// The caller's output pointers. `main` must be set for a caret to be reported; the others may be
// null and are then skipped.
struct Outputs {
    std::wstring* main;
    std::wstring* secondary;
    int* caretStart;
    int* caretEnd;

    // Start and end get the same offset: a caret, not a selection.
    void SetCaret(int offset) const {
        if (caretStart) *caretStart = offset;
        if (caretEnd) *caretEnd = offset;
    }
    void AddBlankLineWord() const {
        if (secondary) *secondary += BlankLineWord();
    }
};

// The left edge of a rectangle at half its height (its top when it has no height).
Point CaretPointIn(const Rect& r) { return {r.left, r.bottom <= r.top ? r.top : r.top + (r.bottom - r.top) / 2}; }

// True for "\r", "\n" and "\r\n". It has to be asked before the closing blank is added to the
// line, since a blank makes it false.
bool IsLineBreakOnly(const std::wstring& text) {
    if (text.empty() || text.size() > 2) return false;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n') return false;
    return true;
}

// A failed call gives `fallback`, or 0 without one, so tests for "before" or "after" come out
// false on failure.
int CompareEndpoints(const TextRangePtr& a, TextEndpoint ea, const TextRangePtr& b, TextEndpoint eb,
                     std::optional<int> fallback = std::nullopt) {
    auto read = a->compareEndpoints(ea, b, eb);
    return read.ok() ? read.value() : fallback.value_or(0);
}

// Range calls move a range in place, so a copy is needed wherever the original position is used
// again.
TextRangePtr Clone(const TextRangePtr& range) {
    auto read = range->clone();
    return read.ok() ? read.value() : nullptr;
}

// The caret point of the legacy caret object of the element's top-level window, converted for the
// element's own window.
std::optional<Point> LegacyCaretPoint(const ElementPtr& e) {
    ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation || !objects.windowWalker) return std::nullopt;
    ElementPtr top = FindTopLevelWindow(objects.automation, objects.rootElement, objects.cacheRequest.get(),
                                        objects.windowWalker, e);
    if (!top) return std::nullopt;
    std::optional<platform::NativeWindowHandle> window = CachedWindow(top);
    if (!window) return std::nullopt;
    auto caret = objects.automation->legacyObjectFromWindow(*window, platform::kObjectIdCaret);
    if (caret.failed() || !caret.value()) return std::nullopt;
    auto location = caret.value()->location();
    if (location.failed()) return std::nullopt;
    const Rect r = RectFromBounds(location.value());
    // An all-zero location is taken as no caret.
    if (IsAllZero(r)) return std::nullopt;
    Point p{r.left, r.top};
    std::optional<platform::NativeWindowHandle> own = CachedWindow(e);
    if (own && *own) p = platform::physicalToLogicalPoint(*own, p);
    return p;
}

// Where the caret is on the screen, from the caret range c of document d.
std::optional<Point> CaretPoint(const ElementPtr& e, const TextRangePtr& c, const TextRangePtr& d) {
    std::optional<Point> p;
    std::optional<Rect> first = FirstRangeRect(c);
    if (first && !first->isEmpty()) {
        p = CaretPointIn(*first);
    } else {
        // The legacy caret is asked only when the range has a rectangle but an empty one; without
        // any rectangle the character is tried directly.
        if (first) p = LegacyCaretPoint(e);
        // This widens the caller's range too; CaretTextOf does the same right after this call.
        if (!p && c->expandToEnclosingUnit(TextUnit::Character).ok()) {
            std::optional<Rect> character = FirstRangeRect(c);
            if (character && !character->isEmpty()) p = CaretPointIn(*character);
        }
    }
    // A caret past the document's end has no character of its own, so the left edge of the
    // character before it replaces any point found above.
    if (CompareEndpoints(c, TextEndpoint::Start, d, TextEndpoint::End) > 0) {
        TextRangePtr before = Clone(c);
        if (before && before->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, -1).ok() &&
            before->expandToEnclosingUnit(TextUnit::Character).ok()) {
            std::optional<Rect> r = FirstRangeRect(before);
            if (r && !r->isEmpty()) p = CaretPointIn(*r);
        }
    }
    return p;
}

// Both edges count as inside: for a line from 100 to 120, y = 120 is not outside and 121 is.
bool OutsideVertically(const Point& p, const Rect& r) { return p.y < r.top || p.y > r.bottom; }

// Text with every object replacement character as a blank.
std::wstring WithBlankObjects(std::wstring text) {
    // One blank per character keeps the length, so caret offsets counted from the pieces stay
    // right.
    RemoveObjectReplacementChars(text, true);
    return text;
}

// The element's pattern as cached with it; asked anew when the cache does not hold it (an event's
// sender whose fetch with the cache failed, as a busy application's may).
template <class P>
std::shared_ptr<P> PatternOf(const ElementPtr& e) {
    auto cached = e->getCachedPatternAs<P>();
    // A successful read that holds no pattern is an answer too and is not asked again.
    if (cached.ok()) return cached.value();
    return CurrentPattern<P>(e);
}

// One element of the search: true when it has an active caret (the outputs are then filled).
bool CaretTextOf(OndixElement& self, const ElementPtr& e, const Outputs& out) {
    // 1. The caret range c in the document range d.
    TextRangePtr c, d;
    std::shared_ptr<platform::TextPattern> text;
    if (auto text2 = PatternOf<platform::TextPattern2>(e)) {
        auto document = text2->documentRange();
        // A failed document read gives up on this element without trying the older pattern.
        if (document.failed()) return false;
        if (document.value()) {
            auto caret = text2->getCaretRange();
            // An inactive caret is not used; the selection below gets its chance instead.
            if (caret.ok() && caret.value().isActive && caret.value().range) {
                c = caret.value().range;
                d = document.value();
                text = text2;
            }
        }
    }
    if (!c) {
        text = PatternOf<platform::TextPattern>(e);
        if (text) {
            auto document = text->documentRange();
            if (document.ok()) d = document.value();
            auto supported = text->supportedTextSelection();
            if (supported.ok() && supported.value() != platform::SupportedTextSelection::None) {
                auto selection = text->getSelection();
                // With several selected ranges, the first one stands for the caret.
                if (selection.ok() && !selection.value().empty()) c = selection.value().front();
            }
            // No caret answered: where the caret event of this reading told it is.
            if (!c && d) c = ToldCaretRange(e, d);
        }
    }
    if (!out.main || !d || !c) return false;

    // 3. The caret point; 4. the character at the caret.
    const std::optional<Point> p = CaretPoint(e, c, d);
    // Widened only now, because CaretPoint needs the range as the application gave it. On failure
    // the range is still remembered, but the search goes on.
    if (c->expandToEnclosingUnit(TextUnit::Character).failed()) {
        self.lastCaretRange = c;
        return false;
    }

    // 5. What the character says.
    bool found = true;
    const std::wstring ch = RangeText(c);
    bool appendChar = true, moveBack = false, isBreak = false;
    const bool chEmpty = ch.empty();
    int v = 0;
    bool lineDone = false;
    // Neither character is spoken. When it is the whole document, the line is blank; otherwise the
    // character before it shows which line the caret is on.
    if (!ch.empty() && (ch[0] == kObjectReplacement || ch[0] == kParagraphSeparator)) {
        appendChar = false;
        if (SameRange(d, c)) {
            out.AddBlankLineWord();
            out.SetCaret(0);
            self.lastCaretRange = c;
            lineDone = true;
        } else {
            moveBack = true;
        }
    } else if (!ch.empty() && (ch[0] == L'\r' || ch[0] == L'\n')) {
        isBreak = true;
    }

    if (!lineDone) {
        // 6. A caret after the last character of a line: the character that follows lies on the
        // next line.
        if (p) {
            std::optional<Rect> r = FirstRangeRect(c);
            if (IsDegenerate(r)) {
                // If the document has no usable rectangle either, positions say nothing and the
                // character is kept.
                if (!IsDegenerate(FirstRangeRect(d))) {
                    moveBack = true;
                    appendChar = false;
                }
            } else if (OutsideVertically(*p, *r)) {
                moveBack = true;
                appendChar = false;
            }
        }
        // 7. Back to the character before the caret; an empty line when it is not on the caret's.
        if (moveBack) {
            auto moved = c->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, -1);
            // Zero means there is nothing before the caret, as at the document's start; the range
            // then stays where it is.
            if (moved.ok() && moved.value() != 0) {
                c->expandToEnclosingUnit(TextUnit::Character);
                // The caret stands behind this character, so its length starts the offset.
                v = static_cast<int>(RangeText(c).size());
                if (p) {
                    std::optional<Rect> r = FirstRangeRect(c);
                    if (r && (r->isEmpty() || OutsideVertically(*p, *r))) {
                        out.AddBlankLineWord();
                        out.SetCaret(0);
                        lineDone = true;
                    }
                }
            }
        }
        if (appendChar && out.secondary && !ch.empty()) *out.secondary += ch;
        if (lineDone) self.lastCaretRange = c;
    }

    // 8. The line, in two pieces around the caret.
    if (!lineDone) {
        TextRangePtr k = Clone(c);
        if (!k || c->expandToEnclosingUnit(TextUnit::Line).failed()) {
            if (out.secondary) out.secondary->clear();
        } else {
            auto enclosingRead = k->getEnclosingElement();
            ElementPtr enclosing = enclosingRead.ok() ? enclosingRead.value() : nullptr;
            // Compared before `lastCaretRange` is replaced below. The fallback of 1 makes a failed
            // comparison count as another line.
            const bool sameLine = self.lastCaretRange &&
                                  CompareEndpoints(self.lastCaretRange, TextEndpoint::Start, c, TextEndpoint::Start,
                                                   1) == 0;
            self.lastCaretRange = c;
            auto enclosingRange = [&]() -> TextRangePtr {
                if (!enclosing || !text) return nullptr;
                auto read = text->rangeFromChild(enclosing);
                return read.ok() ? read.value() : nullptr;
            };
            TextRangePtr k2 = Clone(k);
            // When the character starts behind the line the application returned, the line is
            // stretched to the end of the enclosing element so that it takes the character in.
            if (k2 && CompareEndpoints(k2, TextEndpoint::Start, c, TextEndpoint::End) > 0)
                if (TextRangePtr er = enclosingRange()) c->moveEndpointByRange(TextEndpoint::End, er, TextEndpoint::End);
            std::wstring& main = *out.main;
            // The piece behind the caret comes first because both pieces are put in front of
            // `main`. For "hello" with the caret before the first "l", "llo" is added, then "he"
            // in front of it, and the offset is 0 + 2 = 2.
            if (TextRangePtr after = Clone(c)) {
                if (k2 && after->moveEndpointByRange(TextEndpoint::Start, k2, TextEndpoint::Start).ok()) {
                    std::wstring piece = RangeText(after);
                    if (!piece.empty()) main = WithBlankObjects(piece) + main;
                }
            }
            // The opposite case: the character ends before the line starts, so the start moves
            // back to that of the enclosing element.
            if (CompareEndpoints(k, TextEndpoint::End, c, TextEndpoint::Start) < 0)
                if (TextRangePtr er = enclosingRange()) c->moveEndpointByRange(TextEndpoint::Start, er, TextEndpoint::Start);
            if (TextRangePtr before = Clone(c)) {
                if (before->moveEndpointByRange(TextEndpoint::End, k, TextEndpoint::Start).ok() &&
                    CompareEndpoints(before, TextEndpoint::End, before, TextEndpoint::Start) > 0) {
                    std::wstring piece = WithBlankObjects(RangeText(before));
                    main = piece + main;
                    // After a step back at the end of "abc", `v` is already 1 for the "c"; "ab"
                    // adds 2, and the caret lands at 3, behind the text.
                    v += static_cast<int>(piece.size());
                }
            }
            // On another line the whole line replaces the single character added earlier.
            if (!sameLine && out.secondary) *out.secondary = main;
            // Takes back one position when the offset runs past the text.
            if (static_cast<int>(main.size()) < v) --v;
            out.SetCaret(v);
            if (!sameLine && !main.empty()) {
                if (isBreak && IsLineBreakOnly(main) && out.secondary) *out.secondary = BlankLineWord();
            } else if (!main.empty()) {
                // Still on the same line but behind its last character, there is nothing to say.
                if (v >= static_cast<int>(main.size()) && out.secondary) out.secondary->clear();
            } else if (out.secondary && out.secondary->empty()) {
                // No line and no character: the element counts as having no caret text, and the
                // search continues with its children and siblings.
                if (chEmpty) {
                    found = false;
                } else {
                    *out.secondary = BlankLineWord();
                }
                out.SetCaret(0);
            }
        }
    }

    // 9. A blank after the line.
    if (found) *out.main += L' ';
    return found;
}

// Asks an element before its descendants, and those before its next sibling.
bool Search(OndixElement& self, const OndixElement::Walker& walker, const platform::CacheRequest* cacheRequest,
            const ElementPtr& start, const Outputs& out) {
    WalkScope scope;
    if (scope.TooDeep()) return false;
    for (ElementPtr e = start; e && scope.Step(); e = NextSiblingOf(walker, e, cacheRequest)) {
        if (CaretTextOf(self, e, out)) return true;
        if (ElementPtr child = FirstChildOf(walker, e, cacheRequest))
            if (Search(self, walker, cacheRequest, child, out)) return true;
        if (e == self.element) return false;  // never beyond the subtree of the element being read
    }
    return false;
}

}  // namespace

// A null start gives false. On false the caret offsets may still have been set, so callers should
// go by the result first. Unexpected exceptions leave as kElementNotAvailable.
bool FindCaretText(OndixElement& self, const OndixElement::Walker& walker, const platform::CacheRequest* cacheRequest,
                   const platform::ElementPtr& start, std::wstring* main, std::wstring* secondary, int* caretStart,
                   int* caretEnd) {
    return Guarded([&] {
        if (!start) return false;
        return Search(self, walker, cacheRequest, start, Outputs{main, secondary, caretStart, caretEnd});
    });
}
