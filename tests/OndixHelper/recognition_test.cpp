// Text recognition through the loaded library: real tesseract on images rendered for the test.
// gtest before cpprest, whose json.h defines a macro U.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helper_library.h"
#include "recognition_data.h"
#include "test_support.h"

#include "platform/core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

using testsupport::ScopedEnv;
using testsupport::TempDir;
using web::json::value;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Renders with ImageMagick into the folder; returns the image's bytes.
std::vector<std::uint8_t> Render(const TempDir& dir, std::vector<std::string> args, const std::string& name = "img.png") {
    args.insert(args.begin(), "convert");
    args.push_back(dir / name);
    testsupport::ProcessResult r = testsupport::runProcess(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return Bytes(testsupport::readFile(dir / name));
}

// A label trimmed to its ink: the text touches the image's edges.
std::vector<std::uint8_t> Label(const TempDir& dir, const std::string& font, const std::string& text,
                                const std::string& name = "img.png") {
    return Render(dir, {"-background", "white", "-fill", "black", "-font", font, "-pointsize", "40", "label:" + text,
                        "-trim", "+repage"}, name);
}

value Recognize(const std::vector<std::uint8_t>& image, const wchar_t* tag) {
    return Helper().RecognizeImage(image.data(), static_cast<std::uint32_t>(image.size()), tag);
}

std::string Text(const value& result) {
    return result.is_object() && result.has_string_field("text") ? result.at("text").as_string() : "<no text>";
}

class Recognition : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Helper().ok()) << Helper().error; }
    TempDir dir_{"ondix-ocr"};
};

}  // namespace

TEST_F(Recognition, ReadsEachInstalledLanguageEvenAtTheImageEdge) {
    struct Case {
        const char* font;
        std::string text;
        const wchar_t* tag;
    };
    const Case cases[] = {
        {"DejaVu-Sans", "The quick brown fox jumps", L"en-US"},
        {"DejaVu-Sans", "OK", L"en"},
        {"DejaVu-Sans", "El niño comió piña", L"es"},
        {"DejaVu-Sans", "Tiếng Việt rất đẹp", L"vi-VN"},
        {"NanumGothic", "한국어 문자 인식", L"ko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::uint8_t> png = Label(dir_, c.font, c.text);
        EXPECT_EQ(Text(Recognize(png, c.tag)), c.text);
        EXPECT_EQ(Helper().RecognizeVec(png, c.tag), platform::fromUtf8(c.text));
    }
}

TEST_F(Recognition, WordsCarryBoxesWhereTheyAreAndSpansOfTheirLineText) {
    // Words at known places (x, baseline y) on a screen-sized picture.
    const std::vector<std::uint8_t> png = Render(dir_, {
        "-size", "640x240", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "28", "-fill", "black",
        "-draw", "text 40,80 'OPEN'", "-draw", "text 340,80 'FILE'",
        "-draw", "text 40,180 'Save changes'"});
    const value result = Recognize(png, L"en");
    ASSERT_TRUE(result.has_array_field("lines")) << result.serialize();

    struct Drawn {
        double left, baseline;
    };
    const std::map<std::string, Drawn> drawn = {{"OPEN", {40, 80}}, {"FILE", {340, 80}}, {"Save", {40, 180}}, {"changes", {-1, 180}}};
    std::vector<std::string> found, lineTexts;
    for (const value& line : result.at("lines").as_array()) {
        const std::wstring lineText = platform::fromUtf8(line.at("text").as_string());
        lineTexts.push_back(line.at("text").as_string());
        for (const value& w : line.at("words").as_array()) {
            const std::string text = w.at("text").as_string();
            SCOPED_TRACE(text);
            found.push_back(text);
            ASSERT_TRUE(drawn.count(text)) << result.serialize();
            const Drawn& d = drawn.at(text);
            const double x = w.at("x").as_double(), y = w.at("y").as_double();
            const double width = w.at("width").as_double(), height = w.at("height").as_double();
            if (d.left >= 0) {
                EXPECT_NEAR(x, d.left, 4);
            }
            EXPECT_NEAR(y + height, d.baseline, text == "changes" ? 10 : 3);  // "g" reaches below the line
            EXPECT_GT(width, 20);
            EXPECT_GT(height, 15);
            EXPECT_LT(height, 40);
            // start and end locate the word in its line's text.
            const auto start = w.at("start").as_number().to_uint64(), end = w.at("end").as_number().to_uint64();
            ASSERT_LE(end, lineText.size());
            EXPECT_EQ(lineText.substr(start, end - start), platform::fromUtf8(text));
        }
    }
    EXPECT_EQ(found, (std::vector<std::string>{"OPEN", "FILE", "Save", "changes"}));
    EXPECT_THAT(lineTexts, testing::Contains("Save changes"));
    // The whole text is the lines' texts joined by blanks.
    EXPECT_EQ(Text(result), "OPEN FILE Save changes");
}

// Screenshots of real application windows (made under Xvfb by bench/OndixHelper/screens): a
// terminal and a web page showing Korean messages, a dialog in Vietnamese. No single page layout
// reads all three: the web page defeats sparse text, the dialog a uniform block. Each NAME.png comes
// with NAME.txt, the text the window shows.
TEST_F(Recognition, ReadsRealApplicationScreens) {
    // What is counted: Hangul syllables for Korean, words (punctuation at their ends aside) otherwise.
    auto units = [](const std::string& utf8, bool korean) {
        std::map<std::wstring, int> counted;
        const std::wstring text = platform::fromUtf8(utf8);
        if (korean) {
            for (wchar_t c : text)
                if (c >= 0xAC00 && c <= 0xD7A3) ++counted[std::wstring(1, c)];
            return counted;
        }
        std::wstring word;
        const std::wstring punctuation = L".,?!:;()\"'\u00bf";
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !std::iswspace(text[i])) {
                word.push_back(text[i]);
                continue;
            }
            const size_t a = word.find_first_not_of(punctuation), b = word.find_last_not_of(punctuation);
            if (a != std::wstring::npos) ++counted[word.substr(a, b - a + 1)];
            word.clear();
        }
        return counted;
    };
    struct Case {
        const char* name;
        const wchar_t* tag;
        double share;  // of the shown units that must be read right
    };
    const Case cases[] = {
        {"terminal-ko", L"ko", 0.97},
        {"web-ko", L"ko", 0.95},
        {"dialog-vi", L"vi", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = testsupport::testDataDir() + "/screens/" + c.name;
        const bool korean = std::wstring(c.tag) == L"ko";
        const auto shown = units(testsupport::readFile(base + ".txt"), korean);
        const value result = Recognize(Bytes(testsupport::readFile(base + ".png")), c.tag);
        std::string words;
        if (result.has_field("lines"))
            for (const auto& line : result.at("lines").as_array())
                if (line.has_field("words"))
                    for (const auto& word : line.at("words").as_array()) words += word.at("text").as_string() + " ";
        const auto read = units(words, korean);
        int total = 0, right = 0;
        for (const auto& [unit, count] : shown) {
            total += count;
            const auto it = read.find(unit);
            if (it != read.end()) right += std::min(count, it->second);
        }
        ASSERT_GT(total, 0);
        EXPECT_GE(right, c.share * total) << right << " of " << total << " read right: " << Text(result);
    }
}

