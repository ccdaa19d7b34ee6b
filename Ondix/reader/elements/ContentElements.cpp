/*
 * Finds the words to speak for elements with content of their own: from a descendant under the
 * pointer, from the text line there, or else from the name, value or table header. The
 * GetSpokenName methods share one shape: `*unchanged` starts at 0, the text is gathered from
 * patterns and children, and SpokenNameProtocol makes the result from it. Some answers depend on
 * earlier calls: lastPointRange and lastLine hold what was found before, and comparing with them
 * decides whether a line counts as unchanged. The output pointers tested for null may be left out
 * by the caller.
 */
#include "reader/elements/ContentElements.h"

#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/FindCaretText.h"
#include "reader/speech/SpeechMarkup.h"

using namespace elements;
namespace controltype = platform::controltype;

namespace {

// The line of the text pattern under the point: its range (expanded to a line) or null.
TextRangePtr LineRangeAt(const std::shared_ptr<platform::TextPattern>& text, Point point) {
    // The range found at the point is itself widened to its line. A missing pattern, a failed call
    // and an empty result all end as null, so callers need a single test.
    if (!text) return nullptr;
    auto range = text->rangeFromPoint(point);
    if (range.failed() || !range.value()) return nullptr;
    if (range.value()->expandToEnclosingUnit(platform::TextUnit::Line).failed()) return nullptr;
    return range.value();
}

}  // namespace

// ---- data item -------------------------------------------------------------------------------------

std::wstring OndixDataItemElement::GetSpokenName(platform::Point point, const Walker& walker,
                                                 const Cache* cacheRequest, int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    // Without hasChild the tree is not walked at all, and the cell is spoken from its header and
    // name further down.
    ElementPtr first = hasChild ? FirstChildOf(walker, element, cacheRequest) : nullptr;
    if (first) {
        // Only a group as first child is searched for text under the pointer; with any other first
        // child the cell speaks its own name.
        if (CachedControlType(first) == controltype::Group) {
            std::optional<Rect> rect = CurrentBounds(element);
            // Bounds that cannot be read count as outside, which also rules out the fallback to
            // the name below.
            const bool outside = !(rect && rect->contains(point));
            bool stop = false, found = false;
            int count = 0;
            GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, outside, true, false, &stop,
                              rect ? &*rect : nullptr, &count);
            // The name stands in only if the pointer is inside the cell and the search left
            // `count` at 0.
            if (text.empty() && !outside && count == 0) text = GetName();
            if (text.empty() && unchanged) *unchanged = 1;
        } else {
            text = GetName();
        }
    } else {
        // Header "Price" and name "12" give "Price : 12"; if either is empty, the other stands
        // alone without the separator.
        text = GetTableHeaderText();
        std::wstring name = GetName();
        if (!name.empty()) {
            if (!text.empty()) text += L" : ";
            text += name;
        }
        if (text.empty() && unchanged) *unchanged = 1;
    }
    return SpokenNameProtocol(text, unchanged);
}

// Tries the sources in order and stops at the first with text: the name, the text of the
// descendants, the row text, and the table header for a cell without a first child.
std::wstring OndixDataItemElement::GetLabel(const Walker& walker, const Cache* cacheRequest) {
    return Guarded([&] {
        std::wstring text = GetName();
        if (!text.empty()) return text;
        const ElementAutomation objects = CurrentElementAutomation();
        // The first child is fetched with the current automation's own cache request, while the
        // search below uses the caller's.
        ElementPtr first = hasChild && objects.automation
                               ? FirstChildOf(walker, element, objects.cacheRequest.get())
                               : nullptr;
        if (first) {
            bool found = false;
            // A label does not depend on the pointer, so a fixed point is passed.
            GetTextUnderPoint(Point{0, 0}, walker, cacheRequest, first, &text, &found, true, true, false, nullptr,
                              nullptr, nullptr);
        }
        text = NameOrRowText(element, text);
        if (text.empty() && !first) text = GetTableHeaderText();
        return text;
    });
}

std::wstring OndixDataItemElement::GetDescription(const Walker&) { return GetName(); }

std::wstring OndixDataItemElement::GetSpokenValue(const Walker& walker, const Cache* cacheRequest) {
    return CaretTextForSpeech(walker, cacheRequest);
}

// Leaves the secondary text and both caret positions untouched, so a caller must set them
// beforehand.
std::wstring OndixDataItemElement::GetTextAtCaret(const Walker&, const Cache*, std::wstring*, int*, int*) {
    return Guarded([&] { return ValueCaretText(); });
}

