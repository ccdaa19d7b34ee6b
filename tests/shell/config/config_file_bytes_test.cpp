// Settings files as users and other programs leave them, read and saved by the store: every line the
// user wrote comes back as it was (a line in another encoding as the same text in UTF-8), with the
// file's own line ends and its UTF-8 mark, and the next start reads the same values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config_sandbox.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/ConfigTextEncoding.h"
#include "shell/config/LoadedConfigFile.h"

namespace {

using Values = std::vector<std::pair<std::wstring, std::wstring>>;

// "\xEF\xBB\xBF" spelled once.
const std::string kMark = "\xEF\xBB\xBF";
// U+D64D U+AE38 U+B3D9 (a name in Hangul) and its bytes in UTF-8.
const std::wstring kHangul = L"\uD64D\uAE38\uB3D9";
const std::string kHangulUtf8 = "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99";

std::string utf16le(const std::wstring& text) {
    std::string out = "\xFF\xFE";
    for (wchar_t c : text) out += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
}

// The lines of a file with `eol` after each.
std::string lines(const std::vector<std::string>& each, const std::string& eol) {
    std::string out;
    for (const std::string& line : each) out += line + eol;
    return out;
}

// A UTF-8 file holding Hangul in one group and `other` in another, with the lines the two writes of
// the test add to [Text] where `saved`.
std::string hangulFile(const std::string& eol, const std::string& other, bool saved) {
    std::vector<std::string> each = {"; kept by hand", "[Text]", "marker=" + kHangulUtf8 + " keep me"};
    if (saved) each.insert(each.end(), {"size=60", "color=2"});
    each.insert(each.end(), {"[Other]", "name=" + other});
    return lines(each, eol);
}

struct Case {
    const char* name;
    std::string bytes;
    Values values;      // read before and after the saves, and by the next start
    std::string saved;  // the file after two settings were written
};

std::vector<Case> cases() {
    const Values hangulAndCafe = {{L"/Text/marker", kHangul + L" keep me"}, {L"/Other/name", L"caf\u00E9"}};
    const Values hangulOnly = {{L"/Text/marker", kHangul + L" keep me"}, {L"/Other/name", L"plain"}};
    std::vector<Case> all = {
        // One byte typed in another program's encoding: that byte alone reads as Latin-1.
        {"UTF-8 with one Latin-1 byte, LF", hangulFile("\n", "caf\xE9", false), hangulAndCafe,
         hangulFile("\n", "caf\xC3\xA9", true)},
        {"UTF-8 with one Latin-1 byte, CRLF, mark", kMark + hangulFile("\r\n", "caf\xE9", false), hangulAndCafe,
         kMark + hangulFile("\r\n", "caf\xC3\xA9", true)},
        // A crash of another writer or a full disk: the file ends inside its last character.
        {"cut inside its last character, LF", hangulFile("\n", "plain", false) + "cut=" + kHangulUtf8.substr(0, 8),
         {{L"/Text/marker", kHangul + L" keep me"}, {L"/Other/cut", L"\uD64D\uAE38\u00EB\u008F"}},
         hangulFile("\n", "plain", true) + "cut=" + kHangulUtf8.substr(0, 6) + "\xC3\xAB\xC2\x8F\n"},
        {"cut after the first byte of its last character, CRLF, mark",
         kMark + hangulFile("\r\n", "plain", false) + "cut=\xEB",
         {{L"/Text/marker", kHangul + L" keep me"}, {L"/Other/cut", L"\u00EB"}},
         kMark + hangulFile("\r\n", "plain", true) + "cut=\xC3\xAB\r\n"},
        // As many faults as sequences still reads as UTF-8 with a stray byte.
        {"one UTF-8 letter, one Latin-1 letter", lines({"[Text]", "fontFace=Caf\xC3\xA9", "[Other]", "name=caf\xE9"}, "\n"),
         {{L"/Text/fontFace", L"Caf\u00E9"}, {L"/Other/name", L"caf\u00E9"}},
         lines({"[Text]", "fontFace=Caf\xC3\xA9", "size=60", "color=2", "[Other]", "name=caf\xC3\xA9"}, "\n")},
        // Valid UTF-8 in each layout.
        {"UTF-8, LF", hangulFile("\n", "plain", false), hangulOnly, hangulFile("\n", "plain", true)},
        {"UTF-8, LF, mark", kMark + hangulFile("\n", "plain", false), hangulOnly, kMark + hangulFile("\n", "plain", true)},
        {"UTF-8, CRLF", hangulFile("\r\n", "plain", false), hangulOnly, hangulFile("\r\n", "plain", true)},
        {"UTF-8, CRLF, mark", kMark + hangulFile("\r\n", "plain", false), hangulOnly,
         kMark + hangulFile("\r\n", "plain", true)},
        {"UTF-8, CR", hangulFile("\r", "plain", false), hangulOnly, hangulFile("\r", "plain", true)},
        // A file of one line without a line end tells nothing: saved as a new file is.
        {"one line without a line end", "hideOnStartup=0", {{L"/hideOnStartup", L"0"}},
         lines({"hideOnStartup=0", "[Text]", "size=60", "color=2"}, "\r\n")},
        // Whole files in a legacy encoding, read as they always were and saved as UTF-8. The pair
        // "\xC9\xBB" is valid UTF-8 by chance; the other accented letters are not.
        {"Latin-1, CRLF", lines({"; made by hand \xE9", "[Text]", "fontFace=\xAB\xC9T\xC9\xBB"}, "\r\n"),
         {{L"/Text/fontFace", L"\u00AB\u00C9T\u00C9\u00BB"}},
         lines({"; made by hand \xC3\xA9", "[Text]", "fontFace=\xC2\xAB\xC3\x89T\xC3\x89\xC2\xBB", "size=60", "color=2"},
               "\r\n")},
        {"Latin-1, LF", lines({"[Text]", "fontFace=Caf\xE9"}, "\n"), {{L"/Text/fontFace", L"Caf\u00E9"}},
         lines({"[Text]", "fontFace=Caf\xC3\xA9", "size=60", "color=2"}, "\n")},
        {"EUC-KR, CRLF", lines({"; \xC7\xD1\xB1\xDB", "[Text]", "fontFace=\xB8\xBC\xC0\xBA \xB0\xED\xB5\xF1"}, "\r\n"),
         {{L"/Text/fontFace", L"\uB9D1\uC740 \uACE0\uB515"}},
         lines({"; \xED\x95\x9C\xEA\xB8\x80", "[Text]", "fontFace=\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95",
                "size=60", "color=2"},
               "\r\n")},
        // A NUL in a file marked UTF-16 reads as U+FFFD: saved as a NUL, the next start would take
        // the file for binary and refuse it.
        {"UTF-16 with a NUL in a value", utf16le(std::wstring(L"[Text]\nfontFace=A") + L'\0' + L"B\n"),
         {{L"/Text/fontFace", L"A\uFFFDB"}}, lines({"[Text]", "fontFace=A\xEF\xBF\xBD" "B", "size=60", "color=2"}, "\n")},
    };
    return all;
}

void expectValues(const Values& values, const std::string& when) {
    for (const auto& [key, expected] : values) {
        wxString value;
        EXPECT_TRUE(ReadConfigString(key, value)) << when << ": " << wxString(key).utf8_string();
        EXPECT_EQ(value.ToStdWstring(), expected) << when << ": " << wxString(key).utf8_string();
    }
}

TEST(ConfigFileBytes, EveryLineComesBackWithTheFilesLineEndsAndMark) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ConfigSandbox sandbox;
        sandbox.store(c.bytes);
        expectValues(c.values, "as read");
        WriteConfigLong("/Text/size", 60);
        WriteConfigLong("/Text/color", 2);  // a second save, from what the first saved
        EXPECT_EQ(sandbox.stored(), c.saved);
        expectValues(c.values, "after the saves");

