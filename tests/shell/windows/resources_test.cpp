// The embedded images the dashboard and the dialogs load, and the catalogs' data: each language's
// translation of an image id names an image that exists, its page addresses are ones the program
// opens, and its language code is its own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/translation.h>

#include "EmbeddedResources.h"
#include "dashboard_test_env.h"
#include "shell/windows/ResourceImages.h"
#include "shell/windows/WebAddresses.h"

using namespace dashtest;

// Rows group names that share one stored size; each name is then loaded at full and at half size.
TEST(Resources, ImagesExistAtTheirStoredSizesAndAreFoundInAnyCase) {
    struct Case {
        std::vector<std::string> names;
        // Size of the stored image in pixels, before halving.
        int width, height;
    };
    std::vector<Case> cases = {
        {{"Minimize", "Minimize_Focused", "Minimize_Pressed", "Close", "Close_Focused", "Close_Pressed"}, 160, 160},
        {{"Login", "Login_focused", "Login_pressed"}, 301, 161},
        {{"Logout", "Logout_focused", "Logout_pressed"}, 300, 160},
        {{"title_logo"}, 481, 161},
        {{"dashboard_quendrix"}, 290, 140},
    };
    // Adds the dashboard pictures, which exist once per language: four languages, three kinds and
    // three states make 36 names, such as FN_DASHBOARD_CAMERA_FOCUSED_KO. The settings picture is
    // narrower than the other two.
    for (const char* language : {"EN", "ES", "KO", "VI"}) {
        for (const char* kind : {"CAMERA", "SCREEN", "SETTINGS"}) {
            Case c{{}, std::string(kind) == "SETTINGS" ? 378 : 500, 640};
            for (const char* state : {"", "_FOCUSED", "_PRESSED"})
                c.names.push_back(std::string("FN_DASHBOARD_") + kind + state + "_" + language);
            cases.push_back(c);
        }
    }
    for (const Case& c : cases) {
        for (const std::string& name : c.names) {
            const wxImage image = LoadResourceImage(name);
            ASSERT_TRUE(image.IsOk()) << name;
            EXPECT_EQ(image.GetSize(), wxSize(c.width, c.height)) << name;
            // Halving is integer division, so odd sizes lose the last pixel: title_logo at 481 by
            // 161 becomes 240 by 80.
            EXPECT_EQ(LoadHalfSizeBitmap(name).GetSize(), wxSize(c.width / 2, c.height / 2)) << name;
        }
    }
    for (const char* name : {"question", "info", "error", "APP_ICON"}) EXPECT_TRUE(LoadResourceImage(name).IsOk()) << name;

    // The stored name is in capitals; finding it in small letters shows that lookup ignores case.
    EXPECT_EQ(LoadResourceImage("fn_dashboard_camera_focused_ko").GetSize(), wxSize(500, 640));
    EXPECT_TRUE(LoadResourceIcon("app_icon").IsOk());
    EXPECT_FALSE(LoadResourceImage("fn_dashboard_camera").IsOk()) << "an untranslated id names no image";
    EXPECT_FALSE(LoadResourceImage("").IsOk());
}

TEST(Resources, ScaleBitmapGivesExactlyTheAskedSize) {
    const wxBitmap source(LoadResourceImage("Login"));
    // The proportions of the source are not kept: 301 by 161 is forced into a square here and into
    // a one-pixel column below.
    EXPECT_EQ(ScaleBitmap(source, wxSize(60, 60)).GetSize(), wxSize(60, 60));
    EXPECT_EQ(ScaleBitmap(source, wxSize(1, 300)).GetSize(), wxSize(1, 300));
    // An invalid bitmap gives an invalid bitmap back, so callers can pass on a failed load and
    // test the result once.
    EXPECT_FALSE(ScaleBitmap(wxBitmap(), wxSize(10, 10)).IsOk());
}

