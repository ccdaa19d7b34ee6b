// The caret offset a caret event told, for the reading that event started. Some applications go on
// telling their caret moves with the new offset while they answer a question for the caret with
// none (LibreOffice's paragraphs, for a while): the reading asks the element first and, where it
// answers no caret, takes the told one.
#pragma once

#include "platform/automation/automation.h"

// Stands while one reading runs on this thread: `element`'s caret was told at `offset` (characters;
// a negative offset tells nothing).
class ToldCaretScope {
public:
    ToldCaretScope(platform::ElementPtr element, int offset);
    ~ToldCaretScope();
    ToldCaretScope(const ToldCaretScope&) = delete;
    ToldCaretScope& operator=(const ToldCaretScope&) = delete;

private:
    platform::ElementPtr previousElement_;
    int previousOffset_;
};

// The caret range the event told for `element`, made from its document range `document`: a
// degenerate range at the told offset; null when no scope stands for `element` or the offset lies
// beyond the text.
platform::TextRangePtr ToldCaretRange(const platform::ElementPtr& element, const platform::TextRangePtr& document);

// A degenerate range `offset` characters into `document` (a text's document range); null when the
// text is shorter or the range cannot be made.
platform::TextRangePtr RangeAtOffset(const platform::TextRangePtr& document, int offset);

// False when `element` answers a caret that stands elsewhere than `offset`, the place its last caret
// event told (the application answering from a state its events have passed); true when they agree
// or either is unknown.
bool CaretStandsAsTold(const platform::ElementPtr& element, int offset);