TEST_F(Recognition, KoreanSpansCountCharactersNotBytes) {
    const value result = Recognize(Label(dir_, "NanumGothic", "한국어 문자"), L"ko-KR");
    ASSERT_TRUE(result.has_array_field("lines")) << result.serialize();
    const value& words = result.at("lines").at(0).at("words");
    ASSERT_EQ(words.size(), 2u) << result.serialize();
    EXPECT_EQ(words.at(1).at("text").as_string(), "문자");
    EXPECT_EQ(words.at(1).at("start").as_number().to_uint64(), 4u);
    EXPECT_EQ(words.at(1).at("end").as_number().to_uint64(), 6u);
}

TEST_F(Recognition, ImageWithoutTextGivesOnlyAnEmptyText) {
    for (const char* format : {"png", "jpg", "bmp"}) {
        SCOPED_TRACE(format);
        const std::vector<std::uint8_t> image = Render(dir_, {"-size", "300x120", "xc:white"}, std::string("blank.") + format);
        const value result = Recognize(image, L"en");
        ASSERT_TRUE(result.is_object()) << result.serialize();
        EXPECT_EQ(result.size(), 1u) << result.serialize();
        EXPECT_EQ(Text(result), "");
    }
}

TEST_F(Recognition, DecodesJpegAndBmpAndTransparentPng) {
    const std::vector<std::string> text = {"-font", "DejaVu-Sans", "-pointsize", "40", "label:Hello world"};
    auto with = [&](std::vector<std::string> head, const std::string& name) {
        head.insert(head.end(), text.begin(), text.end());
        return Render(dir_, head, name);
    };
    EXPECT_EQ(Text(Recognize(with({"-background", "white"}, "a.jpg"), L"en")), "Hello world");
    EXPECT_EQ(Text(Recognize(with({"-background", "white", "-type", "TrueColor"}, "a.bmp"), L"en")), "Hello world");
    // Black text on a transparent background: the transparent parts must not turn black.
    EXPECT_EQ(Text(Recognize(with({"-background", "none", "-fill", "black"}, "t.png"), L"en")), "Hello world");
}