TEST(Resources, HalfSizeImagesAreTheStoredImagesScaledAsTheProgramScalesThem) {
    // The build writes these; a drift from the run-time scaling would change every window's look.
    const auto halves = AllHalfSizeResources();
    // The loop walks the half-size list, so a stored image without a half would go unnoticed
    // there; equal counts catch it.
    ASSERT_EQ(halves.size(), AllEmbeddedResources().size());
    for (const EmbeddedResource& half : halves) {
        SCOPED_TRACE(half.name);
        const wxImage original = LoadResourceImage(half.name);
        ASSERT_TRUE(original.IsOk());
        // Size rounding and quality must be the same as in the build step, because the pixels are
        // compared byte for byte below.
        const wxImage expected = original.Scale(original.GetWidth() / 2, original.GetHeight() / 2, wxIMAGE_QUALITY_HIGH);
        // Decodes the embedded PNG directly, so the comparison is with the stored pixels and not
        // with what a conversion to a bitmap and back would give.
        wxMemoryInputStream stream(half.data, half.size);
        const wxImage loaded(stream, wxBITMAP_TYPE_PNG);
        EXPECT_EQ(LoadHalfSizeBitmap(half.name).GetSize(), expected.GetSize());
        // Equal sizes have to be certain before memcmp, which reads the same number of bytes from
        // both buffers.
        ASSERT_EQ(loaded.GetSize(), expected.GetSize());
        // wxImage keeps three colour bytes per pixel and alpha in a separate buffer of one byte
        // per pixel: 240 by 80 is 19200 pixels, so 57600 colour bytes and 19200 alpha bytes.
        const size_t pixels = static_cast<size_t>(expected.GetWidth()) * expected.GetHeight();
        EXPECT_EQ(0, memcmp(loaded.GetData(), expected.GetData(), pixels * 3));
        // Must agree before the alpha buffers are read, as GetAlpha gives null for an image
        // without alpha.
        ASSERT_EQ(loaded.HasAlpha(), expected.HasAlpha());
        if (expected.HasAlpha()) { EXPECT_EQ(0, memcmp(loaded.GetAlpha(), expected.GetAlpha(), pixels)); }
    }
    // A name in any letter case finds the half-size picture too; an unknown name finds nothing.
    EXPECT_NE(FindHalfSizeResource("minimize_focused"), nullptr);
    EXPECT_EQ(FindHalfSizeResource("no such image"), nullptr);
    // A failed lookup comes out as an invalid bitmap, which callers detect with IsOk.
    EXPECT_FALSE(LoadHalfSizeBitmap("no such image").IsOk());
}

// The pixels of a bitmap, alpha included, as one comparable text of bytes.
std::string PixelsOf(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    // A picture that could not be loaded gives an empty text, which no valid picture has, since
    // theirs begin with the size.
    if (!image.IsOk()) return {};
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    std::string bytes(reinterpret_cast<const char*>(image.GetData()), pixels * 3);
    if (image.HasAlpha()) bytes.append(reinterpret_cast<const char*>(image.GetAlpha()), pixels);
    // The size in front keeps pictures apart that have equal bytes in another shape, such as 2x3
    // and 3x2.
    return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + ":" + bytes;
}

