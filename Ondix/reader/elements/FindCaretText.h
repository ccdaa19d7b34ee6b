// The caret search of the text controls: the line around the caret of an editable element (or of
// the first element in its subtree with an active caret) and what the caret move asks to speak.
#pragma once

#include <string>

#include "reader/elements/OndixElement.h"

// Looks at `start`, then depth first through its subtree and, unless `start` is `self`'s own
// element, on through its next siblings, for an element with a caret. On success `main` gets the
// caret's line (the part before the caret, then the part from the caret on, and one blank), the
// caret offsets its place in it, and `secondary` what to speak: the character after the caret for a
// move within the line, the whole line for a move to another line (told apart by `self`'s
// lastCaretRange, which is updated), the blank-line word for an empty line, nothing for a move to
// the end of the same line. `main`, `secondary`, `caretStart` and `caretEnd` may be null (without
// `main` nothing is found). Throws the int kElementNotAvailable on an unexpected exception.
bool FindCaretText(OndixElement& self, const OndixElement::Walker& walker, const platform::CacheRequest* cacheRequest,
                   const platform::ElementPtr& start, std::wstring* main, std::wstring* secondary, int* caretStart,
                   int* caretEnd);