std::wstring OndixDataItemElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return Guarded([&] {
        if (unchanged) *unchanged = 0;
        std::wstring text;
        // A cell with children answers with an empty line marked unchanged; only a childless one
        // gives its value.
        if (hasChild) {
            if (unchanged) *unchanged = 1;
        } else {
            text = GetValue();
        }
        // Compared before lastLine is overwritten. With the value "12" asked for twice, the first
        // call leaves `*unchanged` at 0 and the second sets it to 1.
        if (unchanged && lastLine && text == *lastLine) *unchanged = 1;
        lastLine = text;
        return text;
    });
}

// ---- document ----------------------------------------------------------------------------------------

std::wstring OndixDocumentElement::GetSpokenName(platform::Point physical, const Walker& walker,
                                                 const Cache* cacheRequest, int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    bool sameFlag = false;
    // The point arrives in physical coordinates; everything below, the search as well as the
    // rectangle test, uses the converted one.
    const Point point = LogicalPoint(element, physical);
    // This property chooses the way: if it reads true and there is a child, the children are
    // searched, otherwise the text line is read.
    ElementPtr first = ReadsTrue(element->getCurrent<bool>(platform::property::IsDataValidForForm))
                           ? FirstChildOf(walker, element, cacheRequest)
                           : nullptr;
    if (first) {
        // A document that cannot take the focus skips the search and stays without text.
        if (IsFocusable(element)) {
            bool found = false;
            GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, false, true, true, nullptr, nullptr,
                              nullptr);
        }
        sameFlag = true;
    } else {
        // Holds until a line really lies under the point, so a pointer beside the text brings
        // nothing new.
        sameFlag = true;
        TextRangePtr range = LineRangeAt(CachedPattern<platform::TextPattern>(element), point);
        std::optional<Rect> lineRect = FirstRangeRect(range);
        // The line found for a point need not contain it, hence the test against its rectangle.
        if (lineRect && lineRect->contains(point)) {
            // Must come before lastPointRange is replaced below, or each line would equal itself.
            sameFlag = lastPointRange && SameRange(lastPointRange, range);
            std::optional<Rect> bounds = CurrentBounds(element);
            // Only a line wholly inside the document is read. A line from 90 to 110 in a document
            // that ends at 100 is cut to 90-100 by the intersection, differs from the original and
            // is skipped, and lastPointRange keeps its old value.
            if (bounds && platform::intersectRects(*lineRect, *bounds) == *lineRect) {
                std::wstring line = RangeText(range);
                if (!line.empty()) {
                    text = line;
                    // These characters stand for embedded objects in the text. A line made of
                    // nothing else ends up empty and is marked as unchanged.
                    const int removed = RemoveObjectReplacementChars(text, false);
                    if (removed > 0 && text.empty()) sameFlag = true;
                }
                lastPointRange = range;
            }
        }
    }
    return SpokenNameProtocol(text, unchanged, sameFlag);
}

std::wstring OndixDocumentElement::GetSpokenValue(const Walker& walker, const Cache* cacheRequest) {
    return CaretTextForSpeech(walker, cacheRequest);
}

std::wstring OndixDocumentElement::GetTextAtCaret(const Walker& walker, const Cache* cacheRequest,
                                                  std::wstring* secondary, int* caretStart, int* caretEnd) {
    return Guarded([&] {
        std::wstring text;
        const bool found =
            FindCaretText(*this, walker, cacheRequest, element, &text, secondary, caretStart, caretEnd);
        if (!found) {
            // An editable document without caret text is reported as a blank line: the word for it
            // is appended to the secondary text, and the caret is put at 0.
            if (elementKind == kEditableDocument) {
                if (secondary) *secondary += BlankLineWord();
                if (caretStart) *caretStart = 0;
                if (caretEnd) *caretEnd = 0;
            } else {
                text = GetValue();
                if (!text.empty()) {
                    // The value was not found through the caret, so -1 replaces both positions. If
                    // the value is empty too, they stay as FindCaretText left them.
                    if (caretStart) *caretStart = -1;
                    if (caretEnd) *caretEnd = -1;
                }
            }
        }
        lastCaretText = text;
        return text;
    });
}

std::wstring OndixDocumentElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return EmptyLineUnchanged(unchanged);
}

std::wstring OndixDocumentElement::GetSpokenRole() { return std::wstring(); }

// ---- group -------------------------------------------------------------------------------------------

platform::ElementPtr OndixGroupElement::GetTargetElement(platform::Point, const Walker& walker,
                                                         const Cache* cacheRequest) {
    return Guarded([&]() -> platform::ElementPtr {
        // A group that can take the focus itself needs no substitute. Otherwise only the direct
        // parent is tried, not the ancestors above it.
        if (IsFocusable(element)) return nullptr;
        ElementPtr parent = ParentOf(walker, element, cacheRequest);
        if (parent && IsFocusable(parent)) return parent;
        return nullptr;
    });
}

