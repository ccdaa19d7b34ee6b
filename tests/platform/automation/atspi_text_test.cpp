// Text patterns and text ranges of the AT-SPI2 back end, read against our GTK3 test program's
// entry, three-line text view and label with a link.
#include <cstdlib>
#include <string>

#include "atspi_fixture.h"
#include "platform/automation/automation_patterns.h"

namespace {

using namespace atspitest;
using testsupport::waitFor;

const std::wstring kNotes = L"first line\nsecond line\nthird line";

class AtspiTextTest : public AtspiTest {
protected:
    static void command(const std::string& line) {
        app().send(line);
        ASSERT_FALSE(app().waitForLine("done " + line.substr(0, line.find(' '))).empty()) << line;
    }
    std::shared_ptr<TextPattern2> text(const std::wstring& name, ControlTypeId type) {
        ElementPtr e = control(name, type);
        if (!e) return nullptr;
        auto p = e->getCurrentPatternAs<TextPattern2>();
        return p.ok() ? p.value() : nullptr;
    }
    static std::wstring textOf(const TextRangePtr& range) { return range->getText().valueOr(L"<failed>"); }
    // The offset of a range's start in its text.
    static int offsetOf(const std::shared_ptr<TextPattern2>& text, const TextRangePtr& range) {
        auto document = text->documentRange();
        return range->compareEndpoints(TextEndpoint::Start, document.value(), TextEndpoint::Start).valueOr(-1);
    }
};

TEST_F(AtspiTextTest, EntryCountsCharactersNotBytes) {
    command("settext aé😀b");
    auto entry = text(L"Entry", controltype::Edit);
    ASSERT_TRUE(entry);
    TextRangePtr document;
    ASSERT_TRUE(waitFor([&] {
        auto d = entry->documentRange();
        document = d.ok() ? d.value() : nullptr;
        return document && textOf(document) == L"aé😀b";
    }));
    EXPECT_EQ(document->getText(2).valueOr(L""), L"aé");

    // Character by character through the whole text, each step one character.
    auto at = document->clone().value();
    ASSERT_TRUE(at->moveEndpointByRange(TextEndpoint::End, at, TextEndpoint::Start).ok());
    const std::wstring expected[] = {L"a", L"é", L"😀", L"b"};
    for (int i = 0; i < 4; ++i) {
        auto one = at->clone().value();
        ASSERT_TRUE(one->expandToEnclosingUnit(TextUnit::Character).ok());
        EXPECT_EQ(textOf(one), expected[i]) << i;
        EXPECT_EQ(at->move(TextUnit::Character, 1).valueOr(0), 1);
    }
    // At the end: no further, and an empty character.
    EXPECT_EQ(at->move(TextUnit::Character, 1).valueOr(-1), 0);
    EXPECT_EQ(at->compareEndpoints(TextEndpoint::Start, document, TextEndpoint::End).valueOr(-1), 0);
    ASSERT_TRUE(at->expandToEnclosingUnit(TextUnit::Character).ok());
    EXPECT_EQ(textOf(at), L"");
    EXPECT_EQ(at->move(TextUnit::Character, -10).valueOr(0), -4);
    EXPECT_EQ(at->moveEndpointByUnit(TextEndpoint::End, TextUnit::Character, 3).valueOr(0), 3);
    EXPECT_EQ(textOf(at), L"aé😀");

    // An embedded-object character stays in the text as it is.
    command("settext x\xEF\xBF\xBCy");
    ASSERT_TRUE(waitFor([&] { return textOf(entry->documentRange().value()) == L"x\uFFFCy"; }));
    command("settext");
}

TEST_F(AtspiTextTest, TextViewMovesByWordLineAndDocument) {
    auto notes = text(L"Notes", controltype::Document);
    ASSERT_TRUE(notes);
    auto document = notes->documentRange().value();
    ASSERT_TRUE(document);
    EXPECT_EQ(textOf(document), kNotes);

    auto range = document->clone().value();
    ASSERT_TRUE(range->expandToEnclosingUnit(TextUnit::Word).ok());
    EXPECT_EQ(textOf(range).substr(0, 5), L"first");
    EXPECT_EQ(range->move(TextUnit::Word, 1).valueOr(0), 1);
    EXPECT_EQ(textOf(range).substr(0, 4), L"line");
    EXPECT_EQ(range->move(TextUnit::Word, 1).valueOr(0), 1);
    EXPECT_EQ(textOf(range).substr(0, 6), L"second");
    EXPECT_EQ(range->move(TextUnit::Word, -2).valueOr(0), -2);
    EXPECT_EQ(textOf(range).substr(0, 5), L"first");

    // Lines hold their line break; a move past the last line stops there and says how far it went.
    ASSERT_TRUE(range->expandToEnclosingUnit(TextUnit::Line).ok());
    EXPECT_EQ(textOf(range), L"first line\n");
    EXPECT_EQ(range->move(TextUnit::Line, 1).valueOr(0), 1);
    EXPECT_EQ(textOf(range), L"second line\n");
    EXPECT_EQ(range->move(TextUnit::Line, 5).valueOr(0), 1);
    EXPECT_EQ(textOf(range), L"third line");
    EXPECT_EQ(range->move(TextUnit::Line, -5).valueOr(0), -2);
    EXPECT_EQ(textOf(range), L"first line\n");

    // Paragraphs are the lines here; the document is everything, and moving by it goes nowhere.
    ASSERT_TRUE(range->expandToEnclosingUnit(TextUnit::Paragraph).ok());
    EXPECT_EQ(textOf(range), L"first line\n");
    ASSERT_TRUE(range->expandToEnclosingUnit(TextUnit::Document).ok());
    EXPECT_TRUE(range->compare(document).valueOr(false));
    EXPECT_EQ(range->move(TextUnit::Document, 1).valueOr(-1), 0);

    // Growing the end by lines from a degenerate range at the start.
    auto grow = document->clone().value();
    ASSERT_TRUE(grow->moveEndpointByRange(TextEndpoint::End, grow, TextEndpoint::Start).ok());
    EXPECT_EQ(grow->moveEndpointByUnit(TextEndpoint::End, TextUnit::Line, 2).valueOr(0), 2);
    EXPECT_EQ(textOf(grow), L"first line\nsecond line\n");
    // Moving the start past the end drags the end along.
    EXPECT_EQ(grow->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Document, 1).valueOr(0), 1);
    EXPECT_EQ(textOf(grow), L"");
}

