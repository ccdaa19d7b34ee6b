/*
 * Keeps one told caret per thread, an element and an offset, which ToldCaretScope sets and later
 * puts back. ToldCaretRange answers from that state, while CaretStandsAsTold is handed its offset
 * and compares it with the live selection; both build their range with RangeAtOffset.
 */
#include "reader/elements/ToldCaret.h"

#include <utility>

#include "reader/elements/ElementAutomation.h"

namespace {
thread_local platform::ElementPtr toldElement;
thread_local int toldOffset = -1;
}  // namespace

ToldCaretScope::ToldCaretScope(platform::ElementPtr element, int offset)
    : previousElement_(std::move(toldElement)), previousOffset_(toldOffset) {
    // A negative offset clears both values, so an inner scope that tells nothing hides the outer
    // one's caret until its destructor puts it back.
    toldElement = offset >= 0 ? std::move(element) : nullptr;
    toldOffset = offset >= 0 ? offset : -1;
}

ToldCaretScope::~ToldCaretScope() {
    toldElement = std::move(previousElement_);
    toldOffset = previousOffset_;
}

platform::TextRangePtr ToldCaretRange(const platform::ElementPtr& element, const platform::TextRangePtr& document) {
    if (!toldElement || toldOffset < 0 || !element || !document) return nullptr;
    if (element != toldElement && !SameElement(CurrentElementAutomation(), element, toldElement)) return nullptr;
    return RangeAtOffset(document, toldOffset);
}

bool CaretStandsAsTold(const platform::ElementPtr& element, int offset) {
    if (!element || offset < 0) return true;
    auto pattern = element->getCurrentPatternAs<platform::TextPattern>();
    if (pattern.failed() || !pattern.value()) return true;
    const std::shared_ptr<platform::TextPattern>& text = pattern.value();
    auto document = text->documentRange();
    if (document.failed() || !document.value()) return true;
    auto selection = text->getSelection();
    if (selection.failed() || selection.value().empty() || !selection.value().front()) return true;
    const platform::TextRangePtr told = RangeAtOffset(document.value(), offset);
    if (!told) return true;
    // Only the start of the first selection counts: an offset of 7 against a selection starting at
    // 4 compares unequal, hence false.
    auto compared = selection.value().front()->compareEndpoints(platform::TextEndpoint::Start, told,
                                                                platform::TextEndpoint::Start);
    return compared.failed() || compared.value() == 0;
}

platform::TextRangePtr RangeAtOffset(const platform::TextRangePtr& document, int offset) {
    if (!document || offset < 0) return nullptr;
    auto start = document->clone();
    if (start.failed() || !start.value()) return nullptr;
    platform::TextRangePtr range = start.value();
    // Collapsed to its start, the clone stays empty as it moves, and `document` itself is left as
    // it was.
    if (range->moveEndpointByRange(platform::TextEndpoint::End, document, platform::TextEndpoint::Start).failed())
        return nullptr;
    if (offset > 0) {
        auto moved = range->move(platform::TextUnit::Character, offset);
        // The move returns the units it really went: offset 5 in a text of 3 characters comes back
        // smaller, so the answer is null and not a caret at the text's end.
        if (moved.failed() || moved.value() != offset) return nullptr;
    }
    return range;
}