std::wstring OndixGroupElement::GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                              int* unchanged, int* empty) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    const bool controlElement = ReadsTrue(element->cachedIsControlElement());
    // The pattern is asked for only on a control element, so `invokable` implies `controlElement`.
    const bool invokable = controlElement && CurrentPattern<platform::InvokePattern>(element);
    ElementPtr first;
    if (IsFocusable(element)) {
        text = GetName();
    } else if (invokable && (first = FirstChildOf(walker, element, cacheRequest))) {
        std::optional<Rect> rect = CurrentBounds(element);
        // An empty rectangle can contain no point, so it is let through and the search is left to
        // decide.
        if (rect && (rect->isEmpty() || rect->contains(point))) {
            bool found = false;
            int count = 0;
            GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, false, true, false, nullptr, nullptr,
                              &count);
        }
    } else if (controlElement && !invokable) {
        text = GetName();
    }
    // `*empty` is only ever set to 1 here, never reset, so the caller has to clear it first.
    if (text.empty() && empty) *empty = 1;
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixGroupElement::GetTextAtCaret(const Walker& walker, const Cache* cacheRequest,
                                               std::wstring* secondary, int* caretStart, int* caretEnd) {
    return Guarded([&] {
        std::wstring text;
        // If the caret gives nothing, the value is used with -1 for both positions, as in a
        // document that is not editable.
        if (!FindCaretText(*this, walker, cacheRequest, element, &text, secondary, caretStart, caretEnd)) {
            text = GetValue();
            if (!text.empty()) {
                if (caretStart) *caretStart = -1;
                if (caretEnd) *caretEnd = -1;
            }
        }
        lastCaretText = text;
        return text;
    });
}

std::wstring OndixGroupElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

// ---- hyperlink ---------------------------------------------------------------------------------------

std::wstring OndixHyperlinkElement::GetSpokenName(platform::Point point, const Walker& walker,
                                                  const Cache* cacheRequest, int* unchanged, int* empty) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    std::wstring name = GetName();
    if (CurrentPattern<platform::InvokePattern>(element)) {
        std::optional<Rect> rect = CurrentBounds(element);
        if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
            bool found = false;
            // A named link falls back to its name only if the search counted something but gave no
            // text. A nameless one is searched with other flags and falls back to its value.
            if (!name.empty()) {
                int count = 0;
                GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, false, false, false, nullptr,
                                  rect ? &*rect : nullptr, &count);
                if (count > 0 && text.empty()) text = name;
            } else {
                GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, true, true, true, nullptr,
                                  nullptr, nullptr);
                if (text.empty()) text = GetValue();
            }
        }
    } else {
        text = name;
        if (text.empty()) text = GetValue();
    }
    if (text.empty() && empty) *empty = 1;
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixHyperlinkElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return EmptyLineUnchanged(unchanged);
}

// ---- image -------------------------------------------------------------------------------------------

std::wstring OndixImageElement::GetSpokenName(platform::Point point, const Walker&, const Cache*, int* unchanged,
                                              int* empty) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    bool sameFlag = false;
    if (TextRangePtr range = LineRangeAt(CachedPattern<platform::TextPattern>(element), point)) {
        // Compared before the new range is stored, so that staying on one line of the image can be
        // told from reaching another.
        sameFlag = lastPointRange && SameRange(lastPointRange, range);
        lastPointRange = range;
        text = RangeText(range);
        RemoveObjectReplacementChars(text, false);
    }
    // Reached without a text line, or when the line held only replacement characters. The name is
    // then passed on as unchanged.
    if (text.empty()) {
        sameFlag = true;
        text = GetName();
        if (text.empty() && empty) *empty = 1;
    }
    return SpokenNameProtocol(text, unchanged, sameFlag);
}

std::wstring OndixImageElement::GetSpokenValue(const Walker& walker, const Cache* cacheRequest) {
    return CaretTextForSpeech(walker, cacheRequest);
}

std::wstring OndixImageElement::GetTextAtCaret(const Walker&, const Cache*, std::wstring*, int*, int*) {
    return Guarded([&] { return ValueCaretText(); });
}

std::wstring OndixImageElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

// ---- window ------------------------------------------------------------------------------------------

std::wstring OndixWindowElement::GetSpokenName(platform::Point, const Walker&, const Cache*, int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    // Having the Window pattern decides first: a window that is not modal stays silent even if it
    // could also be invoked.
    if (auto window = CurrentPattern<platform::WindowPattern>(element)) {
        if (ReadsTrue(window->currentIsModal())) text = GetName();
    } else if (CurrentPattern<platform::InvokePattern>(element)) {
        text = GetName();
    }
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixWindowElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }
