// Recognition of a screen area through the controller: a window of the test shows a line of
// English and a line of Korean, the area is captured from the virtual screen, made a PNG file and
// recognised with the engine the settings choose; and the language lists of both engines.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "OndixHelper/OndixHelperApi.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/recognition/ScreenTextRecognition.h"
#include "features/recognition/TesseractModuleApi.h"
#include "platform/core/utf8.h"
#include "tests/features/highlight/screen_test_support.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

namespace {

using screentest::PumpUntil;

// Screen coordinates as left, top, right, bottom: 640 wide and 200 high, which is also the size of
// the captured picture.
const platform::Rect kTextArea{100, 100, 740, 300};
const std::wstring kEnglish = L"Hello screen reader";
// Five, two and two characters with two blanks make 11, the end expected of the last word below.
const std::wstring kKorean = L"안녕하세요 화면 글자";

// A window of two lines of large black text on white.
class TextWindow : public wxFrame {
public:
    // Without a border the drawing area starts at the window's corner, so a point drawn at (30,
    // 30) lies at (30, 30) in the captured picture too.
    TextWindow()
        : wxFrame(nullptr, wxID_ANY, "text", wxPoint(kTextArea.left, kTextArea.top),
                  wxSize(kTextArea.width(), kTextArea.height()), wxBORDER_NONE) {
        SetBackgroundColour(*wxWHITE);
        // The lines are drawn anew at every paint event. They start at y 30 and 120 with a pixel
        // height of 36, which leaves one on each side of the area's middle at 100.
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetTextForeground(*wxBLACK);
            dc.SetFont(wxFontInfo(wxSize(0, 36)).FaceName("DejaVu Sans"));
            dc.DrawText(kEnglish, 30, 30);
            dc.SetFont(wxFontInfo(wxSize(0, 36)).FaceName("NanumGothic"));
            dc.DrawText(kKorean, 30, 120);
        });
    }
};

// The window is shown and captured once for the suite, and the tests share the resulting PNG
// bytes. The engine setting outlasts a test, so a test that recognises text sets it first.
class ScreenOcrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program folder holds OndixHelper, as the installed program's does.
        const std::string folder = screentest::gEnv->dir / "bin";
        symlink((testsupport::binDir() + "/" + kOndixHelperLibraryName).c_str(),
                (folder + "/" + kOndixHelperLibraryName).c_str());
        symlink((testsupport::binDir() + "/" + kTesseractModuleName).c_str(),
                (folder + "/" + kTesseractModuleName).c_str());
        controller = ScreenFeatureController::GetInstance();

        window = new TextWindow();
        window->Show();
        // Show() alone does not mean the text is on the screen. The area is split at y = 100 + 100
        // = 200, between the lines starting at 130 and 220, and both halves must hold pixels that
        // are not white; one drawn line is not enough.
        ASSERT_TRUE(PumpUntil([] {  // both lines drawn
            const platform::BgraImage screen = screentest::CaptureScreen();
            const int middle = kTextArea.top + 100;
            return !screentest::BoundsOfOtherPixels(screen, {kTextArea.left, kTextArea.top, kTextArea.right, middle},
                                                    *wxWHITE).isEmpty() &&
                   !screentest::BoundsOfOtherPixels(screen, {kTextArea.left, middle, kTextArea.right, kTextArea.bottom},
                                                    *wxWHITE).isEmpty();
        }));
        // This call takes width and height, not the right and bottom edges the rectangle is built
        // from.
        std::unique_ptr<platform::BgraImage> area =
            CaptureScreenRect(kTextArea.left, kTextArea.top, kTextArea.width(), kTextArea.height());
        // A failed ASSERT leaves this function at once, so a null area is not dereferenced below.
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->width, kTextArea.width());
        screentest::SaveScreenshot(*area, "text-area");
        ASSERT_TRUE(EncodePng(*area, png));
    }
    // wxWidgets frames are ended with Destroy(), not delete, so that events still pending for them
    // can be handled first.
    static void TearDownTestSuite() { window->Destroy(); }

    static std::uint32_t Count() { return static_cast<std::uint32_t>(png.size()); }

    static ScreenFeatureController* controller;
    static TextWindow* window;
    static std::vector<std::uint8_t> png;
};
ScreenFeatureController* ScreenOcrTest::controller = nullptr;
TextWindow* ScreenOcrTest::window = nullptr;
std::vector<std::uint8_t> ScreenOcrTest::png;

