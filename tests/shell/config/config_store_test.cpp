// The six primitives over a real file in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "config_sandbox.h"
#include "platform/fake/fake_paths.h"
#include "platform/core/file_replace.h"
#include "shell/config/ConfigTextEncoding.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/ConfigValueConversion.h"
#include "shell/config/LoadedConfigFile.h"
#include "platform/core/utf8.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// What the three readers leave and return for one key, each called with a preset output.
struct ReadResults {
    bool stringResult;
    wxString string;
    bool longResult;
    std::int32_t number;
    bool boolResult;
    bool flag;
};

ReadResults readAll(const wxString& key) {
    ReadResults r;
    r.string = "preset";
    r.stringResult = ReadConfigString(key, r.string, "default");
    r.number = 7;
    r.longResult = ReadConfigLong(key, r.number, 3);
    r.flag = true;
    r.boolResult = ReadConfigBool(key, r.flag);
    return r;
}

struct Situation {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings folder; "<folder>": folder, no file
    const char* key;
    ReadResults expected;
};

TEST(ConfigStore, ReadersTellAbsenceFromPresence) {
    const Situation situations[] = {
        {"no settings folder", std::nullopt, "/Text/size", {false, "default", false, 3, false, false}},
        {"folder without file", std::string("<folder>"), "/Text/size", {false, "default", false, 3, false, false}},
        {"key names nothing", std::string("[Text]\r\nsize=5\r\n"), "/Text/color", {false, "preset", false, 7, false, true}},
        {"group of another name", std::string("[Text]\r\nsize=5\r\n"), "/Mon/key", {false, "preset", false, 7, false, true}},
        {"key names a group", std::string("[Text]\r\nsize=5\r\n"), "/Text", {true, "default", true, 3, true, false}},
        {"entry", std::string("[Text]\r\nsize=5\r\n"), "/Text/size", {true, "5", true, 5, true, true}},
        {"entry, other case", std::string("[text]\r\nSIZE=0\r\n"), "/Text/size", {true, "0", true, 0, true, false}},
        {"root entry", std::string("deviceId=abc\r\n"), "/deviceId", {true, "abc", true, 3, true, false}},
    };
    for (const auto& s : situations) {
        SCOPED_TRACE(s.name);
        ConfigSandbox sandbox;
        if (s.file && *s.file == "<folder>") testsupport::makeDirs(sandbox.folder());
        else if (s.file) sandbox.store(*s.file);
        const ReadResults r = readAll(s.key);
        EXPECT_EQ(r.stringResult, s.expected.stringResult);
        EXPECT_EQ(r.string, s.expected.string);
        EXPECT_EQ(r.longResult, s.expected.longResult);
        EXPECT_EQ(r.number, s.expected.number);
        EXPECT_EQ(r.boolResult, s.expected.boolResult);
        EXPECT_EQ(r.flag, s.expected.flag);
    }
}

