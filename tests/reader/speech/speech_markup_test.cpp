// Cutting text into markup chunks with word marks, and the shared text functions.
#include <gtest/gtest.h>

#include <cstdint>

#include "reader/speech/SpeechMarkup.h"

namespace {

// Offsets are half-open and count characters of the source text: in "Hello world" the second word
// is 6:11, where 11 is the text's length.
std::wstring Mark(int start, int end) {
    return L"<mark name='" + std::to_wstring(start) + L":" + std::to_wstring(end) + L"'/>";
}

struct MarkupCase {
    const char* what;
    std::wstring text;
    // Expected pieces in order; text that yields nothing gives an empty list, which differs from a
    // list holding one empty chunk.
    std::vector<std::wstring> chunks;
};

std::wstring Repeat(wchar_t c, size_t n) { return std::wstring(n, c); }

// In these rows a chunk break drops the blank it falls on, yet offsets still count it: after "x "
// the next mark starts at 2, though the first chunk ends at "x".
TEST(SpeechMarkup, ChunksAndMarks) {
    // Lengths on both sides of the limits: 100 stays whole, 101 is split. A remainder of one joins
    // the last piece, so 151 gives 50, 50 and 51.
    const std::wstring w100 = Repeat(L'a', 100);
    const std::wstring w101 = Repeat(L'b', 101);
    const std::wstring w151 = Repeat(L'c', 151);
    // Shorter than 100, yet it is split when it ends the text, because no delimiter follows it.
    const std::wstring tail60 = Repeat(L'd', 60);
    const std::wstring fifty = Repeat(L'e', 50);
    // The ampersand has to be escaped first, or the one in "&lt;" would be escaped again. Marks
    // ignore the growth: "a<b" stays 0:3 although it is written with six characters. In the last
    // row 44 + 1 + 4 + 1 source characters fill the chunk exactly, so z at offset 50 opens the
    // next.
    const MarkupCase cases[] = {
        {"empty text", L"", {}},
        {"one blank: the empty first word loses its mark", L" ", {L""}},
        {"two words", L"Hello world", {Mark(0, 5) + L"Hello " + Mark(6, 11) + L"world"}},
        {"leading blank keeps the delimiter", L" ab", {L" " + Mark(1, 3) + L"ab"}},
        {"two blanks in a row: no mark for the empty word", L"a  b",
         {Mark(0, 1) + L"a  " + Mark(3, 4) + L"b"}},
        {"escaping in the order &, ', \", <, >", L"a<b & 'c'",
         {Mark(0, 3) + L"a&lt;b " + Mark(4, 5) + L"&amp; " + Mark(6, 9) + L"&apos;c&apos;"}},
        {"quote and greater-than", L"\"x\">", {Mark(0, 4) + L"&quot;x&quot;&gt;"}},
        {"a word of 100 is one piece, a chunk of its own", L"x " + w100 + L" y",
         {Mark(0, 1) + L"x", Mark(2, 102) + w100, Mark(103, 104) + L"y"}},
        {"a word of 101: pieces of 50 and 51, the first marked with the whole word", w101 + L" y",
         {Mark(0, 101) + Repeat(L'b', 50), Repeat(L'b', 51), Mark(102, 103) + L"y"}},
        {"a word of 151: pieces of 50, 50 and 51", w151 + L" z",
         {Mark(0, 151) + Repeat(L'c', 50), Repeat(L'c', 50), Repeat(L'c', 51), Mark(152, 153) + L"z"}},
        {"a last word over 50 without delimiter: pieces of 50, one mark up to the end", L"q " + tail60,
         {Mark(0, 1) + L"q", Mark(2, 62) + Repeat(L'd', 50), Repeat(L'd', 10)}},
        {"a full chunk followed by two blanks leaves an empty last chunk", fifty + L"  ",
         {Mark(0, 50) + fifty, L""}},
        {"chunks hold at most 50 source characters; marks and entities do not count",
         fifty.substr(0, 44) + L" &&&& z",
         {Mark(0, 44) + fifty.substr(0, 44) + L" " + Mark(45, 49) + L"&amp;&amp;&amp;&amp;",
          Mark(50, 51) + L"z"}},
    };
    for (const MarkupCase& c : cases) {
        EXPECT_EQ(BuildSpeechMarkup(c.text, L" "), c.chunks) << c.what;
    }
}

TEST(SpeechMarkup, MarksStayOffsetsOfTheWholeText) {
    // A long text: every word's mark names its own range in the text, across chunk boundaries.
    std::wstring text;
    // The text has 149 characters. Broken between words at 50, it gives chunks of 15, 12, 12 and 1
    // words, hence more than three.
    for (int i = 0; i < 40; ++i) text += (i ? L" w" : L"w") + std::to_wstring(i);
    const auto chunks = BuildSpeechMarkup(text, L" ");
    ASSERT_GT(chunks.size(), 3u);
    std::wstring joined;
    // The bar keeps chunks apart, so a word cut by a chunk boundary would not match its range of
    // the text.
    for (const auto& c : chunks) joined += c + L"|";
    size_t at = 0;
    int words = 0;
    while ((at = joined.find(L"<mark name='", at)) != std::wstring::npos) {
        // Skips the 12 characters of the opening text, so that the search position stands on the
        // first digit.
        at += 12;
        const size_t colon = joined.find(L':', at);
        const size_t quote = joined.find(L'\'', colon);
        const size_t start = std::stoul(joined.substr(at, colon - at));
        const size_t end = std::stoul(joined.substr(colon + 1, quote - colon - 1));
        const std::wstring word = text.substr(start, end - start);
        // The word begins three characters after the closing quote, past '/>.
        EXPECT_EQ(joined.compare(quote + 3, word.size(), word), 0) << "mark " << start << ":" << end;
        ++words;
    }
    // Without this count the loop would also pass if it found no marks.
    EXPECT_EQ(words, 40);
}

// Ten characters go in and ten come out: a blank takes the place of each control character, so
// offsets into the text stay valid.
TEST(SpeechMarkup, ReplaceControlCharacters) {
    std::wstring text = L"a\tb\nc\x7f";
    text += wchar_t(0x1f);
    text += L"\u00e9\u0100\uac00";
    EXPECT_EQ(ReplaceControlCharacters(text), L"a b c  \u00e9\u0100\uac00");
}

// What is no text for the ear becomes a blank in place (offsets kept); letters of every script,
// symbols and emoji stay.
TEST(SpeechMarkup, NonTextCharactersAreTheOnesReplaced) {
    struct Case {
        wchar_t c;
        bool replaced;
    };
    // Several values sit at the edge of a range: 0x9f is replaced and 0xa0 kept, 0xf8ff replaced
    // and 0xf900 kept, 0xfffc replaced and 0xfffd kept. 0x110000 lies just past the last Unicode
    // code point.
    const Case cases[] = {
        {0x00, true},    {0x1b, true},    {0x7f, true},    {0x85, true},    {0x9f, true},
        {0xfffc, true},  {0xfff9, true},  {0xd800, true},  {0xe000, true},  {0xf8ff, true},
        {0xfdd0, true},  {0xfffe, true},  {0x1ffff, true}, {0xf0000, true}, {0x10fffd, true},
        {0x110000, true}, {wchar_t(-1), true},
        {L'a', false},   {0xa0, false},   {0xe9, false},   {0x3b1, false},  {0xac00, false},
        {0x20ac, false}, {0xfffd, false}, {0xf900, false}, {0x1f600, false}, {0x20000, false},
    };
    for (const Case& c : cases) {
        std::wstring text = L"a";
        // Appending a single character keeps 0x00 in the string, where a literal would end at it.
        text += c.c;
        text += L"b";
        const std::wstring out = ReplaceControlCharacters(text);
        // Stops the test here if the length changed, since out[1] is read next.
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[1] == L' ', c.replaced) << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

// A reading with characters that are no text loses them with the blanks and separators they leave
// empty; any other reading is left exactly as it is.
TEST(SpeechMarkup, ReadingsLoseTheirNonTextCharacters) {
    struct Case {
        std::wstring in, out;
    };
    // In the fourth row both placeholders go with their commas, leaving one separator before
    // "link". The doubled blanks and commas of the sixth stay, since it holds no such character.
    const Case cases[] = {
        {L"\ufffc\ufffc\ufffc\ufffc\ufffc\ufffc\ufffc\ufffc", L""},
        {L"\ufffc\ufffc Gallery \ufffc, push button", L"Gallery, push button"},
        {L"Photo \ufffc caption, image", L"Photo caption, image"},
        {L"Page, document web, \ufffc, \ufffc, link", L"Page, document web, link"},
        {L"Menu\ue001, menu item", L"Menu, menu item"},
        {L"a  b , c,, d", L"a  b , c,, d"},  // nothing to take out: untouched
        {L"Terminal : ondix$   \n, terminal", L"Terminal : ondix$   \n, terminal"},  // line breaks stay
        {L" ", L" "},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(WithoutNonTextCharacters(c.in), c.out);
}

TEST(SpeechMarkup, ReplaceAllDoesNotRescanReplacements) {
    // The search goes on after the inserted text; otherwise each new "a" would match again without
    // end.
    EXPECT_EQ(ReplaceAll(L"aaa", L"a", L"aa"), L"aaaaaa");
    EXPECT_EQ(ReplaceAll(L"x&y&", L"&", L"&amp;"), L"x&amp;y&amp;");
    EXPECT_EQ(ReplaceAll(L"abcabc", L"bc", L""), L"aa");
    // An empty search string matches nothing here and leaves the text as it was.
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"x"), L"abc");
}

TEST(SpeechMarkup, TrimCutsTheArgumentsTailAndReturnsWithoutTheHead) {
    std::wstring text = L"  x  ";
    EXPECT_EQ(Trim(text, kTrimWhitespace), L"x");
    // The argument keeps its leading blanks, so a caller who wants the fully trimmed text must use
    // the return value.
    EXPECT_EQ(text, L"  x");

    std::wstring blanks = L" \t\r\n\f\v";
    EXPECT_EQ(Trim(blanks, kTrimWhitespace), L"");
    EXPECT_EQ(blanks, L"");
}

// The flag chooses between deleting the characters and putting a blank in place of each, which
// keeps the length. The result is their number either way.
TEST(SpeechMarkup, ObjectReplacementCharacters) {
    std::wstring removed = L"a\uFFFC\uFFFCb";
    EXPECT_EQ(RemoveObjectReplacementChars(removed, false), 2);
    EXPECT_EQ(removed, L"ab");

    std::wstring blanked = L"\uFFFCa\uFFFC";
    EXPECT_EQ(RemoveObjectReplacementChars(blanked, true), 2);
    EXPECT_EQ(blanked, L" a ");
}

TEST(SpeechMarkup, TabsAndLineBreaks) {
    std::wstring text = L"a\r\nb\tc";
    // A carriage return and line feed count as two and leave two blanks, so the length stays six.
    EXPECT_EQ(ReplaceTabsAndLineBreaks(text), 3u);
    EXPECT_EQ(text, L"a  b c");
}

}  // namespace