TEST(Resources, PicturesDecodedAheadAreTheOnesAskedFor) {
    // Pictures of different sizes and looks, so that a mix-up between them shows.
    const std::vector<std::string> names = {"Login", "Login_focused", "FN_DASHBOARD_CAMERA_EN", "title_logo",
                                            "Settings_General", "Minimize2_Pressed"};
    // The reference pixels are taken before anything is decoded ahead, so they come from the plain
    // loading path. They stand at the same index as their name, which the checks below rely on.
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(PixelsOf(LoadHalfSizeBitmap(name)));

    struct Case {
        const char* what;
        std::vector<wxString> ahead;     // handed to the thread
        std::vector<std::string> loads;  // then loaded, in this order
    };
    // The rows vary how the list handed over differs from the loads that follow: order, letter
    // case, repeats, unknown or empty names, and pictures left unused. In each of them a load must
    // give the picture it names.
    const std::vector<Case> cases = {
        {"in the order they are decoded", {"Login", "Login_focused", "FN_DASHBOARD_CAMERA_EN", "title_logo"},
         {"Login", "Login_focused", "FN_DASHBOARD_CAMERA_EN", "title_logo"}},
        {"in the reverse order", {"Login", "Login_focused", "FN_DASHBOARD_CAMERA_EN", "title_logo"},
         {"title_logo", "FN_DASHBOARD_CAMERA_EN", "Login_focused", "Login"}},
        {"named in another letter case", {"LOGIN", "settings_general"}, {"Login", "Settings_General"}},
        {"loaded twice, listed once", {"Minimize2_Pressed"}, {"Minimize2_Pressed", "Minimize2_Pressed"}},
        {"listed twice, loaded twice", {"Login", "Login"}, {"Login", "Login"}},
        {"with names of no picture", {"no such image", "Login_focused", ""}, {"Login_focused"}},
        {"some never loaded", {"FN_DASHBOARD_CAMERA_EN", "title_logo", "Login"}, {"title_logo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeHalfSizeImagesAhead(c.ahead);
        for (const std::string& name : c.loads) {
            // The search is case-sensitive, so the loads of a row must be spelled as in names;
            // other spellings belong in the list decoded ahead.
            const size_t index = std::find(names.begin(), names.end(), name) - names.begin();
            // Compared inside EXPECT_TRUE so that a failure prints the name and not the raw pixel
            // bytes.
            EXPECT_TRUE(PixelsOf(LoadHalfSizeBitmap(name)) == expected[index]) << name;
        }
        // Ends the row's decoding before the next row starts its own, also when pictures were
        // decoded and not loaded.
        FinishDecodingAhead();
    }
    // A second start while one runs, and loads after the end, decode as before.
    DecodeHalfSizeImagesAhead({"Login", "title_logo"});
    // Started without finishing the first run. Login is in the first list and Settings_General in
    // the second, so both lists are tried after the overlap.
    DecodeHalfSizeImagesAhead({"Settings_General"});
    EXPECT_TRUE(PixelsOf(LoadHalfSizeBitmap("Login")) == expected[0]);
    EXPECT_TRUE(PixelsOf(LoadHalfSizeBitmap("Settings_General")) == expected[4]);
    FinishDecodingAhead();
    // Listed in the first run but not loaded until decoding has ended; it must still come out
    // right.
    EXPECT_TRUE(PixelsOf(LoadHalfSizeBitmap("title_logo")) == expected[3]);
    EXPECT_FALSE(LoadHalfSizeBitmap("no such image").IsOk());
}

TEST(Catalogs, EachLanguageNamesItsOwnImagesPagesAndCode) {
    // These are the ids as the code asks for them; the catalog turns each into the name of a
    // picture in its language.
    const std::vector<const char*> imageIds = {
        "fn_dashboard_camera",   "fn_dashboard_camera_focused",   "fn_dashboard_camera_pressed",
        "fn_dashboard_screen",   "fn_dashboard_screen_focused",   "fn_dashboard_screen_pressed",
        "fn_dashboard_settings", "fn_dashboard_settings_focused", "fn_dashboard_settings_pressed"};
    for (const std::string language : {"en", "es", "ko", "vi"}) {
        SCOPED_TRACE(language);
        UseCatalog(language);
        // The catalog's own code is one of its translations. A catalog copied from another
        // language without changing it would fail here.
        EXPECT_EQ(_("언어코드"), wxString::FromUTF8(language));
        std::string suffix = "_" + language;
        // Turns "_ko" into "_KO"; the image name is put in capitals as well, so the comparison
        // does not depend on how the catalog spells it.
        for (char& c : suffix) c = static_cast<char>(toupper(c));
        for (const char* id : imageIds) {
            const wxString name = ImageNameFromCatalog(id);
            EXPECT_TRUE(name.Upper().EndsWith(wxString::FromUTF8(suffix))) << id << " -> " << name;
            // The right suffix alone does not prove that the picture exists, so it is loaded too.
            EXPECT_TRUE(LoadResourceImage(name).IsOk()) << id << " -> " << name;
        }
        // An id missing from the catalog comes back unchanged, and such a word is no address that
        // could be opened.
        for (const char* link : {"서비스이용약관주소", "개인정보처리방침주소", "기기관리주소", "비밀번호변경주소"})
            EXPECT_TRUE(IsOpenableLink(wxGetTranslation(wxString::FromUTF8(link)))) << link;
    }
}