TEST(ConfigStore, LongAndBoolConversion) {
    struct Case {
        const char* stored;
        std::int32_t number;  // read with default -9
        bool flag;
    };
    const Case cases[] = {
        {"12", 12, true},          {"12  ", 12, true},     {"-5", -5, true},
        {"+7", 7, true},           {"2", 2, true},          {"0", 0, false},
        {"abc", -9, false},        {"12abc", -9, false},    {"", -9, false},
        {"0x10", -9, false},       {"1.5", -9, false},      {"2147483647", 2147483647, true},
        {"2147483648", -9, false}, {"-2147483648", INT32_MIN, true}, {"\" 8\"", 8, true},
    };
    ConfigSandbox sandbox;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        sandbox.store(std::string("[G]\r\nv=") + c.stored + "\r\n");
        std::int32_t number = 0;
        EXPECT_TRUE(ReadConfigLong("/G/v", number, -9));
        EXPECT_EQ(number, c.number);
        bool flag = !c.flag;
        EXPECT_TRUE(ReadConfigBool("/G/v", flag));
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(ConfigStore, FirstWriteCreatesFolderAndFileWithThatEntry) {
    ConfigSandbox sandbox;
    WriteConfigLong("/Magnifier/factor", 1075838976);
    EXPECT_EQ(sandbox.stored(), "[Magnifier]\r\nfactor=1075838976\r\n");
    WriteConfigBool("/Mon/useOcrForMouse", true);
    WriteConfigString("/deviceId", "{X}");
    EXPECT_EQ(sandbox.stored(),
              "deviceId={X}\r\n[Magnifier]\r\nfactor=1075838976\r\n[Mon]\r\nuseOcrForMouse=1\r\n");
    wxString text;
    EXPECT_TRUE(ReadConfigString("/deviceId", text));
    EXPECT_EQ(text, "{X}");
}

// A fresh account may have no data folder at all yet: the first write makes every missing folder,
// each for the user alone, and leaves the folders that were there as they were.
TEST(ConfigStore, FirstWriteMakesEveryMissingFolderForTheUserAlone) {
    ConfigSandbox sandbox;
    ASSERT_EQ(::chmod(sandbox.root().c_str(), 0755), 0);
    const std::string dataHome = sandbox.root() + "/missing/share";
    testsupport::ScopedEnv missingParents("XDG_DATA_HOME", dataHome);
    WriteConfigLong("/Text/size", 50);
    std::int32_t size = 0;
    EXPECT_TRUE(ReadConfigLong("/Text/size", size, 40));
    EXPECT_EQ(size, 50);
    auto mode = [](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    for (const std::string& folder : {sandbox.root() + "/missing", dataHome, dataHome + "/Ondix"})
        EXPECT_EQ(mode(folder), 0700u) << folder;
    EXPECT_EQ(mode(sandbox.root()), 0755u);
}

// A write that cannot be saved tells the user, in the program's words, which file it could not
// save: the settings file, never the file written beside it. It is told once: the writes that fail
// after it say nothing more until a write is saved again.
TEST(ConfigStore, AWriteThatCannotBeSavedIsReportedOnceNamingTheSettingsFile) {
    ConfigSandbox sandbox;
    std::vector<wxString> reports;
    SetConfigSaveFailureReporter([&](const wxString& message) { reports.push_back(message); });
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"a file where the settings folder belongs", [&] { testsupport::writeFile(sandbox.folder(), "x"); }},
        {"a folder where the settings file belongs", [&] { testsupport::makeDirs(sandbox.file()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(sandbox.folder());
        WriteConfigLong("/Text/size", 50);  // saved
        std::filesystem::remove_all(sandbox.folder());
        c.spoil();
        reports.clear();
        WriteConfigLong("/Text/size", 60);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], _("설정파일저장실패") + "\n" + wxString::FromUTF8(sandbox.file()));
        WriteConfigLong("/Text/size", 61);
        WriteConfigString("/Text/fontFace", "Serif");
        EXPECT_EQ(reports.size(), 1u) << "the later failures are not told again";
    }
    std::filesystem::remove_all(sandbox.folder());
    reports.clear();
    WriteConfigLong("/Text/size", 60);
    EXPECT_TRUE(reports.empty()) << "a write that is saved reports nothing";
    SetConfigSaveFailureReporter(nullptr);
}

TEST(ConfigStore, TextsKeepEveryCharacter) {
    ConfigSandbox sandbox;
    const wxString texts[] = {" leading blank", "trailing blank ", "\"quoted\"", "a\\b", "tab\there",
                              "two\nlines", L"\uD55C\uAD6D\uC5B4 \u00E9", "=;#[]",
                              // names of variables that are set: a text the program wrote is the
                              // user's text, never expanded on reading
                              "$HOME", "%USER%", "$$", "${HOME}x", "100% of $(HOME)", "a\\$HOME",
                              "\\%USER%\\", "%"};
    testsupport::ScopedEnv user("USER", std::string("someone"));
    for (const auto& text : texts) {
        SCOPED_TRACE(text.utf8_string());
        WriteConfigString("/Reader/voice", text);
        wxString back;
        EXPECT_TRUE(ReadConfigString("/Reader/voice", back));
        EXPECT_EQ(back, text);
    }
}

TEST(ConfigStore, EncodingsAreReadAndWrittenBackAsUtf8) {
    // The same settings in each encoding, with a comment and an entry no key of the program uses.
    const std::wstring text = L"; made by hand \u00E9\r\n[Text]\r\nfontFace=Caf\u00E9\r\nfancy=1\r\n";
    auto utf16 = [&](bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    auto utf32 = [&](bool big) {
        std::string out = big ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
        for (wchar_t c : text)
            for (int k = 0; k < 4; ++k) out += static_cast<char>(c >> (8 * (big ? 3 - k : k)));
        return out;
    };
    const std::string utf8 = "; made by hand \xC3\xA9\r\n[Text]\r\nfontFace=Caf\xC3\xA9\r\nfancy=1\r\n";
    const std::string latin1 = "; made by hand \xE9\r\n[Text]\r\nfontFace=Caf\xE9\r\nfancy=1\r\n";
    // A file saved with a mark more than once: every mark at the start is skipped, else the first
    // line would start with one (a root entry there would be lost to a wrong name).
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8}, {"UTF-8", utf8}, {"Latin-1", latin1},
        {"UTF-16 LE", utf16(false)}, {"UTF-16 BE", utf16(true)},
        {"UTF-32 LE", utf32(false)}, {"UTF-32 BE", utf32(true)},
        {"UTF-8 with two marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + utf8}, {"UTF-16 LE with two marks", "\xFF\xFE" + utf16(false)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ConfigSandbox sandbox;
        sandbox.store(bytes);
        wxString face;
        EXPECT_TRUE(ReadConfigString("/Text/fontFace", face));
        EXPECT_EQ(face, L"Caf\u00E9");
        WriteConfigLong("/Text/size", 60);
        // A UTF-8 mark stays (one, however many there were); other files become UTF-8 without one.
        const bool utf8Mark = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
        EXPECT_EQ(sandbox.stored(), (utf8Mark ? "\xEF\xBB\xBF" : "") + utf8 + "size=60\r\n");
    }
}

// A NUL inside a file marked UTF-16 (or UTF-32) is kept out of what is saved: written back as it
// was, the next read would take the file for binary and refuse it.
TEST(ConfigStore, ANulInAMarkedFileIsNotWrittenBack) {
    const std::wstring text = std::wstring(L"[Text]\r\nfontFace=A") + L'\0' + L"B\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    ConfigSandbox sandbox;
    sandbox.store(bytes);
    WriteConfigLong("/Text/size", 60);
    const std::string saved = sandbox.stored();
    EXPECT_EQ(saved.find('\0'), std::string::npos);
    EXPECT_EQ(saved, "[Text]\r\nfontFace=A\xEF\xBF\xBD" "B\r\nsize=60\r\n");
    const std::optional<std::wstring> again = DecodeConfigFileText(saved);  // as the next start reads it
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->find(L"fontFace=A\uFFFDB"), std::wstring::npos);
}