TEST_F(AtspiTextTest, RectanglesLieInsideTheWidgetAndPointsFindTheirLine) {
    ElementPtr notesElement = control(L"Notes", controltype::Document);
    ASSERT_TRUE(notesElement);
    auto notes = notesElement->getCurrentPatternAs<TextPattern2>().value();
    ASSERT_TRUE(notes);
    const RectD box = notesElement->currentBoundingRectangle().value();
    auto document = notes->documentRange().value();

    auto rects = document->getBoundingRectangles();
    ASSERT_TRUE(rects.ok());
    ASSERT_EQ(rects.value().size(), 3u);
    for (std::size_t i = 0; i < rects.value().size(); ++i) {
        const RectD& r = rects.value()[i];
        SCOPED_TRACE(i);
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
        EXPECT_GE(r.left, box.left);
        EXPECT_GE(r.top, box.top);
        EXPECT_LE(r.left + r.width, box.left + box.width);
        EXPECT_LE(r.top + r.height, box.top + box.height);
        if (i > 0) { EXPECT_GE(r.top, rects.value()[i - 1].top + rects.value()[i - 1].height - 1); }
    }
    auto caret = document->clone().value();
    ASSERT_TRUE(caret->moveEndpointByRange(TextEndpoint::End, caret, TextEndpoint::Start).ok());
    EXPECT_TRUE(caret->getBoundingRectangles().value().empty());

    // The middle of each line's rectangle lies in that line.
    const std::wstring lines[] = {L"first line\n", L"second line\n", L"third line"};
    for (std::size_t i = 0; i < 3; ++i) {
        const RectD& r = rects.value()[i];
        auto at = notes->rangeFromPoint(Point{int(r.left + r.width / 2), int(r.top + r.height / 2)});
        ASSERT_TRUE(at.ok() && at.value());
        EXPECT_EQ(textOf(at.value()), L"");
        ASSERT_TRUE(at.value()->expandToEnclosingUnit(TextUnit::Line).ok());
        EXPECT_EQ(textOf(at.value()), lines[i]);
    }
    // A point below the text, still in the widget, lands in the text.
    auto below = notes->rangeFromPoint(Point{int(box.left + 2), int(box.top + box.height - 2)});
    ASSERT_TRUE(below.ok() && below.value());
    const int offset = offsetOf(notes, below.value());
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, int(kNotes.size()));

    // All three lines show.
    auto visible = notes->getVisibleRanges();
    ASSERT_TRUE(visible.ok());
    ASSERT_EQ(visible.value().size(), 1u);
    EXPECT_EQ(textOf(visible.value()[0]), kNotes);
}

