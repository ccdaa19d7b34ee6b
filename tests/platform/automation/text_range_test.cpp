// Text patterns and ranges of the fake back end: units, moves at the ends, comparisons, geometry,
// selection and caret.
#include <gtest/gtest.h>

#include "platform/fake/fake_automation.h"

using namespace platform;

namespace {

// Offsets:  "One two, three.\n" 0-15, "Second line\n" 16-27, "\n" 28, "Last" 29-32; length 33.
const std::wstring kText = L"One two, three.\nSecond line\n\nLast";

// Checks how text ranges behave on one known text of 33 characters, served by a document node in a
// fake automation tree. Tests build a range from character offsets with range(), act on it, and
// read the result back through where() or getText(). Both helpers rely on the pattern fetched once
// in SetUp(), which keeps following the node: when a test changes the text or its options through
// doc, that pattern and the ranges already made from it see the change.
class TextRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeTextOptions options;
        // The caret test needs TextPattern2, and a node whose text is set without options returns
        // null for that pattern.
        options.pattern2 = true;
        // Format changes at 4 and 9 cut the text into the runs 0-3, 4-8 and 9-32; the middle one
        // is "two, ".
        options.formatRuns = {4, 9};
        doc = &fake.root().add(controltype::Document, L"doc").rect(100, 200, 400, 100).text(kText, options);
        text = fake.elementFor(*doc)->getCurrentPatternAs<TextPattern2>().value();
        ASSERT_TRUE(text);
    }

    // Builds the range [start, end) from the document range: collapse it to (0,0), push End out,
    // then pull Start up. End must go first, because a Start that passes End drags it along. With
    // Start first, range(4, 7) would go to (4,4) and then to (4,11).
    TextRangePtr range(int start, int end) {
        TextRangePtr r = text->documentRange().value();
        r->moveEndpointByRange(TextEndpoint::End, r, TextEndpoint::Start);
        r->moveEndpointByUnit(TextEndpoint::End, TextUnit::Character, end);
        r->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, start);
        return r;
    }

    // Start and end of a range, measured against the document.
    std::pair<int, int> where(const TextRangePtr& r) {
        // compareEndpoints() gives a signed distance in characters, so measured from the
        // document's start it equals the endpoint's own offset.
        TextRangePtr d = text->documentRange().value();
        return {r->compareEndpoints(TextEndpoint::Start, d, TextEndpoint::Start).value(),
                r->compareEndpoints(TextEndpoint::End, d, TextEndpoint::Start).value()};
    }

    FakeAutomation fake;
    FakeNode* doc = nullptr;
    std::shared_ptr<TextPattern2> text;
};

}  // namespace

// An empty range stays empty while it moves: both endpoints land on the same unit boundary, and
// offset 33, after the last character, is a valid place to stop.
TEST_F(TextRangeTest, DegenerateRangeMovesByUnitsAndStopsAtTheEnds) {
    struct Case {
        int pos;
        TextUnit unit;
        int count;
        // Steps really taken, with the sign of count; nearer to zero than count when an end of the
        // text cuts the move short.
        int moved;
        int expected;
    };
    const Case cases[] = {
        {0, TextUnit::Character, 3, 3, 3},
        {31, TextUnit::Character, 5, 2, 33},   // stops at the end
        {2, TextUnit::Character, -5, -2, 0},   // stops at the start
        {0, TextUnit::Word, 2, 2, 7},          // "One " "two"
        {5, TextUnit::Word, -1, -1, 4},        // back to the start of its own word
        {7, TextUnit::Word, 1, 1, 9},          // ", " is one word
        {30, TextUnit::Word, 3, 1, 33},
        {0, TextUnit::Line, 1, 1, 16},
        {0, TextUnit::Line, 10, 4, 33},        // 16, 28 (empty line), 29, end
        {20, TextUnit::Line, -5, -2, 0},
        {5, TextUnit::Format, 1, 1, 9},
        {5, TextUnit::Document, 1, 1, 33},
        {33, TextUnit::Document, 1, 0, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " unit " << int(c.unit) << " count " << c.count);
        TextRangePtr r = range(c.pos, c.pos);
        EXPECT_EQ(r->move(c.unit, c.count).value(), c.moved);
        EXPECT_EQ(where(r), std::make_pair(c.expected, c.expected));
    }
}