TEST(ConfigStore, EnvironmentVariablesAreExpandedOnReading) {
    testsupport::ScopedEnv value("ONDIX_TEST_VALUE", std::string("C:\\Data"));
    testsupport::ScopedEnv number("ONDIX_TEST_NUMBER", std::string("42"));
    testsupport::ScopedEnv unset("ONDIX_TEST_UNSET", std::nullopt);
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"%ONDIX_TEST_VALUE%\\x", L"C:\\Data\\x"},
        {L"\\%ONDIX_TEST_VALUE%", L"%ONDIX_TEST_VALUE%"},
        {L"$ONDIX_TEST_VALUE/x", L"C:\\Data/x"},
        {L"${ONDIX_TEST_VALUE}x", L"C:\\Datax"},
        {L"$(ONDIX_TEST_VALUE)", L"C:\\Data"},
        {L"\\$ONDIX_TEST_VALUE", L"$ONDIX_TEST_VALUE"},
        {L"%ONDIX_TEST_UNSET%", L"%ONDIX_TEST_UNSET%"},
        {L"${ONDIX_TEST_UNSET}", L"${ONDIX_TEST_UNSET}"},
        {L"$ONDIX_TEST_UNSET", L"$ONDIX_TEST_UNSET"},
        {L"100% sure, 50%", L"100% sure, 50%"},
        {L"%%", L"%%"},
        {L"cost $", L"cost $"},
        {L"a\\b", L"a\\b"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(platform::toUtf8(stored));
        EXPECT_EQ(ExpandConfigEnvVars(stored), expected);
    }

    // Through the store: values written by hand with a variable expand on reading, longs too.
    ConfigSandbox sandbox;
    sandbox.store("[Reader]\r\nvoice=%ONDIX_TEST_VALUE%\r\ndevice=\\\\%ONDIX_TEST_VALUE%\r\n"
                  "rate=%ONDIX_TEST_NUMBER%\r\n");
    wxString voice, device;
    ReadConfigString("/Reader/voice", voice);
    ReadConfigString("/Reader/device", device);
    EXPECT_EQ(voice, "C:\\Data");
    EXPECT_EQ(device, "%ONDIX_TEST_VALUE%");
    std::int32_t rate = 0;
    ReadConfigLong("/Reader/rate", rate, 0);
    EXPECT_EQ(rate, 42);

    // A text the program writes keeps its signs: escaped in the file, read back as written.
    WriteConfigString("/Reader/voice", "%ONDIX_TEST_VALUE%");
    ReadConfigString("/Reader/voice", voice);
    EXPECT_EQ(voice, "%ONDIX_TEST_VALUE%");
    EXPECT_NE(sandbox.stored().find("voice=\\\\%ONDIX_TEST_VALUE\\\\%\r\n"), std::string::npos)
        << sandbox.stored();
}

