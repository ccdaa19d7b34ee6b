/*
 * Picks what is read when the pointer rests on a plain text or a pane. GetTargetElement either
 * names another element to read or returns null, which keeps this one, and GetSpokenName then
 * builds the words for the element chosen. For texts that choice depends on fromPointer, which
 * must be set before the call, and on which element offers a text pattern. lastPointRange and the
 * last spoken name carry over between calls, so that an unmoved reading can be reported as
 * unchanged. Panes also set recogniseImage while naming themselves, so that flag is current only
 * after GetSpokenName.
 */
#include "reader/elements/TextPaneElements.h"

#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/ElementTreeSearch.h"
#include "reader/speech/SpeechMarkup.h"

using namespace elements;
using platform::TextUnit;

// ---- text --------------------------------------------------------------------------------------------

platform::ElementPtr OndixTextElement::GetTargetElement(platform::Point physical, const Walker& walker,
                                                        const Cache* cacheRequest) {
    const Point point = LogicalPoint(element, physical);
    // A text pattern of its own lets GetSpokenName find the words by range, so no descendant is
    // looked for and null keeps this element.
    if (CachedPattern<platform::TextPattern>(element)) return nullptr;
    ElementPtr first = FirstChildOf(walker, element, cacheRequest);
    if (!first) return nullptr;
    int found = 0;
    return FindElementAtPoint(point, walker, cacheRequest, first, &found);
}

// The live name wins; the cached one from GetName serves only when the live name comes back empty.
std::wstring OndixTextElement::GetLabel(const Walker&, const Cache*) {
    return Guarded([&] {
        std::wstring now = CurrentName(element);
        return now.empty() ? GetName() : now;
    });
}

std::wstring OndixTextElement::GetDescription(const Walker&) { return std::wstring(); }

std::wstring OndixTextElement::GetSpokenValue(const Walker&, const Cache*) { return std::wstring(); }

std::wstring OndixTextElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

std::wstring OndixTextElement::GetSpokenRole() { return std::wstring(); }

namespace {

// How the text under the point was found.
struct RangeReading {
    std::wstring text;
    // Passed to SpokenNameProtocol: whether the range equals the one read last time, or true for
    // the name fallback, which has no range to compare.
    bool sameFlag = false;
    // True means the search is settled even if text is empty: the method then stays silent instead
    // of falling back to the name.
    bool resolved = false;
};

}  // namespace