        LoadedConfigFile nextStart;  // as the next start reads the saved file
        ASSERT_EQ(nextStart.Refresh(sandbox.file(), {}), LoadedConfigFile::State::Loaded);
        for (const auto& [key, expected] : c.values) EXPECT_EQ(nextStart.Document().value(key), expected);
    }
}

// The decoding itself, where one rule decides a character.
TEST(ConfigFileBytes, DecodingTakesStrayBytesAloneAndNulsAsReplacement) {
    struct Row {
        const char* name;
        std::string bytes;
        std::wstring text;
    };
    const Row rows[] = {
        {"a stray byte between UTF-8 letters", "a=\xC3\xA9\xE9\xC3\xA9", L"a=\u00E9\u00E9\u00E9"},
        {"a stray continuation byte", "a=" + kHangulUtf8 + "\x99", L"a=" + kHangul + L"\u0099"},
        {"a lead and its continuations cut by ASCII", "a=\xED\x99" "b" + kHangulUtf8,
         L"a=\u00ED\u0099b" + kHangul},
        {"a stray byte after a mark", kMark + "a=caf\xE9", L"a=caf\u00E9"},
        {"a sequence more than faults can outweigh", "a=\xE9\xE9\xE9\xC3\xA9", L"a=\u00E9\u00E9\u00E9\u00C3\u00A9"},
        {"a NUL marked UTF-16", utf16le(std::wstring(L"a=x") + L'\0'), L"a=x\uFFFD"},
        {"a NUL with a mark of UTF-8", kMark + std::string("a=x\0y", 5), L"a=x\uFFFDy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeConfigText(row.bytes), row.text);
    }
    // Bytes that are no text read as Latin-1 where they must be read at all; their NULs too.
    EXPECT_FALSE(DecodeConfigFileText(std::string("a=x\0y\n", 6)).has_value());
    EXPECT_EQ(DecodeConfigText(std::string("a=x\0y\n", 6)), L"a=x\uFFFDy\n");
}

}  // namespace