TEST(ConfigStore, SignInScreenModeUsesTheFileBesideTheExecutable) {
    ConfigSandbox sandbox;
    auto fake = std::make_shared<platform::FakePaths>();
    fake->setExecutablePath(sandbox.root() + "/program/Ondix");
    fake->setLocalAppDataFolder(sandbox.root() + "/data");
    testsupport::makeDirs(sandbox.root() + "/program");
    testsupport::makeDirs(sandbox.root() + "/data/Ondix");
    writeFile(sandbox.root() + "/data/Ondix/Ondix.ini", "[Text]\r\nsize=77\r\n");
    writeFile(sandbox.root() + "/program/Ondix.ini", "[Text]\r\nsize=55\r\n");
    platform::setPaths(fake);

    logonDesktopMode = true;
    EXPECT_TRUE(IsLogonDesktopMode());
    EXPECT_EQ(GetConfigFilePath(), wxString::FromUTF8(sandbox.root() + "/program/Ondix.ini"));
    std::int32_t size = 0;
    ReadConfigLong("/Text/size", size, 0);
    EXPECT_EQ(size, 55);
    WriteConfigLong("/Text/color", 2);
    EXPECT_EQ(readFile(sandbox.root() + "/program/Ondix.ini"), "[Text]\r\nsize=55\r\ncolor=2\r\n");
    EXPECT_EQ(readFile(sandbox.root() + "/data/Ondix/Ondix.ini"), "[Text]\r\nsize=77\r\n");

    logonDesktopMode = false;
    ReadConfigLong("/Text/size", size, 0);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(GetUserConfigFolder(), wxString::FromUTF8(sandbox.root() + "/data/Ondix"));
}

TEST(ConfigStore, WithoutTheLockNothingIsReadOrWritten) {
    ConfigSandbox sandbox;
    sandbox.store("[Text]\r\nsize=77\r\n");
    DeleteConfigLock();
    std::int32_t size = 1;
    EXPECT_FALSE(ReadConfigLong("/Text/size", size, 40));
    EXPECT_EQ(size, 40);
    wxString text = "x";
    EXPECT_FALSE(ReadConfigString("/Text/size", text, "d"));
    EXPECT_EQ(text, "d");
    WriteConfigLong("/Text/size", 99);
    EXPECT_EQ(sandbox.stored(), "[Text]\r\nsize=77\r\n");
    DeleteConfigLock();  // twice is harmless
    CreateConfigLock();
    EXPECT_TRUE(ReadConfigLong("/Text/size", size, 40));
    EXPECT_EQ(size, 77);
}

