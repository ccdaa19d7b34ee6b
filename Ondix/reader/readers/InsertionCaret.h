// Typing as applications tell it: the inserted text first, the caret's move past it a moment later
// (a browser updates its text, tells the change, then moves its caret; LibreOffice moves its caret
// later still). A reading taken between the two finds the caret still before what was typed, where
// the character after the caret is the typed text itself, not a character the caret came to. This
// follows the caret's line from reading to reading and tells such readings apart.
#pragma once

#include <functional>
#include <string>

// The events that a reading follows (those queued since the reading before).
struct TextEventsTold {
    bool change = false;     // a text change was told
    bool caretLast = false;  // the last event told the caret (after any text change told)
};

class InsertionCaret {
public:
    // One reading of the caret's line (as the element gives it, one blank at its end; an empty text
    // reads as the empty line) and the caret's place in it. True when the caret has not yet passed
    // text inserted where it stood: the move that follows will be read. The first reading of an
    // element (after Forget) never lags. `caretAsTold` is asked only where a caret told after the typed
    // text stands where that text began: false when the application's last caret event told another
    // place (it answers a caret its events have already passed), and the reading then lags.
    bool Lags(const std::wstring& line, int caret, TextEventsTold told = TextEventsTold(),
              const std::function<bool()>& caretAsTold = {});
    // The last reading did not lag because its caret, told after the typed text, stood where that
    // text began: the caret came back there, or the application has not yet laid out what was
    // typed (a browser then reports the caret before it for a moment). Read again to be sure.
    bool CameBack() const { return cameBack_; }
    void Forget();

private:
    std::wstring line_;
    int caret_ = -1;     // the caret at the last reading
    int expected_ = -1;  // where the caret goes once it has passed the text inserted at it
    int from_ = -1;      // where the last insertion the caret has not passed began
    bool changeTold_ = false;  // that insertion's text change was told
    bool cameBack_ = false;
};