// A range with text in it moves from unit to unit and covers the whole unit it lands on, so its
// length changes: "two" (3 characters) becomes ", " (2), and two words back it is "One " (4).
TEST_F(TextRangeTest, RangeMovesAsAWholeUnit) {
    TextRangePtr word = range(4, 7);  // "two"
    EXPECT_EQ(word->move(TextUnit::Word, 1).value(), 1);
    EXPECT_EQ(word->getText().value(), L", ");
    EXPECT_EQ(word->move(TextUnit::Word, -2).value(), -2);
    EXPECT_EQ(word->getText().value(), L"One ");

    TextRangePtr last = range(29, 33);  // the last line cannot move on
    // Unlike an empty range, which may stop at 33, this one needs a further line to cover. There
    // is none, so it reports 0 steps and keeps its text.
    EXPECT_EQ(last->move(TextUnit::Line, 1).value(), 0);
    EXPECT_EQ(last->getText().value(), L"Last");
    // Two lines back from 29 passes the empty line at 28 and lands on 16-27.
    EXPECT_EQ(last->move(TextUnit::Line, -2).value(), -2);
    EXPECT_EQ(last->getText().value(), L"Second line\n");

    TextRangePtr partial = range(5, 6);  // inside "two": normalised to its word first
    // A count of zero leaves both endpoints alone: the range stays at 5 and 6 and does not grow to
    // the word at 4 to 7.
    EXPECT_EQ(partial->move(TextUnit::Word, 0).value(), 0);
    EXPECT_EQ(where(partial), std::make_pair(5, 6));
}

// Each case starts from an empty range, which grows to the unit around its position. At a boundary
// the unit that starts there is taken, so 28 gives the empty line and not the line before it.
// Position 33 has no unit after it: a character gives nothing, a line gives the last one.
TEST_F(TextRangeTest, ExpandToEnclosingUnit) {
    struct Case {
        int pos;
        TextUnit unit;
        std::wstring expected;
    };
    const Case cases[] = {
        {5, TextUnit::Character, L"w"},
        {15, TextUnit::Character, L"\n"},
        {33, TextUnit::Character, L""},        // after the last character
        {5, TextUnit::Word, L"two"},
        {8, TextUnit::Word, L", "},
        {5, TextUnit::Format, L"two, "},
        {20, TextUnit::Line, L"Second line\n"},
        {28, TextUnit::Line, L"\n"},           // the empty line
        {33, TextUnit::Line, L"Last"},         // the caret at the very end: its line
        {20, TextUnit::Paragraph, L"Second line\n"},
        {20, TextUnit::Document, kText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " unit " << int(c.unit));
        TextRangePtr r = range(c.pos, c.pos);
        ASSERT_TRUE(r->expandToEnclosingUnit(c.unit).ok());
        EXPECT_EQ(r->getText().value(), c.expected);
    }

    // After a final line break the caret sits on an empty last line.
    doc->setText(L"ab\n");
    // Offset 3 is the end of the new text, behind the line break. The line found there is the
    // empty one, not "ab".
    TextRangePtr end = range(3, 3);
    end->expandToEnclosingUnit(TextUnit::Line);
    EXPECT_EQ(end->getText().value(), L"");
}

TEST_F(TextRangeTest, CompareAndCompareEndpoints) {
    TextRangePtr a = range(4, 7), b = range(9, 14);
    // The result is this endpoint minus the other, in characters: 4 - 9 = -5, and below 7 - 9 = -2
    // and 14 - 4 = 10.
    EXPECT_EQ(a->compareEndpoints(TextEndpoint::Start, b, TextEndpoint::Start).value(), -5);
    EXPECT_EQ(a->compareEndpoints(TextEndpoint::End, b, TextEndpoint::Start).value(), -2);
    EXPECT_EQ(b->compareEndpoints(TextEndpoint::End, a, TextEndpoint::Start).value(), 10);
    EXPECT_EQ(a->compareEndpoints(TextEndpoint::End, a, TextEndpoint::End).value(), 0);

    TextRangePtr copy = a->clone().value();
    EXPECT_TRUE(a->compare(copy).value());
    copy->move(TextUnit::Character, 1);
    EXPECT_FALSE(a->compare(copy).value());
    EXPECT_EQ(where(a), std::make_pair(4, 7));  // the clone is independent

    FakeNode& other = fake.root().add(controltype::Edit, L"other").text(L"xyz");
    TextRangePtr foreign = fake.elementFor(other)->getCurrentPatternAs<TextPattern>().value()->documentRange().value();
    // Ranges of two different elements simply compare as unequal, but their endpoints have no
    // common measure, so both endpoint calls below report an invalid argument.
    EXPECT_FALSE(a->compare(foreign).value());
    EXPECT_EQ(a->compareEndpoints(TextEndpoint::Start, foreign, TextEndpoint::Start).error(), CallError::InvalidArgument);
    EXPECT_EQ(a->moveEndpointByRange(TextEndpoint::End, foreign, TextEndpoint::End).error(), CallError::InvalidArgument);
}

