// The edit family over the text pattern: edits, terminals and WPF text views.
#include "reader/elements/EditElements.h"

#include "platform/core/desktop.h"
#include "reader/elements/ElementSupport.h"

using namespace elements;

// The base constructor has taken over wrapped by now, so the body reads the stored element
// instead. The scale is the window's DPI over the system DPI: 144 over 96 gives 1.5. With no
// window, or a system DPI of 0, dpiScale keeps the value the base gave it.
OndixEditElement::OndixEditElement(platform::ElementPtr wrapped, platform::ControlTypeId type, std::int32_t kind)
    : OndixElement(std::move(wrapped), type, kind) {
    std::optional<platform::NativeWindowHandle> window = CachedWindow(element);
    if (window && *window) {
        auto desktop = platform::desktop();
        const int systemDpi = desktop->systemDpi();
        if (systemDpi > 0)
            dpiScale = static_cast<float>(desktop->dpiForWindow(*window)) / static_cast<float>(systemDpi);
    }
    // The factory returns most edits before the step that clears this flag for other types, so it
    // has to be cleared here.
    readPrecedingLabel = false;
}

std::wstring OndixEditElement::GetValue() {
    return Guarded([&] {
        // Either part may be missing: name "Find" with value "cat" gives "Find : cat", and the
        // separator is left out when one of them is empty.
        std::wstring text = GetName();
        std::wstring value = OndixElement::GetValue();
        if (!value.empty()) {
            if (!text.empty()) text += L" : ";
            text += value;
        }
        return text;
    });
}

std::wstring OndixEditElement::GetSpokenValue(const Walker& walker, const Cache* cacheRequest) {
    return CaretTextForSpeech(walker, cacheRequest);
}

std::wstring OndixEditElement::GetTextAtCaret(const Walker& walker, const Cache* cacheRequest,
                                              std::wstring* secondary, int* caretStart, int* caretEnd) {
    return EditCaretText(walker, cacheRequest, secondary, caretStart, caretEnd);
}

// Asks the text pattern for the range at the point, widens it to its line and reads that. Without
// a pattern the whole GetValue text stands in. lastPointRange and lastLine carry the previous
// answer from call to call, so the order of compare and store matters here.
std::wstring OndixEditElement::GetLineAtPoint(platform::Point point, int* unchanged) {
    return Guarded([&] {
        if (unchanged) *unchanged = 0;
        std::wstring text;
        bool same = false, read = false;
        if (auto pattern = CachedPattern<platform::TextPattern>(element)) {
            auto range = pattern->rangeFromPoint(point);
            if (range.ok() && range.value() &&
                range.value()->expandToEnclosingUnit(platform::TextUnit::Line).ok()) {
                // Must run before lastPointRange is replaced below, or the range would be compared
                // with itself.
                if (lastPointRange) same = SameRange(lastPointRange, range.value());
                read = true;
                text = RangeText(range.value());
                // U+FFFC is the object replacement character: the line starts with an embedded
                // object, not with text. It counts as nothing read, so a repeat is judged by the
                // text alone.
                if (!text.empty() && text[0] == 0xFFFC) {
                    text.clear();
                    read = false;
                }
                lastPointRange = range.value();
            }
        } else {
            text = GetValue();
        }
        // When a line was read, both range and text must match, so moving between two lines that
        // both say "}" still counts as new. Otherwise equal text is enough. The first call has no
        // lastLine and so is not reported as unchanged.
        if (unchanged && (!read || same) && lastLine && text == *lastLine) *unchanged = 1;
        lastLine = text;
        return text;
    });
}

