// The caret event that comes with a focus move. Toolkits tell the caret of a text that takes the
// focus (LibreOffice moves the focus from paragraph to paragraph with the caret): the focus reading
// already says the caret's line, so that first caret event of the new focus is shown in large print
// but not spoken again.
#pragma once

#include <cstdint>

#include "platform/automation/automation.h"

// The text queue kind of a caret event that belongs to a focus move (added to kind 1).
constexpr std::int32_t kCaretOfFocusMove = 4;

// The focus moved to `element` (the focus handler, as it queues the focus reading); `caretHolder`
// is the text inside it that holds its caret (a paragraph of a focused web page section), if any.
void NoteFocusMove(const platform::ElementPtr& element, const platform::ElementPtr& caretHolder = nullptr);

// The text of `element` changed (typing, output): a caret event of it after this is a move of its own,
// however soon after the focus move it comes (a key typed at once after the focus arrived).
void NoteTextChange(const platform::ElementPtr& element);

// True for the first caret event of the element the focus moved to last (or of the text holding its
// caret), when it comes within a moment of the move; each later one, and any of another element, is
// a caret move of its own.
bool IsCaretOfFocusMove(const platform::ElementPtr& element);

// The focus came back to the text `element` without a focus move the reader was told of (a menu the
// toolkit never told closing; the platform gives the focus back as the text's caret or text moves).
void NoteFocusReturned(const platform::ElementPtr& element);

// True once, for the first text change of the text the focus last came back to: the reader has not
// seen its caret yet, and what was typed there is known for typing only against the caret as it stands.
bool IsFirstChangeOfReturnedText(const platform::ElementPtr& element);