// An endpoint that crosses its partner takes it along, so Start never ends up behind End and the
// range becomes empty at the new place.
TEST_F(TextRangeTest, MovingAnEndpointPastTheOtherCollapsesTheRange) {
    TextRangePtr r = range(4, 7);
    // End steps from 7 to 4 and then to 0, passing Start at 4.
    EXPECT_EQ(r->moveEndpointByUnit(TextEndpoint::End, TextUnit::Word, -2).value(), -2);
    EXPECT_EQ(where(r), std::make_pair(0, 0));

    r = range(4, 7);
    EXPECT_EQ(r->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, 5).value(), 5);
    EXPECT_EQ(where(r), std::make_pair(9, 9));

    r = range(0, 2);
    // Start already stands at 0, so no step is taken; that is a result of 0 and not an error.
    EXPECT_EQ(r->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, -1).value(), 0);

    r = range(0, 33);
    // Only End moves, from 33 to 16; offset 16 is exclusive, so the line break at 15 is still part
    // of the text.
    ASSERT_TRUE(r->moveEndpointByRange(TextEndpoint::End, range(16, 16), TextEndpoint::Start).ok());
    EXPECT_EQ(r->getText().value(), L"One two, three.\n");
    // The argument caps the number of characters returned.
    EXPECT_EQ(r->getText(3).value(), L"One");
}

TEST_F(TextRangeTest, GeometryFollowsTheLayout) {
    // Character c of line l covers (100 + 8c, 200 + 16l, 8, 16).
    auto rects = range(4, 20)->getBoundingRectangles().value();
    ASSERT_EQ(rects.size(), 2u);
    // The first line contributes offsets 4 to 15, line break included: 12 characters of 8 make a
    // width of 96, starting at 100 + 4 * 8 = 132. The second contributes 16 to 19, which is 32
    // wide.
    EXPECT_EQ(rects[0], (RectD{132, 200, 96, 16}));
    EXPECT_EQ(rects[1], (RectD{100, 216, 32, 16}));
    EXPECT_TRUE(range(5, 5)->getBoundingRectangles().value().empty());

    auto at = [&](int x, int y) { return where(text->rangeFromPoint({x, y}).value()); };
    EXPECT_EQ(at(100 + 8 * 3 + 2, 216 + 5), std::make_pair(19, 19));
    // The end is the offset of the line break, 27. Offset 28 would already belong to the next
    // line.
    EXPECT_EQ(at(490, 216), std::make_pair(27, 27));   // right of the line: its end
    EXPECT_EQ(at(101, 290), std::make_pair(29, 29));   // below the text: the last line
}

TEST_F(TextRangeTest, DegenerateRangeCanReportAZeroWidthRectangle) {
    FakeTextOptions options;
    options.degenerateRangeHasRectangle = true;
    // Sets the same text again with other options; the pattern fetched in SetUp() follows them. By
    // default an empty range has no rectangle at all.
    doc->text(kText, options);
    auto rects = range(18, 18)->getBoundingRectangles().value();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (RectD{116, 216, 0, 16}));
}

TEST_F(TextRangeTest, SelectionAndCaret) {
    doc->select(4, 7);
    auto selection = text->getSelection().value();
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection[0]->getText().value(), L"two");

    doc->setCaret(9);
    auto caret = text->getCaretRange().value();
    EXPECT_FALSE(caret.isActive);  // not focused
    EXPECT_EQ(where(caret.range), std::make_pair(9, 9));
    fake.setFocus(doc, false);
    EXPECT_TRUE(text->getCaretRange().value().isActive);
    // Setting the caret replaces the earlier selection with an empty range at the caret, so the
    // list still has one entry.
    EXPECT_EQ(where(text->getSelection().value()[0]), std::make_pair(9, 9));

    FakeNode& plain = fake.root().add(controltype::Edit, L"plain").text(L"abc");
    EXPECT_EQ(fake.elementFor(plain)->getCurrentPattern(pattern::Text2).value(), nullptr);

    FakeTextOptions none;
    none.selection = SupportedTextSelection::None;
    doc->text(kText, none);
    // Without selection support the call still succeeds and gives an empty list.
    EXPECT_TRUE(text->getSelection().value().empty());
    EXPECT_EQ(text->supportedTextSelection().value(), SupportedTextSelection::None);
}

TEST_F(TextRangeTest, RangesSurviveTextChangesAndFailWhenTheElementGoes) {
    TextRangePtr r = range(20, 30);
    doc->setText(L"short");
    // Both endpoints, 20 and 30, now lie beyond the 5 characters of the new text, so the range
    // reads as empty and does not fail.
    EXPECT_EQ(r->getText().value(), L"");
    doc->remove();
    EXPECT_EQ(r->getText().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(text->documentRange().error(), CallError::ElementNotAvailable);
}