TEST_F(Recognition, BadInputGivesNullAndEmptyText) {
    const std::vector<std::uint8_t> png = Label(dir_, "DejaVu-Sans", "Hello");
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    const std::vector<std::uint8_t> notImage = Bytes("this is not an image, only some text");
    EXPECT_TRUE(Recognize(notImage, L"en").is_null());
    EXPECT_TRUE(Recognize(truncated, L"en").is_null());
    EXPECT_TRUE(Helper().RecognizeImage(png.data(), 0, L"en").is_null());
    EXPECT_TRUE(Helper().RecognizeImage(nullptr, 100, L"en").is_null());
    EXPECT_TRUE(Helper().RecognizeImage(png.data(), static_cast<std::uint32_t>(png.size()), nullptr).is_null());
    EXPECT_EQ(Helper().RecognizeVec(notImage, L"en"), L"");
    EXPECT_EQ(Helper().RecognizeVec({}, L"en"), L"");
    // Tags that are no language tag, including attempts to name a file elsewhere.
    for (const wchar_t* tag : {L"", L"../../../tmp/eng", L"eng/..", L"en US", L"en-US;rm"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(tag)));
        EXPECT_TRUE(Recognize(png, tag).is_null());
    }
}

TEST_F(Recognition, UnknownLanguageUsesTheUsersLanguages) {
    const std::vector<std::uint8_t> png = Label(dir_, "DejaVu-Sans", "Hello world");
    ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
    {
        ScopedEnv lang("LANG", "C.UTF-8");  // the C locale stands for English
        EXPECT_EQ(Text(Recognize(png, L"zz")), "Hello world");
        EXPECT_EQ(Text(Recognize(png, L"en_US")), "Hello world");  // POSIX spelling accepted
    }
    {
        ScopedEnv lang("LANG", "ko_KR.UTF-8");
        EXPECT_FALSE(Recognize(png, L"fr-FR").is_null());  // Korean data, which reads Latin letters too
    }
    {
        ScopedEnv lang("LANG", "fr_FR.UTF-8");  // no French data, no fallback
        EXPECT_TRUE(Recognize(png, L"de").is_null());
    }
}

TEST_F(Recognition, LanguagesComeFromTheInstalledData) {
    const value languages = Helper().GetLanguages();
    ASSERT_TRUE(languages.is_array()) << languages.serialize();
    std::map<std::string, value> byTag;
    for (const value& l : languages.as_array()) {
        EXPECT_FALSE(l.at("DisplayName").as_string().empty());
        EXPECT_FALSE(l.at("NativeName").as_string().empty());
        byTag[l.at("LanguageTag").as_string()] = l;
    }
    // The data this project installs; osd (script detection) is no language and is left out.
    EXPECT_EQ(byTag.count("osd") + byTag.count(""), 0u);
    for (const char* tag : {"en", "ko", "es", "vi"}) ASSERT_EQ(byTag.count(tag), 1u) << tag;
    EXPECT_EQ(byTag["en"].at("DisplayName").as_string(), "English");  // the tests run in the C locale
    EXPECT_EQ(byTag["ko"].at("DisplayName").as_string(), "Korean");
    EXPECT_EQ(byTag["ko"].at("NativeName").as_string(), "한국어");
    EXPECT_EQ(byTag["es"].at("NativeName").as_string(), "español");
    EXPECT_EQ(byTag["vi"].at("NativeName").as_string(), "Tiếng Việt");
}

TEST_F(Recognition, WithoutLanguageDataNothingIsRecognised) {
    const std::vector<std::uint8_t> png = Label(dir_, "DejaVu-Sans", "Hello");
    TempDir empty("ondix-tessdata");
    ScopedEnv prefix("TESSDATA_PREFIX", empty.path());
    EXPECT_TRUE(Helper().GetLanguages().is_null());
    EXPECT_TRUE(Recognize(png, L"en").is_null());
}

// A damaged language file that would end the process in tesseract's loading is tried in OndixCheck
// and never loaded here: both calls give nothing, twice, and this process goes on.
TEST_F(Recognition, DamagedLanguageDataGivesNothingAndTheProcessStays) {
    const std::vector<std::uint8_t> png = Label(dir_, "DejaVu-Sans", "Hello");
    TempDir data("ondix-damaged-data");
    ASSERT_TRUE(testsupport::WriteDamagedEnglishData(data.path()));
    ScopedEnv prefix("TESSDATA_PREFIX", data.path());
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(Recognize(png, L"en").is_null()) << attempt;
        EXPECT_EQ(Helper().RecognizeVec(png, L"en"), L"") << attempt;
    }
}

TEST_F(Recognition, ParallelCallsEachGetTheirOwnResult) {
    const std::vector<std::uint8_t> english = Label(dir_, "DejaVu-Sans", "Parallel reading", "en.png");
    const std::vector<std::uint8_t> korean = Label(dir_, "NanumGothic", "병렬 인식", "ko.png");
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            const bool ko = i % 2 == 1;
            results[i] = Text(Recognize(ko ? korean : english, ko ? L"ko" : L"en"));
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], i % 2 == 1 ? "병렬 인식" : "Parallel reading") << i;
    }
}
