// The settings' small rules without windows: the autostart entry's text and the language codes
// that may reach the updater's command line.
#include <gtest/gtest.h>

#include "settings/pages/OndixOCRPage.h"
#include "settings/pages/OndixProfilePage.h"
#include "shell/config/AutostartEntry.h"

TEST(AutostartEntry, QuotesTheProgramPath) {
    struct Case {
        std::string path, exec;
    };
    // In the third path, each dollar sign, quote and backtick gains two backslashes in the file:
    // reading the entry's string value turns the pair into one, which then escapes the character
    // inside the quotes. The percent sign is doubled because a single one starts a field code.
    for (const Case& c : {Case{"/opt/Ondix/Ondix", "Exec=\"/opt/Ondix/Ondix\" --ease-of-access\n"},
                          Case{"/opt/my apps/Ondix", "Exec=\"/opt/my apps/Ondix\" --ease-of-access\n"},
                          Case{"/opt/$x\"`/100%/Ondix", "Exec=\"/opt/\\\\$x\\\\\"\\\\`/100%%/Ondix\" --ease-of-access\n"}}) {
        const std::string entry = MakeAutostartEntry(c.path);
        EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
    }
    EXPECT_EQ(MakeAutostartEntry("relative/Ondix"), "");
    // A line break would end the Exec line and start another key, so the result is empty.
    EXPECT_EQ(MakeAutostartEntry("/opt/a\nExec=evil"), "");
}

TEST(LanguageCode, OnlyPlainCodesReachTheUpdater) {
    for (const char* good : {"eng", "chi_sim", "sr-Latn", "a+b", "k"}) EXPECT_TRUE(OndixOCRPage::IsValidLanguageCode(good)) << good;
    // The last code has 33 plain letters and digits, so only its length can rule it out.
    for (const char* bad : {"", "eng;rm", "../x", "e ng", "x\n", "$(id)", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(OndixOCRPage::IsValidLanguageCode(bad)) << bad;
}

TEST(NameLimits, CountUtf16UnitsAndUtf8Bytes) {
    EXPECT_EQ(OndixProfilePage::Utf16Length(wxString::FromUTF8("가나다")), 3);
    // The emoji lies outside the basic plane and takes a surrogate pair: 1 + 2 = 3 units.
    EXPECT_EQ(OndixProfilePage::Utf16Length(wxString::FromUTF8("a😀")), 3);
    EXPECT_EQ(OndixProfilePage::Utf8Length(wxString::FromUTF8("가")), 3);
    EXPECT_EQ(OndixProfilePage::Utf8Length(wxString("abc")), 3);
}
