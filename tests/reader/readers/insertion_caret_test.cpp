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
    TextEventsTold told = {};  // the events since the reading before
    bool cameBack = false;     // the caret told back where the typed text began
    bool asTold = true;        // the caret answered stands where the last caret event told it
};

constexpr TextEventsTold kChange{true, false};
constexpr TextEventsTold kCaret{false, true};
constexpr TextEventsTold kChangeThenCaret{true, true};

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
        // A line read with its break, reached from the empty line after a text's last break.
        {"from an empty line to a line with its break",
         {{L" ", 0, false, kCaret}, {L"First line\n ", 0, false, kCaret}, {L"First line\n ", 1, false, kCaret}}},
        {"a caret moved back over text", {{L"Hello ", 5, false}, {L"Hello ", 4, false}}},
        {"deleted text", {{L"Hello ", 5, false}, {L"Hell ", 4, false}}},
        {"no caret in the text", {{L"Hello ", -1, false}, {L"Hello! ", -1, false}}},
        // Left pressed at once after "d": the caret's move past "d" is never told, only its move back.
        {"caret told back where the typing began",
         {{L"Hello worl ", 10, false, kCaret}, {L"Hello world ", 10, true, kChange},
          {L"Hello world ", 10, false, kCaret, true}}},
        {"text change and the caret's move back read together",
         {{L"Hello worl ", 10, false, kCaret}, {L"Hello world ", 10, false, kChangeThenCaret, true}}},
        // The text ahead of its events: the caret event of "l" (twice) read after "d" arrived; then
        // "d"'s change, then Left.
        {"caret told before the change of text already there",
         {{L"Hello wor ", 9, false, kCaret}, {L"Hello worl ", 9, true, kChange},
          {L"Hello world ", 10, true, kCaret}, {L"Hello world ", 10, true, kCaret},
          {L"Hello world ", 10, true, kChange}, {L"Hello world ", 10, false, kCaret, true}}},
        // Applications tell a caret move twice (the caret and the selection): the caret told on its way
        // through the typed text still lags until it is past it.
        {"caret told on its way past insertions told together",
         {{L"Hel ", 3, false}, {L"Hello ", 3, true, kChange}, {L"Hello ", 4, true, kCaret},
          {L"Hello ", 4, true, kCaret}, {L"Hello ", 5, false, kCaret}}},
        // The caret event told the caret past "H", but the browser still answers the caret before it
        // (its caret catches up with its events later): no move back, nothing to read yet.
        {"caret answered behind the move its event told",
         {{L" ", 0, false, kCaret}, {L"H ", 0, true, kChange}, {L"H ", 0, true, kCaret, false, false}}},
        {"text change and a caret answered behind its told move, read together",
         {{L" ", 0, false, kCaret}, {L"H ", 0, true, kChangeThenCaret, false, false}, {L"H ", 1, false, kCaret}}},
        {"typing before a line's text, its caret told",
         {{L"Dear reader ", 0, false}, {L"HDear reader ", 0, true, kChange}, {L"HDear reader ", 1, false, kCaret},
          {L"HiDear reader ", 1, true, kChange}, {L"HiDear reader ", 2, false, kCaret}}},
    };
    for (const Sequence& sequence : sequences) {
        InsertionCaret typing;
        for (std::size_t i = 0; i < sequence.readings.size(); ++i) {
            const Reading& r = sequence.readings[i];
            int asked = 0;
            const auto asTold = [&] {
                ++asked;
                return r.asTold;
            };
            EXPECT_EQ(typing.Lags(r.line, r.caret, r.told, asTold), r.lags) << sequence.name << ", reading " << i + 1;
            // Asked only of a caret that stands where the typed text began, told after it.
            EXPECT_EQ(asked != 0, r.cameBack || !r.asTold) << sequence.name << ", reading " << i + 1;
            EXPECT_EQ(typing.CameBack(), r.cameBack) << sequence.name << ", reading " << i + 1;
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