// Tries a text range first, from this element or its parent, and leaves the outcome in r. An
// unresolved outcome falls back to the cached name and then to the descendants' text. Empty text
// at the end counts as unchanged, so nothing new is spoken.
std::wstring OndixTextElement::GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                             int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    RangeReading r;
    // Takes the range as the last one and reads it.
    auto read = [&](const TextRangePtr& range) {
        // The comparison has to come before lastPointRange is overwritten. On the first reading
        // there is nothing to compare, so sameFlag stays false.
        if (lastPointRange) r.sameFlag = SameRange(lastPointRange, range);
        lastPointRange = range;
        std::wstring piece = RangeText(range);
        if (!piece.empty()) r.text += piece;
        const int removed = RemoveObjectReplacementChars(r.text, false);
        // A range that held only object replacement characters, say a single embedded picture,
        // ends up empty with removed at 1 and stays unresolved, so the name is tried. A range that
        // was empty from the start has removed at 0 and counts as resolved, which means silence.
        r.resolved = removed == 0 || !r.text.empty();
    };
    auto rangeAt = [&](const std::shared_ptr<platform::TextPattern>& text) -> TextRangePtr {
        auto range = text->rangeFromPoint(point);
        return range.ok() ? range.value() : nullptr;
    };

    bool fallback = true;  // an unresolved reading falls back to the name and the descendants
    if (fromPointer) {
        if (auto text = CachedPattern<platform::TextPattern>(element)) {
            if (TextRangePtr range = rangeAt(text)) {
                // If the format step fails the reading stays unresolved and the name is used; if
                // only the line step fails it is resolved with no text, and nothing is spoken.
                if (range->expandToEnclosingUnit(TextUnit::Format).ok()) {
                    if (range->expandToEnclosingUnit(TextUnit::Line).ok())
                        read(range);
                    else
                        r.resolved = true;
                }
            }
        } else {
            // Without a text pattern a pointer target gives the empty, unchanged name; even its
            // cached name is not used.
            fallback = false;
        }
    } else if (ElementPtr parent = ParentOf(walker, element, cacheRequest)) {
        // A parent with a text pattern supplies the whole line under the point, which may reach
        // beyond this element.
        if (auto parentText = CachedPattern<platform::TextPattern>(parent)) {
            TextRangePtr range = rangeAt(parentText);
            if (range && range->expandToEnclosingUnit(TextUnit::Line).ok()) read(range);
        } else {
            const ElementAutomation objects = CurrentElementAutomation();
            ElementPtr first = FirstChildOf(walker, parent, cacheRequest);
            ElementPtr last = LastChildOf(walker, parent, cacheRequest);
            auto own = CachedPattern<platform::TextPattern>(element);
            if (first && last && objects.automation && own) {
                auto compared = objects.automation->compareElements(first, last);
                // First and last child being the same element means this text is an only child. A
                // failed comparison is treated the same way, and value() is read only after
                // success.
                const bool single = compared.failed() || compared.value();
                TextRangePtr range = rangeAt(own);
                if (single) {
                    if (range) {
                        if (range->expandToEnclosingUnit(TextUnit::Format).failed()) {
                            r.resolved = true;
                        } else if (std::optional<Rect> rect = FirstRangeRect(range)) {
                            if (IsValidRangeRect(*rect) && rect->contains(point)) {
                                read(range);
                            } else {
                                std::optional<Rect> bounds = CurrentBounds(element);
                                // Here the point is off the text run. With a run spanning x 0 to
                                // 80 in an element spanning 0 to 200, a pointer at 150 is over
                                // blank space, so the reading is resolved and silent. An invalid
                                // run rectangle, or one not inside the bounds, leaves it to the
                                // name.
                                r.resolved = IsValidRangeRect(*rect) && bounds && LiesInside(*rect, *bounds);
                            }
                        }
                    }
                } else if (!range) {
                    r.resolved = true;
                } else {
                    range->expandToEnclosingUnit(TextUnit::Format);
                    if (std::optional<Rect> rect = FirstRangeRect(range)) {
                        if (IsValidRangeRect(*rect) && rect->contains(point)) {
                            // Among several children the format run only proves that the pointer
                            // is on text; what gets read is the enclosing paragraph.
                            if (range->expandToEnclosingUnit(TextUnit::Paragraph).failed())
                                r.resolved = true;
                            else
                                read(range);
                        } else {
                            r.resolved = IsValidRangeRect(*rect);
                        }
                    }
                }
            }
        }
    }

    if (fallback && !r.resolved) {
        r.sameFlag = true;
        r.text = GetName();
        if (r.text.empty()) {
            if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
                bool found = false;
                // The three flags are rectangleMode, includeFocusable and descendAfterFound. found
                // is required by the callee, though its result is not used here.
                GetTextUnderPoint(point, walker, cacheRequest, first, &r.text, &found, true, true, false, nullptr,
                                  nullptr, nullptr);
            }
        }
    }
    if (r.text.empty()) return EmptyNameUnchanged(unchanged);
    return SpokenNameProtocol(r.text, unchanged, r.sameFlag);
}

// ---- panes -------------------------------------------------------------------------------------------

platform::ElementPtr OndixPaneElement::GetTargetElement(platform::Point physical, const Walker& walker,
                                                        const Cache* cacheRequest) {
    return Guarded([&]() -> platform::ElementPtr {
        const Point point = LogicalPoint(element, physical);
        // A pane that cannot take focus is read itself, without a walk through its children.
        if (!IsFocusable(element)) return nullptr;
        ElementPtr first = FirstChildOf(walker, element, cacheRequest);
        if (!first) return nullptr;
        std::optional<Rect> clip = CurrentBounds(element);
        int found = 0;
        // If the bounds cannot be read the search runs without a clip. The pointer refers to the
        // local optional, so it is valid only during this call.
        return FindInnermostAtPoint(point, walker, cacheRequest, first, &found, clip ? &*clip : nullptr);
    });
}

std::wstring OndixPaneElement::GetSpokenName(platform::Point, const Walker& walker, const Cache* cacheRequest,
                                             int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    if (FirstChildOf(walker, element, cacheRequest)) {
        // Reset on each call, because a pane may gain children after an earlier reading asked for
        // recognition. The empty text still passes through the protocol and replaces the last
        // spoken name.
        recogniseImage = false;
    } else {
        text = GetName();
        recogniseImage = true;
    }
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixPaneElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

platform::ElementPtr OndixLookupPaneElement::GetTargetElement(platform::Point physical, const Walker& walker,
                                                              const Cache* cacheRequest) {
    return Guarded([&]() -> platform::ElementPtr {
        const Point point = LogicalPoint(element, physical);
        int found = 0;
        // Starting at the pane itself rather than its first child brings its siblings into the
        // search; neither focusability nor the pane's bounds limit it.
        return FindElementAtPoint(point, walker, cacheRequest, element, &found);
    });
}
