// Getters and setters of the settings keys: values when absent, ranges, encodings, write-back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "config_sandbox.h"
#include "shell/config/ConfigKeys.h"

namespace {

// These overloads give every getter's result one string form, so a single table can hold numbers,
// flags, colours and sizes. They must stand before `get`: its template body looks up `text` where
// it is defined, and an overload added below it would not be found. The return type shows in the
// result: a bool gives "off" where an integer gives "0".
std::string text(std::int32_t v) { return std::to_string(v); }
std::string text(bool v) { return v ? "on" : "off"; }
// The quotes make an empty text visible in a failure message and keep the text "3" apart from the
// number 3.
std::string text(const wxString& v) { return "\"" + std::string(v.utf8_str()) + "\""; }
// HTML syntax gives uppercase hex digits, so a stored #00ff80 is expected as #00FF80.
std::string text(const wxColour& v) { return std::string(v.GetAsString(wxC2S_HTML_SYNTAX).utf8_str()); }
// Six decimals are kept, and expected floats go through this same call: `text(2.5f)` is "2.500000"
// on both sides.
std::string text(float v) { return std::to_string(v); }
std::string text(const wxSize& v) { return std::to_string(v.x) + "x" + std::to_string(v.y); }

// Wraps a getter of any return type that has a `text` overload. The getter runs only when the
// wrapper is called, which matters because the case table is built before any sandbox exists.
template <class F>
std::function<std::string()> get(F f) {
    return [f] { return text(f()); };
}

// The magnifier factor is stored as the bit pattern of a 32-bit float written as a decimal
// integer. 2.5f has the bits 0x40200000, which gives 1075838976; 2.0f gives 1073741824.
std::string floatBits(float f) {
    std::int32_t bits;
    // Copying the bytes is the defined way to see a float's bits; reading it through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    return std::to_string(bits);
}

// One row: the file's text, the getter to call and the result as `text` spells it.
struct GetterCase {
    const char* file;  // the settings file; nullptr for none at all
    std::function<std::string()> getter;
    std::string expected;
};

// An absent key and an unreadable value are different cases. Without caretSize the getter gives
// its default 100, but "abc" gives 50, the low end of its range; caretShape likewise gives 3 when
// absent and 0 for "abc". Negative flags differ by key too: -3 is off for the highlight mode and
// on for useOcrForMouse. A change to one getter's conversion should not be copied to the others
// unchecked.
TEST(ConfigKeys, GettersApplyDefaultsRangesAndEncodings) {
    const GetterCase cases[] = {
        // Every getter with no file at all.
        {nullptr, get(GetVersion), "\"\""},
        {nullptr, get(GetHideOnStartup), "off"},
        {nullptr, get(GetCameraMuteVoice), "off"},
        {nullptr, get(GetCameraAI), "off"},
        {nullptr, get(GetMonKey), "3"},
        {nullptr, get(GetMonOndixKeyAction), "1"},
        {nullptr, get(GetMonControlKeyAction), "3"},
        {nullptr, get(GetMonUseOcrForMouse), "off"},
        {nullptr, get(GetMonSubtitleMode), "0"},
        {nullptr, get(GetHighlightCursorColor), "#FFFF00"},
        {nullptr, get(GetHighlightCursorOpacity), "50"},
        {nullptr, get(GetHighlightCursorSize), "50"},
        {nullptr, get(GetHighlightCursorWidth), "10"},
        {nullptr, get(GetHighlightCaretColor), "#009FE3"},
        {nullptr, get(GetHighlightCaretSize), "100"},
        {nullptr, get(GetHighlightCaretWidth), "20"},
        {nullptr, get(GetHighlightCaretShape), "3"},
        {nullptr, get(GetTextSize), "40"},
        {nullptr, get(GetTextFontFace), "\"Arial\""},
        {nullptr, get(GetTextReadingMode), "3"},
        {nullptr, get(GetTextContents), "7"},
        {nullptr, get(GetTextAutoHide), "1"},
        {nullptr, get(GetTextTimeLimit), "3"},
        {nullptr, get(GetMagnifierFactor), text(2.0f)},
        {nullptr, get(GetMagnifierSize), "400x225"},
        {nullptr, get(GetMagnifierTrackingMode), "3"},
        {nullptr, get(GetMagnifierSmoothEdge), "1"},
        {nullptr, get(GetMagnifierBorderColor), "#009FE3"},
        {nullptr, get(GetMagnifierBorderWidth), "3"},
        {nullptr, get(GetReaderRate), "40"},
        {nullptr, get(GetReaderPitch), "50"},
        {nullptr, get(GetReaderVolume), "100"},
        {nullptr, get(GetReaderReadingMode), "5"},
        {nullptr, get([] { return GetOcrLanguage(0); }), "\"\""},
        // A file that lacks the key.
        {"[Highlight]\nmode=1\n", get(GetHighlightCaretSize), "100"},
        {"[Highlight]\nmode=1\n", get(GetHighlightCaretShape), "3"},
        // Stored values: not numbers, clamps, signs.
        {"[Highlight]\ncaretSize=abc\n", get(GetHighlightCaretSize), "50"},
        {"[Highlight]\ncaretSize=20\n", get(GetHighlightCaretSize), "50"},
        {"[Highlight]\ncaretSize=300\n", get(GetHighlightCaretSize), "200"},
        {"[Highlight]\ncaretShape=abc\n", get(GetHighlightCaretShape), "0"},
        {"[Highlight]\ncaretShape=7\n", get(GetHighlightCaretShape), "3"},
        {"[Highlight]\ncaretWidth=x\n", get(GetHighlightCaretWidth), "10"},
        {"[Highlight]\ncursorOpacity=95\n", get(GetHighlightCursorOpacity), "90"},
        {"[Highlight]\ncursorOpacity=-4\n", get(GetHighlightCursorOpacity), "10"},
        {"[Highlight]\nmode=-3\n", get(GetHighlightMode), "off"},
        {"[Highlight]\nmode=2\n", get(GetHighlightMode), "on"},
        {"[Mon]\nuseOcrForMouse=-3\n", get(GetMonUseOcrForMouse), "on"},
        {"[Text]\nposition=5\n", get(GetTextPosition), "1"},
        {"[Text]\nposition=-1\n", get(GetTextPosition), "-1"},
        {"[Text]\ncolor=12\n", get(GetTextColor), "9"},
        {"[Text]\ntimeLimit=0\n", get(GetTextTimeLimit), "1"},
        {"[Text]\nfontFace=\n", get(GetTextFontFace), "\"Arial\""},
        {"[Text]\nfontFace=Nanum Gothic\n", get(GetTextFontFace), "\"Nanum Gothic\""},
        {"[Reader]\ndevice=\n", get(GetReaderDevice), "\"\""},
        {"[Reader]\nvolume=150\n", get(GetReaderVolume), "100"},
        {"[Magnifier]\ntype=-1\n", get(GetMagnifierType), "2"},
        {"[Magnifier]\ntype=1\n", get(GetMagnifierType), "1"},
        {"[Magnifier]\nsmoothEdge=5\n", get(GetMagnifierSmoothEdge), "1"},
        {"[Magnifier]\nsmoothEdge=0\n", get(GetMagnifierSmoothEdge), "0"},
        {"[Magnifier]\ncaret=-2\n", get([] { return GetMagnifierTrackingMethod(1); }), "1"},
        {"[Magnifier]\ncaret=1\n", get([] { return GetMagnifierTrackingMethod(0); }), "0"},
        {"[Magnifier]\nborderWidth=21\n", get(GetMagnifierBorderWidth), "20"},
        {"[Magnifier]\nfactor=1075838976\n", get(GetMagnifierFactor), text(2.5f)},
        {"[Magnifier]\nfactor=1069547520\n", get(GetMagnifierFactor), text(2.0f)},  // 1.5
        {"[Magnifier]\nfactor=0\n", get(GetMagnifierFactor), text(2.0f)},
        {"[Magnifier]\nfactor=letters\n", get(GetMagnifierFactor), text(2.0f)},
        {"[Magnifier]\nfactor=-1082130432\n", get(GetMagnifierFactor), text(2.0f)},  // -1.0
        {"[Magnifier]\nwidth=800\n", get(GetMagnifierSize), "800x225"},
        {"[Magnifier]\nwidth=abc\nheight=1\n", get(GetMagnifierSize), "400x1"},
        // Colours: the parser's forms and names; anything else is the default.
        {"[Highlight]\ncursorColor=#00ff80\n", get(GetHighlightCursorColor), "#00FF80"},
        {"[Highlight]\ncursorColor=rgb(1,2,3)\n", get(GetHighlightCursorColor), "#010203"},
        {"[Highlight]\ncursorColor=rgba(1,2,3,0.5)\n", get(GetHighlightCursorColor), "#010203"},
        {"[Highlight]\ncursorColor=red\n", get(GetHighlightCursorColor), "#FF0000"},
        {"[Highlight]\ncursorColor=not a colour\n", get(GetHighlightCursorColor), "#FFFF00"},
        {"[Highlight]\ncaretColor=\n", get(GetHighlightCaretColor), "#009FE3"},
        // Texts.
        {"version=1.0.0.1\n", get(GetVersion), "\"1.0.0.1\""},
        {"[OCR]\nengine=1\n[OCR/Tesseract]\nlanguage=kor\n", get([] { return GetOcrLanguage(1); }), "\"kor\""},
        {"[OCR/Tesseract]\nlanguage=kor\n", get([] { return GetOcrLanguage(2); }), "\"\""},
        {"[Camera]\nAI=1\nhidePIP=0\n", get(GetCameraAI), "on"},
        {"hideOnStartup=1\n", get(GetHideOnStartup), "on"},
    };
    for (const auto& c : cases) {
        // The file's text serves as the row's name; a null pointer needs the substitute text. All
        // rows without a file share it, so there the expected value tells which row failed.
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // A new sandbox for each row, so no row reads a file left by the one before.
        ConfigSandbox sandbox;
        // With no file given, the settings folder is not made either.
        if (c.file) sandbox.store(c.file);
        EXPECT_EQ(c.getter(), c.expected);
    }
}

// The whole file is compared, so the test also fixes the CRLF line ends, the order of groups and
// keys (that of their first write) and that nothing else is written.
TEST(ConfigKeys, SettersStoreTheirEncodings) {
    ConfigSandbox sandbox;
    SetHighlightCursorColor(wxColour(0xab, 0x0c, 0xde));
    // Mode setters store a flag, not the number: 5 becomes 1, and -2 in the next call becomes 0.
    SetHighlightMode(5);
    SetTextMode(-2);
    SetCameraMuteVoice(true);
    SetMonUseOcrForFocus(true);
    SetMagnifierFactor(2.5f);
    SetMagnifierSize(800, 450);
    SetMagnifierTrackingMethod(0, 1);
    // Index 0 went to the cursor key above; an index as far out as 7 is expected to land in the
    // caret key, not to be dropped.
    SetMagnifierTrackingMethod(7, 1);
    SetHighlightCaretSize(999);  // stored unchecked; the getter clamps
    SetOcrLanguage(1, "kor");
    // Engine 2 has no language key, so this text must appear nowhere in the file.
    SetOcrLanguage(2, "never");
    // Writing under /OCR/Tesseract also creates the parent group, hence the [OCR] header with no
    // entries below it.
    EXPECT_EQ(sandbox.stored(),
              "[Highlight]\r\ncursorColor=#AB0CDE\r\nmode=1\r\ncaretSize=999\r\n"
              "[Text]\r\nmode=0\r\n"
              "[Camera]\r\nmuteVoice=1\r\n"
              "[Mon]\r\nuseOcrForFocus=1\r\n"
              "[Magnifier]\r\nfactor=" + floatBits(2.5f) + "\r\nwidth=800\r\nheight=450\r\ncursor=1\r\ncaret=1\r\n"
              "[OCR]\r\n[OCR/Tesseract]\r\nlanguage=kor\r\n");
    EXPECT_EQ(GetHighlightCaretSize(), 200);
    // The factor survives the round trip because its bits, not a rounded decimal text, were
    // stored.
    EXPECT_FLOAT_EQ(GetMagnifierFactor(), 2.5f);
}

// Writing back turns defaults into stored entries: a file with one unrelated entry gains each
// covered key at the value its getter gives. Keys outside the covered set, such as version,
// hideOnStartup, smoothEdge and the Camera and OCR groups, must stay absent, so a newly covered
// key has to be added to this expected text in its place.
TEST(ConfigKeys, WriteBackMakesEveryCoveredKeyExplicit) {
    ConfigSandbox sandbox;
    sandbox.store("deviceId=x\r\n");
    WriteBackAllSettings();
    EXPECT_EQ(sandbox.stored(),
              "deviceId=x\r\n"
              "[Mon]\r\nkey=3\r\nondixKeyAction=1\r\ncontrolKeyAction=3\r\nuseOcrForMouse=0\r\n"
              "useOcrForFocus=0\r\nsubtitleMode=0\r\n"
              "[Highlight]\r\nmode=0\r\ncursorColor=#FFFF00\r\ncursorOpacity=50\r\ncursorSize=50\r\n"
              "cursorWidth=10\r\ncursorShape=0\r\ncaretColor=#009FE3\r\ncaretOpacity=50\r\ncaretSize=100\r\n"
              "caretWidth=20\r\ncaretShape=3\r\n"
              "[Text]\r\nmode=0\r\ncolor=0\r\nsize=40\r\nposition=0\r\nfontFace=Arial\r\nreadingMode=3\r\n"
              "contents=7\r\nautoHide=1\r\ntimeLimit=3\r\n"
              "[Magnifier]\r\nmode=0\r\npointer=0\r\ncolor=0\r\nfactor=1073741824\r\nwidth=400\r\nheight=225\r\n"
              "shape=0\r\ntrackingMode=3\r\ntype=0\r\ncursor=0\r\ncaret=0\r\nborderColor=#009FE3\r\n"
              "borderWidth=3\r\n"
              "[Reader]\r\nmode=0\r\ndevice=\r\nvoice=\r\nrate=40\r\npitch=50\r\nvolume=100\r\nreadingMode=5\r\n"
              "[Audio]\r\nduckingMode=0\r\n");
}

// The bad values take different routes: an unknown colour becomes the default, 300 is clamped to
// 200 and type -1 becomes 2. The keys width and smoothEdge are not covered and must come through
// unchanged.
TEST(ConfigKeys, WriteBackRepairsBadValuesAndLeavesOtherKeysAlone) {
    ConfigSandbox sandbox;
    sandbox.store("[Highlight]\r\ncursorColor=bogus\r\ncaretSize=300\r\n"
                  "[Text]\r\nwidth=70\r\n[Magnifier]\r\nsmoothEdge=5\r\ntype=-1\r\n");
    WriteBackAllSettings();
    // Only fragments are searched here, since the write-back also adds all the other covered keys.
    const std::string file = sandbox.stored();
    EXPECT_NE(file.find("cursorColor=#FFFF00\r\n"), std::string::npos);
    EXPECT_NE(file.find("caretSize=200\r\n"), std::string::npos);
    EXPECT_NE(file.find("type=2\r\n"), std::string::npos);
    // An entry already in the group keeps its place, and the added keys follow it.
    EXPECT_NE(file.find("[Text]\r\nwidth=70\r\nmode=0\r\n"), std::string::npos);
    // The value 5 stays on disk although `GetMagnifierSmoothEdge` would return 1 for it: only
    // covered keys are repaired.
    EXPECT_NE(file.find("[Magnifier]\r\nsmoothEdge=5\r\n"), std::string::npos);
}

}  // namespace