TEST_F(ScreenOcrTest, TesseractReadsBothLinesOfTheCapturedArea) {
    WriteConfigLong("/OCR/engine", 1);
    SetOcrLanguage(1, "kor");  // recognised as "kor+eng"
    // The comparison is exact: both lines in the order drawn, with a line break after the last one
    // too.
    EXPECT_EQ(controller->RecognizeText(png.data(), Count()), kEnglish + L"\n" + kKorean + L"\n");

    const web::json::value result = controller->RecognizeTextJson(png.data(), Count());
    ASSERT_TRUE(result.is_object());
    const web::json::value& lines = result.at("lines");
    ASSERT_EQ(lines.size(), 2u);
    // The words' boxes lie where the window drew them, the Korean line below the English one.
    const web::json::value& hello = lines.at(0).at("words").at(0);
    const web::json::value& annyeong = lines.at(1).at("words").at(0);
    EXPECT_EQ(hello.at("text").as_string(), "Hello");
    EXPECT_EQ(annyeong.at("text").as_string(), "안녕하세요");
    // The text is drawn at x = 30 and the ink of the first letter starts slightly further right;
    // anything from 26 to 38 passes.
    EXPECT_NEAR(hello.at("x").as_integer(), 32, 6);
    EXPECT_NEAR(annyeong.at("x").as_integer(), 32, 6);
    EXPECT_LT(hello.at("y").as_integer() + hello.at("height").as_integer(), annyeong.at("y").as_integer());
    // The third word covers characters 9 to 11. Counted in UTF-8 bytes the end would be 29, so
    // this also shows that spans count characters.
    EXPECT_EQ(lines.at(1).at("words").at(2).at("end").as_integer(), 11);
}

TEST_F(ScreenOcrTest, PlatformEngineReadsThroughOndixHelper) {
    WriteConfigLong("/OCR/engine", 0);
    // This engine is given a tag such as "ko-KR", where Tesseract takes a code such as "kor".
    SetOcrLanguage(0, "ko-KR");
    const std::wstring text = controller->RecognizeText(png.data(), Count());
    // Only the Korean line is looked for, wherever it stands in the text; how the English line is
    // read under a Korean setting is left open.
    EXPECT_NE(text.find(kKorean), std::wstring::npos) << platform::toUtf8(text);
    const web::json::value result = controller->RecognizeTextJson(png.data(), Count());
    ASSERT_TRUE(result.is_object());
    EXPECT_TRUE(result.has_array_field("lines"));
}

TEST_F(ScreenOcrTest, OtherEnginesAndBadPicturesGiveNothing) {
    // The picture is whole here, so the empty results come from the engine number, which is
    // neither 0 nor 1.
    WriteConfigLong("/OCR/engine", 2);
    EXPECT_EQ(controller->RecognizeText(png.data(), Count()), L"");
    EXPECT_TRUE(controller->RecognizeTextJson(png.data(), Count()).is_null());
    for (std::int32_t engine : {0, 1}) {
        WriteConfigLong("/OCR/engine", engine);
        // Sixteen bytes hold the PNG signature and the start of the first chunk, but no picture
        // data.
        EXPECT_EQ(controller->RecognizeText(png.data(), 16), L"") << engine;  // cut short
        EXPECT_TRUE(controller->RecognizeTextJson(png.data(), 16).is_null()) << engine;
    }
}

TEST_F(ScreenOcrTest, LanguageListsOfBothEngines) {
    const web::json::value platformList = controller->GetOcrLanguages(0);
    ASSERT_TRUE(platformList.is_array());
    bool korean = false;
    // rfind with position 0 matches only at the start of the tag, so "ko" and "ko-KR" both count.
    for (const web::json::value& language : platformList.as_array())
        korean = korean || language.at("LanguageTag").as_string().rfind("ko", 0) == 0;
    EXPECT_TRUE(korean);
    EXPECT_TRUE(controller->GetOcrLanguages(3).is_null());

    // Tesseract: the "items" of the list the updater keeps in the program folder's tessdata.
    const std::string tessdata = screentest::gEnv->dir / "bin/tessdata";
    // This must run before the folder is made below, as it expects null while there is no list to
    // read.
    EXPECT_TRUE(controller->GetOcrLanguages(1).is_null()) << "no tessdata folder";
    testsupport::makeDirs(tessdata);
    struct Case {
        const char* content;
        bool listed;
    } cases[] = {
        {R"({"items": [{"code": "kor", "name": "한국어"}, {"code": "eng", "name": "English"}]})", true},
        {R"({"items": "kor"})", false},
        {R"({"languages": []})", false},
        {R"({"items": [)", false},
        {"", false},
    };
    // The same file is rewritten for each case, the good list first. A list kept from that first
    // call would make the later cases fail, so the result has to follow the file's present
    // content.
    for (const Case& c : cases) {
        testsupport::writeFile(tessdata + "/langs.json", c.content);
        const web::json::value list = controller->GetOcrLanguages(1);
        // Only an "items" array is listed: a string under that key, a missing key, JSON that
        // breaks off and an empty file must all give something other than an array.
        EXPECT_EQ(list.is_array(), c.listed) << c.content;
        if (c.listed) {
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list.at(0).at("name").as_string(), "한국어");
        }
    }
}

}  // namespace