TEST(ConfigStore, WritesReplaceTheFileAndKeepItsMode) {
    ConfigSandbox sandbox;
    sandbox.store("[Text]\r\nsize=77\r\n");
    ASSERT_EQ(::chmod(sandbox.file().c_str(), 0640), 0);
    struct stat before{};
    ::stat(sandbox.file().c_str(), &before);
    WriteConfigLong("/Text/size", 60);
    struct stat after{};
    ::stat(sandbox.file().c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ondix.ini", "Ondix.ini.lock"}));
}

TEST(ConfigStore, ASettingsFileThatCannotBeReadIsNotOverwritten) {
    ConfigSandbox sandbox;
    testsupport::makeDirs(sandbox.file());  // a folder where the file should be
    std::int32_t size = 1;
    EXPECT_FALSE(ReadConfigLong("/Text/size", size, 40));
    EXPECT_EQ(size, 40);
    wxLogNull quiet;
    WriteConfigLong("/Text/size", 60);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.file()));
}

// Without a byte-order mark: UTF-16 is told by its zero bytes, legacy Korean (EUC-KR) by its
// pairs of bytes holding Hangul; every other file that is not UTF-8 is Latin-1. Each is read as the
// user wrote it and becomes UTF-8 at the next write.
TEST(ConfigStore, UnmarkedEncodingsAreReadAsWritten) {
    const std::wstring korean = L"; \uD55C\uAE00\r\n[Text]\r\nfontFace=\uB9D1\uC740 \uACE0\uB515\r\n";
    auto utf16 = [&](bool big) {
        std::string out;
        for (wchar_t c : korean) {
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring fontFace;
    };
    const Case cases[] = {
        {"UTF-16 LE", utf16(false), L"\uB9D1\uC740 \uACE0\uB515"},
        {"UTF-16 BE", utf16(true), L"\uB9D1\uC740 \uACE0\uB515"},
        {"EUC-KR", "; \xC7\xD1\xB1\xDB\r\n[Text]\r\nfontFace=\xB8\xBC\xC0\xBA \xB0\xED\xB5\xF1\r\n", L"\uB9D1\uC740 \uACE0\uB515"},
        // Pairs of high bytes without Hangul, and a letter before a Latin one, stay Latin-1.
        {"Latin-1 in pairs", "[Text]\r\nfontFace=\xA1\xA1Hola!\r\n", L"\u00A1\u00A1Hola!"},
        {"Latin-1 name", "[Text]\r\nfontFace=\xC1lvaro\r\n", L"\u00C1lvaro"},
        // Comments, blank lines and a line a user typed without '=' are still settings.
        {"comments, blank lines and a stray line",
         "; mine\r\n\r\n# mine too\r\n  \r\n[Text]\r\nfontFace=Serif\r\na note\r\n", L"Serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigSandbox sandbox;
        sandbox.store(c.bytes);
        wxString face;
        EXPECT_TRUE(ReadConfigString("/Text/fontFace", face));
        EXPECT_EQ(face.ToStdWstring(), c.fontFace);
        WriteConfigLong("/Text/size", 60);
        bool valid = false;
        const std::wstring written = platform::fromUtf8(sandbox.stored(), &valid);
        EXPECT_TRUE(valid);
        EXPECT_NE(written.find(L"fontFace=" + c.fontFace + L"\r\nsize=60\r\n"), std::wstring::npos);
    }
}

// A settings file far larger than settings can be (a broken writer, a sync tool) or one that is no
// text is neither parsed nor ever written: the user is told once, the program runs on its defaults
// and keeps what it sets for the session. A file put in its place later is read and written again.
TEST(ConfigStore, AFileTooLargeOrNoTextIsLeftAsItIs) {
    std::string tooLarge = "[Text]\r\nsize=5\r\n";
    while (tooLarge.size() <= kConfigFileMaxBytes) tooLarge += "[Grown]\r\nentry=some value nobody reads\r\n";
    std::string binary;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 24);
    }
    binary.replace(0, 16, "[Text]\r\nsize=5\r\n");
    // An odd count of bytes: the last character is cut after its first byte.
    static const char kCutUtf16[] = "[\0T\0e\0x\0t\0]\0\r\0\n\0s\0i\0z\0e\0=\0005\0\r";
    const std::string cutUtf16(kCutUtf16, sizeof kCutUtf16 - 1);
    // A settings file of its own but for one zero byte in a value, at an even and an odd count of
    // bytes: read as UTF-16 it would be a line of CJK characters, and saved, every setting lost.
    auto strayZero = [](bool even) {
        std::string bytes = "hideOnStartup=0\r\n[Text]\r\nsize=5\r\nfontFace=a";
        bytes += '\0';
        bytes += "b\r\n[Reader]\r\nrate=3\r\n";
        if ((bytes.size() % 2 == 0) != even) bytes += "\n";  // a blank line
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        wxString message;
    };
    const Case cases[] = {
        {"larger than settings can be", tooLarge, _("설정파일너무큼")},
        {"binary", binary, _("설정파일텍스트아님")},
        {"UTF-16 without mark, cut in a character", cutUtf16, _("설정파일텍스트아님")},
        {"a stray zero byte, even count", strayZero(true), _("설정파일텍스트아님")},
        {"a stray zero byte, odd count", strayZero(false), _("설정파일텍스트아님")},
        // Latin-1 that starts as a UTF-16 mark does: read that way it has no settings' lines.
        {"no settings' lines in its encoding", "\xFF\xFE[Text]\r\nsize=5\r\nfontFace=Serif\r\n", _("설정파일텍스트아님")},
    };
    // Also with the file read ahead, as the start reads it: the first reader still tells the user.
    for (const bool readAhead : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (readAhead ? ", read ahead" : ""));
        ConfigSandbox sandbox;
        std::vector<wxString> reports;
        SetConfigSaveFailureReporter([&](const wxString& message) { reports.push_back(message); });
        sandbox.store(c.bytes);
        struct stat before{};
        ASSERT_EQ(::stat(sandbox.file().c_str(), &before), 0);
        if (readAhead) {
            LoadConfigFile();
            EXPECT_TRUE(reports.empty()) << "the read ahead tells nothing";
        }

        std::int32_t size = 40;
        EXPECT_FALSE(ReadConfigLong("/Text/size", size, 0));
        EXPECT_EQ(size, 40) << "the caller's default";
        WriteConfigLong("/Text/size", 60);
        WriteConfigString("/Text/fontFace", "Serif");
        EXPECT_TRUE(ReadConfigLong("/Text/size", size, 0));
        EXPECT_EQ(size, 60) << "this session's setting";
        ASSERT_EQ(reports.size(), 1u) << "told once";
        EXPECT_EQ(reports[0], c.message + "\n" + wxString::FromUTF8(sandbox.file()));

        struct stat after{};
        ASSERT_EQ(::stat(sandbox.file().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(sandbox.stored() == c.bytes) << "the file is untouched";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(sandbox.folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Ondix.ini", "Ondix.ini.lock"}));

        ASSERT_TRUE(platform::replaceFileContents(sandbox.file(), "[Text]\r\nsize=7\r\n"));
        EXPECT_TRUE(ReadConfigLong("/Text/size", size, 0));
        EXPECT_EQ(size, 7);
        WriteConfigLong("/Text/color", 2);
        EXPECT_EQ(sandbox.stored(), "[Text]\r\nsize=7\r\ncolor=2\r\n");
        EXPECT_EQ(reports.size(), 1u);
        SetConfigSaveFailureReporter(nullptr);
    }
}

}  // namespace
