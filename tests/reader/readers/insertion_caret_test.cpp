// The caret behind typed text: readings of one caret line in the order an application may give
// them, each with whether it was taken before the caret passed what was typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/readers/InsertionCaret.h"

namespace {

struct Reading {
    std::wstring line;
    int caret;
    bool lags;
};

struct Sequence {
    const char* name;
    std::vector<Reading> readings;
};

TEST(InsertionCaret, ReadingsBeforeTheCaretPassedTheTypedTextLag) {
    const std::vector<Sequence> sequences = {
        {"caret moved with the text",
         {{L"He ", 2, false}, {L"Hel ", 3, false}, {L"Hell ", 4, false}, {L"Hello ", 5, false}}},
        {"text told before the caret's move, then the move",
         {{L"He ", 2, false}, {L"Hel ", 2, true}, {L"Hel ", 3, false}}},
        // The caret event of one key read after the next key's text arrived.
        {"next key's text ahead of the caret",
         {{L"Hel ", 3, false}, {L"Hell ", 3, true}, {L"Hello ", 4, true}, {L"Hello ", 5, false}}},
        {"several insertions told together, the caret catching up",
         {{L"Hel ", 3, false}, {L"Hello ", 3, true}, {L"Hello ", 4, true}, {L"Hello ", 4, true},
          {L"Hello ", 5, false}}},
        // "l" typed between "He" and "l": the run of l's leaves the insertion's place open.
        {"typing inside a run of the same character",
         {{L"Hel ", 2, false}, {L"Hell ", 3, false}}},
        {"typing before the text of a line",
         {{L"Dear reader ", 0, false}, {L"HDear reader ", 0, true}, {L"HDear reader ", 1, false},
          {L"HiDear reader ", 2, false}, {L"HiDear reader ", 1, false}}},
        {"first key into an empty text",
         {{L" ", 0, false}, {L"H ", 0, true}, {L"H ", 1, false}}},
        {"a first reading never lags", {{L"Hello ", 0, false}}},
        {"another line", {{L"first ", 5, false}, {L"second line ", 5, false}}},
        {"a caret moved back over text", {{L"Hello ", 5, false}, {L"Hello ", 4, false}}},
        {"deleted text", {{L"Hello ", 5, false}, {L"Hell ", 4, false}}},
        {"no caret in the text", {{L"Hello ", -1, false}, {L"Hello! ", -1, false}}},
    };
    for (const Sequence& sequence : sequences) {
        InsertionCaret typing;
        for (std::size_t i = 0; i < sequence.readings.size(); ++i) {
            const Reading& r = sequence.readings[i];
            EXPECT_EQ(typing.Lags(r.line, r.caret), r.lags) << sequence.name << ", reading " << i + 1;
        }
    }
}

TEST(InsertionCaret, ForgetStartsAfresh) {
    InsertionCaret typing;
    EXPECT_FALSE(typing.Lags(L"He ", 2));
    typing.Forget();
    EXPECT_FALSE(typing.Lags(L"Hel ", 2));  // another element's first reading
}

}  // namespace
