// The settings file format against the toolkit's own file configuration: for each file, the same
// entries and groups are found with the same values, and after the same writes the text is the
// same line for line (the toolkit writes LF, the store CR LF; that is tested in the store).
#include <gtest/gtest.h>

#include <cstring>

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include "shell/config/ConfigDocument.h"
#include "platform/core/utf8.h"

namespace {

// Feeds each settings text to both ConfigDocument and wxFileConfig and takes the toolkit's answers
// as the expected ones, so the table holds inputs only. A case passes from formatCases through the
// parameterised test, which first looks up the probes, then applies the writes to both sides,
// compares the whole text and reads the written keys back. The suite's setup has to start the
// toolkit before a configuration is made. The last test stands apart: it checks the notices about
// skipped lines, without the toolkit.
struct FormatCase {
    const char* name;
    const char* file;
    std::vector<std::pair<std::wstring, std::wstring>> writes;
    // Each key is asked for both as an entry and as a group, so keys that are absent, or are only
    // the other kind, are checked as well.
    std::vector<std::wstring> probes;  // keys looked up before the writes
};

// The file texts are measured with strlen, so a zero byte would cut a case short. In the last row
// the literal is split after \x9F because the following e is a hex digit and would be read as part
// of the escape.
std::vector<FormatCase> formatCases() {
    return {
        {"comments and order kept; new entries and groups placed like the toolkit",
         "a=1\n; c\n[A]\nx=1\n; about B\n[B]\ny=2\n; trailing\n",
         {{L"/C/z", L"3"}, {L"/A/w", L"4"}, {L"/r", L"5"}},
         {L"/a", L"/A/x", L"/B/y", L"/A", L"/C", L"/c/Z"}},
        {"a root entry in a file without root entries goes first", "; head\n[A]\nx=1\n",
         {{L"/r", L"5"}, {L"/OCR/Windows/language", L"en"}}, {L"/r", L"/a/X"}},
        {"a group known only through its subgroup gets its line after the last group",
         "[OCR/Windows]\nlanguage=en\n[Text]\nsize=40\n", {{L"/OCR/engine", L"1"}},
         {L"/OCR", L"/OCR/Windows/language", L"/ocr/windows/LANGUAGE", L"/OCR/engine"}},
        {"nested groups", "[A/B]\nx=1\n[C]\ny=1\n[A/D]\nz=1\n",
         {{L"/A/B/w", L"1"}, {L"/A/n", L"2"}, {L"/E/e", L"3"}, {L"/A/B/C/d", L"4"}},
         {L"/A", L"/A/B", L"/A/B/x", L"/A/D/z", L"/A/x"}},
        {"value escapes, quotes and blanks", "k = v  \nq=\"  sp\"\n[G]\nv=a\\tb\\%x\\q\nt=x\\\n",
         {{L"/w1", L" lead"}, {L"/w2", L"a\"b\\c\td"}, {L"/w3", L"\"q"}, {L"/w4", L"l1\nl2\r"},
          {L"/G/na me=x;#[]", L"v"}, {L"/G/k", L"trailing  "}},
         {L"/k", L"/q", L"/G/v", L"/G/t"}},
        {"names without regard to case, the later of two entries counts", "x=1\nX=2\n[g]\ny=3\n",
         {{L"/x", L"9"}, {L"/G/z", L"1"}}, {L"/x", L"/X", L"/G/Y"}},
        {"entries marked unchangeable", "!imm=5\n[G]\n!b=1\n",
         {{L"/imm", L"7"}, {L"/G/b", L"3"}, {L"/G/c", L"3"}}, {L"/imm", L"/G/b"}},
        {"escaped names, '..' and quoted device groups",
         "[a\\]b]\nk\\=x = 5\n[..]\nu=1\n[x/../y]\nv=2\n[\"Cam 1\"]\nflip=1\n",
         {{L"/\"Cam 2\"/flip", L"1"}, {L"/\"Cam 1\"/orientation", L"2"}},
         {L"/a]b/k=x", L"/u", L"/y/v", L"/\"Cam 1\"/flip", L"/x"}},
        {"CR, CR LF and LF line ends", "a=1\rb=2\r\nc=3\n", {{L"/d", L"1"}}, {L"/a", L"/b", L"/c"}},
        {"an empty file", "", {{L"/Magnifier/factor", L"1075838976"}, {L"/deviceId", L"{X}"}}, {L"/x"}},
        {"lines the format does not accept stay", "bad line\n[h] junk\n[unterminated\nk=v\n",
         {{L"/k", L"w"}, {L"/h/n", L"1"}}, {L"/h/k", L"/k", L"/bad line"}},
        {"a group line naming the root", "[]\n; c\n", {{L"/r", L"1"}}, {L"/r"}},
        {"non-ASCII names and values", "[Gr\xC3\xBC\xC3\x9F""e]\nn=\xEC\x95\x88\xEB\x85\x95\n",
         {{L"/Gr\u00FC\u00DFe/m", L"\uC548"}}, {L"/Gr\u00FC\u00DFe/n"}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ConfigDocumentFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    static void SetUpTestSuite() {
        wxInitialize();
        wxSetAssertHandler(nullptr);  // the toolkit asserts on some of the odd lines
        // Some cases contain malformed lines or write to unchangeable entries on purpose, and the
        // toolkit would log a warning for them.
        wxLog::EnableLogging(false);
    }
    static void TearDownTestSuite() { wxUninitialize(); }
};

TEST_P(ConfigDocumentFormat, MatchesTheToolkitsFileConfiguration) {
    const FormatCase& c = GetParam();
    wxMemoryInputStream in(c.file, std::strlen(c.file));
    wxFileConfig reference(in, wxConvUTF8);
    // By default the toolkit expands environment variable references in values it reads; the
    // comparison needs the stored text.
    reference.SetExpandEnvVars(false);

    ConfigDocument document;
    document.parse(platform::fromUtf8(c.file));

    for (const auto& key : c.probes) {
        SCOPED_TRACE(platform::toUtf8(key));
        // Reading through the toolkit creates the groups it looks in, so every lookup gets a
        // configuration of its own (the store, too, parses the file afresh for every call).
        wxMemoryInputStream lookupIn(c.file, std::strlen(c.file));
        wxFileConfig lookups(lookupIn, wxConvUTF8);
        lookups.SetExpandEnvVars(false);
        wxString expected;
        const bool hasGroup = lookups.HasGroup(wxString(key));
        const bool hasEntry = lookups.Read(wxString(key), &expected);
        EXPECT_EQ(document.hasEntry(key), hasEntry);
        EXPECT_EQ(document.hasGroup(key), hasGroup);
        if (hasEntry) {
            // The placeholder turns a missing value into an ordinary mismatch instead of an access
            // to an empty optional.
            EXPECT_EQ(document.value(key).value_or(L"<none>"), expected.ToStdWstring());
        }
    }

    for (const auto& [key, value] : c.writes) {
        // Results are not checked here: a write to an unchangeable entry, such as /imm, shows its
        // effect only in the text and the values compared below.
        reference.Write(wxString(key), wxString(value));
        document.setValue(key, value);
    }
    wxStringOutputStream out;
    reference.Save(out, wxConvUTF8);
    EXPECT_EQ(platform::toUtf8(document.text(L"\n")), std::string(out.GetString().utf8_str()));

    // What was written reads back.
    for (const auto& [key, value] : c.writes) {
        wxString expected;
        // The expected value comes from the toolkit, not from the write, because a write need not
        // take effect: /imm stays 5 after 7 was written. Keys the toolkit cannot read back are
        // passed over.
        if (reference.Read(wxString(key), &expected)) {
            EXPECT_EQ(document.value(key).value_or(L"<none>"), expected.ToStdWstring());
        }
    }
}

// Test names may not contain the blanks and commas of the case names, so the row's position is
// used. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Files, ConfigDocumentFormat, ::testing::ValuesIn(formatCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ConfigDocument, ReportsLinesItSkips) {
    ConfigDocument document;
    std::vector<std::wstring> notices;
    document.parse(L"ok=1\nno equals sign\n[open\n", [&](const std::wstring& n) { notices.push_back(n); });
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find(L"line 2"), std::wstring::npos);
    EXPECT_NE(notices[1].find(L"line 3"), std::wstring::npos);
    EXPECT_EQ(document.value(L"/ok").value_or(L""), L"1");
}

}  // namespace