TEST_F(AtspiTextTest, SelectionAndCaret) {
    auto notes = text(L"Notes", controltype::Document);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->supportedTextSelection().valueOr(SupportedTextSelection::None), SupportedTextSelection::Single);
    command("select 6 10");
    ASSERT_TRUE(waitFor([&] {
        auto s = notes->getSelection();
        return s.ok() && s.value().size() == 1 && textOf(s.value()[0]) == L"line";
    }));
    // No selection: one degenerate range at the caret (the selection's end, where GTK leaves it).
    command("select 13 13");
    ASSERT_TRUE(waitFor([&] {
        auto s = notes->getSelection();
        return s.ok() && s.value().size() == 1 && offsetOf(notes, s.value()[0]) == 13 && textOf(s.value()[0]).empty();
    }));

    // The entry's caret after keys typed into the focused entry: active, where the keys left it.
    ElementPtr entryElement = control(L"Entry", controltype::Edit);
    ASSERT_TRUE(entryElement);
    auto entry = entryElement->getCurrentPatternAs<TextPattern2>().value();
    command("settext hello");
    command("focus entry");
    ASSERT_TRUE(waitFor([&] { return entryElement->currentHasKeyboardFocus().valueOr(false); }));
    ASSERT_EQ(std::system("xdotool search --sync --name 'Ondix GTK Test' windowactivate --sync "
                          "key --delay 20 End Left Left"), 0);
    ASSERT_TRUE(waitFor([&] {
        auto caret = entry->getCaretRange();
        return caret.ok() && caret.value().isActive && offsetOf(entry, caret.value().range) == 3;
    }));
    auto range = entry->getCaretRange().value().range;
    ASSERT_TRUE(range->expandToEnclosingUnit(TextUnit::Character).ok());
    EXPECT_EQ(textOf(range), L"l");

    // The caret of a text without the focus is not active.
    auto inactive = notes->getCaretRange();
    ASSERT_TRUE(inactive.ok());
    EXPECT_FALSE(inactive.value().isActive);
    command("settext");
}

TEST_F(AtspiTextTest, LinksEncloseTheirTextAndGiveTheirRange) {
    ElementPtr label = control(L"Read the guide first", controltype::Text);
    ASSERT_TRUE(label);
    auto text = label->getCurrentPatternAs<TextPattern>().value();
    ASSERT_TRUE(text);
    auto document = text->documentRange().value();
    ASSERT_EQ(textOf(document), L"Read the guide first");

    // The word "guide" lies inside the link; "Read" does not.
    auto guide = document->clone().value();
    ASSERT_TRUE(guide->moveEndpointByRange(TextEndpoint::End, guide, TextEndpoint::Start).ok());
    ASSERT_EQ(guide->move(TextUnit::Character, 9).valueOr(0), 9);
    ASSERT_TRUE(guide->moveEndpointByUnit(TextEndpoint::End, TextUnit::Character, 5).ok());
    ASSERT_EQ(textOf(guide), L"guide");
    auto link = guide->getEnclosingElement();
    ASSERT_TRUE(link.ok() && link.value());
    EXPECT_EQ(link.value()->currentControlType().valueOr(0), controltype::Hyperlink);

    auto read = document->clone().value();
    ASSERT_TRUE(read->expandToEnclosingUnit(TextUnit::Word).ok());
    auto self = read->getEnclosingElement();
    ASSERT_TRUE(self.ok() && self.value());
    EXPECT_TRUE(automation().compareElements(self.value(), label).valueOr(false));

    // The link's own range, the label's whole text for itself, and a refusal for anything else.
    auto linkRange = text->rangeFromChild(link.value());
    ASSERT_TRUE(linkRange.ok() && linkRange.value());
    EXPECT_EQ(textOf(linkRange.value()), L"the guide");
    auto whole = text->rangeFromChild(label);
    ASSERT_TRUE(whole.ok() && whole.value());
    EXPECT_TRUE(whole.value()->compare(document).valueOr(false));
    EXPECT_EQ(text->rangeFromChild(control(L"Press", controltype::Button)).error(), CallError::InvalidArgument);

    // Ranges of different texts do not mix.
    auto notes = control(L"Notes", controltype::Document)->getCurrentPatternAs<TextPattern>().value();
    auto other = notes->documentRange().value();
    EXPECT_EQ(document->compareEndpoints(TextEndpoint::Start, other, TextEndpoint::Start).error(),
              CallError::InvalidArgument);
    EXPECT_EQ(document->moveEndpointByRange(TextEndpoint::Start, other, TextEndpoint::End).error(),
              CallError::InvalidArgument);
    EXPECT_FALSE(document->compare(other).valueOr(true));
}

}  // namespace