// With rangePerLine each visible range is tested against the point; without it only the first
// range is used, and its start is moved down line by line until its first rectangle holds the
// point. Both ways end in take, which records the range for the next call.
std::wstring OndixEditElement::VisibleLineAtPoint(platform::Point point, int* unchanged, bool rangePerLine) {
    return Guarded([&] {
        if (unchanged) *unchanged = 0;
        std::wstring text;
        bool same = false, found = false;
        auto pattern = CachedPattern<platform::TextPattern>(element);
        auto ranges = pattern ? pattern->getVisibleRanges()
                              : platform::CallResult<std::vector<TextRangePtr>>(platform::CallError::NotSupported);
        auto take = [&](const TextRangePtr& range) {
            // Compared first, stored afterwards; the other order would make each range equal to
            // itself.
            if (lastPointRange) same = SameRange(lastPointRange, range);
            text = RangeText(range);
            lastPointRange = range;
            found = true;
        };
        if (ranges.ok() && !ranges.value().empty()) {
            if (rangePerLine) {
                for (const TextRangePtr& range : ranges.value()) {
                    std::optional<Rect> rect = range ? FirstRangeRect(range) : std::nullopt;
                    if (!rect || !rect->contains(point)) continue;
                    if (range->expandToEnclosingUnit(platform::TextUnit::Line).failed()) continue;
                    take(range);
                    break;
                }
            } else if (TextRangePtr r = ranges.value().front()) {
                // The step limit ends the loop even if the provider goes on reporting successful
                // moves.
                WalkScope scope;
                while (scope.Step()) {
                    std::optional<Rect> rect = FirstRangeRect(r);
                    if (!rect) break;
                    if (rect->contains(point)) {
                        if (r->expandToEnclosingUnit(platform::TextUnit::Line).ok()) take(r);
                        break;
                    }
                    auto moved = r->moveEndpointByUnit(platform::TextEndpoint::Start, platform::TextUnit::Line, 1);
                    if (moved.failed()) break;
                    if (!(point.y > rect->bottom && moved.value() >= 1)) break;
                }
            }
        }
        // No line under the point leaves text empty; with same set, a second miss in a row is
        // reported as unchanged.
        if (!found) same = true;
        if (unchanged && same && lastLine && text == *lastLine) *unchanged = 1;
        lastLine = text;
        return text;
    });
}

std::wstring OndixMovingTextElement::GetSpokenName(platform::Point, const Walker&, const Cache*, int* unchanged,
                                                   int*) {
    return EmptyNameUnchanged(unchanged);
}

std::wstring OndixMovingTextElement::GetSpokenRole() { return std::wstring(); }

namespace {

constexpr std::size_t kMaxOutputLines = 50;  // the last lines of a long output are spoken

// The text between the line read before and the caret's new line, when the caret went down past
// it; its last kMaxOutputLines lines, without the final line break. Empty when the caret stayed,
// went up, or the text moved under the old range (a terminal drops its top lines as it scrolls).
std::wstring TextPassed(const TextRangePtr& before, const TextRangePtr& now) {
    if (!before || !now) return std::wstring();
    auto gap = before->compareEndpoints(platform::TextEndpoint::End, now, platform::TextEndpoint::Start);
    // A negative result means the old line ends before the new one starts. Zero means the caret's
    // line follows directly, with nothing in between to speak.
    if (gap.failed() || gap.value() >= 0) return std::wstring();
    // The endpoints are moved on a clone, because before is still the caller's range.
    auto passed = before->clone();
    if (passed.failed() || !passed.value()) return std::wstring();
    TextRangePtr range = passed.value();
    if (range->moveEndpointByRange(platform::TextEndpoint::Start, before, platform::TextEndpoint::End).failed() ||
        range->moveEndpointByRange(platform::TextEndpoint::End, now, platform::TextEndpoint::Start).failed())
        return std::wstring();
    std::wstring text = RangeText(range);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    std::size_t from = text.size();
    for (std::size_t lines = 0; from > 0; --from)
        if (text[from - 1] == L'\n' && ++lines == kMaxOutputLines) break;
    return text.substr(from);
}

}  // namespace

std::wstring OndixMovingTextElement::GetTextAtCaret(const Walker& walker, const Cache* cacheRequest,
                                                    std::wstring* secondary, int* caretStart, int* caretEnd) {
    return Guarded([&] {
        // Held across EditCaretText, which can put a new range into lastCaretRange; the old one is
        // needed to find the text in between.
        const TextRangePtr before = lastCaretRange;
        std::wstring text = EditCaretText(walker, cacheRequest, secondary, caretStart, caretEnd);
        // Without a secondary string there is nowhere to put the output. The first caret read has
        // no earlier range, and an unchanged range object means the caret line was not read anew.
        if (secondary && before && lastCaretRange != before) {
            const std::wstring output = TextPassed(before, lastCaretRange);
            // Output goes in front of any secondary text already there, so the two are heard in
            // the order they stand on the screen.
            if (!output.empty()) *secondary = secondary->empty() ? output : output + L"\n" + *secondary;
        }
        return text;
    });
}

std::wstring OndixMovingTextElement::GetLineAtPoint(platform::Point point, int* unchanged) {
    return VisibleLineAtPoint(point, unchanged, false);
}

std::wstring OndixWpfTextViewElement::GetSpokenName(platform::Point, const Walker&, const Cache*, int* unchanged,
                                                    int*) {
    return EmptyNameUnchanged(unchanged);
}

std::wstring OndixWpfTextViewElement::GetSpokenRole() { return std::wstring(); }

std::wstring OndixWpfTextViewElement::GetLineAtPoint(platform::Point point, int* unchanged) {
    return VisibleLineAtPoint(point, unchanged, true);
}
