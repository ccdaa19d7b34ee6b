// Screen text recognition without a screen: the language choice, which language data may be used,
// the PNG files handed to recognition, and tesseract itself on pictures of rendered text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/recognition/ScreenTextRecognition.h"
#include "platform/fake/fake_paths.h"
#include "platform/core/paths.h"
#include "platform/core/text_spans.h"
#include "platform/core/utf8.h"
#include "recognition_data.h"
#include "test_support.h"

namespace {

const std::string kSystemData = "/usr/share/tesseract-ocr/5/tessdata";

std::string Utf8(const web::json::value& value) { return value.as_string(); }

TEST(OcrLanguage, TesseractLanguageFromTheSettingOrTheInterface) {
    struct Case {
        const char* stored;
        const char* interface;
        const char* expected;
    } cases[] = {
        {"eng", "ko_KR", "eng"},        // English alone stays alone
        {"", "ko_KR", "kor+eng"},       // the interface language's ISO 639-2 code, English added
        {"", "es_ES", "spa+eng"},
        {"", "vi", "vie+eng"},
        {"", "en_US", "eng"},
        {"", "", "eng"},
        {"kor", "en_US", "kor+eng"},
        {"spa+vie", "", "spa+vie+eng"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesseractLanguageFor(wxString::FromUTF8(c.stored), c.interface), c.expected)
            << c.stored << " / " << c.interface;
}

TEST(OcrLanguage, PlatformTagFromTheSettingOrTheInterface) {
    EXPECT_EQ(PlatformOcrLanguageFor("ja-JP", "ko_KR"), L"ja-JP");
    EXPECT_EQ(PlatformOcrLanguageFor("", "ko_KR"), L"ko-KR");
    EXPECT_EQ(PlatformOcrLanguageFor("", ""), L"");  // nothing to ask the platform for
}

// The language string becomes file names: only installed data may come of it.
TEST(OcrLanguage, DataFolderOnlyForInstalledLanguageData) {
    testsupport::ScopedEnv prefix("TESSDATA_PREFIX", std::nullopt);
    testsupport::TempDir dir("ondix-ocr");
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setExecutablePath(dir / "bin/Ondix");
    platform::setPaths(paths);

    struct Case {
        const char* language;
        std::string folder;
    } cases[] = {
        {"eng", kSystemData},
        {"kor+eng", kSystemData},
        {"xyz", ""},                     // not installed
        {"kor+xyz", ""},
        {"", ""},
        {"eng+", ""},
        {"+eng", ""},
        {"../../../../etc/passwd", ""},  // no paths
        {"eng/../eng", ""},
        {"/usr/share/tesseract-ocr/5/tessdata/eng", ""},
        {"eng eng", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TesseractDataFolder(c.language), c.folder) << c.language;

    // Data the updater put into the program folder comes first; a language it lacks is taken
    // from the system's data with the rest.
    testsupport::makeDirs(dir / "bin/tessdata");
    ASSERT_EQ(symlink((kSystemData + "/eng.traineddata").c_str(), (dir / "bin/tessdata/eng.traineddata").c_str()), 0);
    EXPECT_EQ(TesseractDataFolder("eng"), dir / "bin/tessdata");
    EXPECT_EQ(TesseractDataFolder("kor+eng"), kSystemData);
    platform::setPaths(nullptr);
}

TEST(OcrLineSpans, RunsOfNonBlanks) {
    using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const wchar_t* line;
        Spans spans;
    } cases[] = {
        {L"ab  cd", {{0, 2}, {4, 6}}},
        {L"Hello  world", {{0, 5}, {7, 12}}},
        {L"one", {{0, 3}}},
        {L" lead and trail ", {{1, 5}, {6, 9}, {10, 15}}},
        {L"", {}},
        {L"   ", {}},
        {L"안녕 하세요", {{0, 2}, {3, 6}}},  // characters, not bytes
    };
    for (const Case& c : cases) {
        Spans actual;
        for (const platform::TextSpan& span : platform::blankSeparatedSpans(c.line)) actual.emplace_back(span.start, span.end);
        EXPECT_EQ(actual, c.spans) << platform::toUtf8(c.line);
    }
}

platform::BgraImage Picture(int width, int height) {
    platform::BgraImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = static_cast<std::uint8_t>(i % 251);
        image.pixels[i + 1] = static_cast<std::uint8_t>(i % 13 * 19);
        image.pixels[i + 2] = 200;
        image.pixels[i + 3] = 255;
    }
    return image;
}

TEST(OcrPng, HoldsTheEncodedFileAndNothingMore) {
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(Picture(64, 32), png));
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.size(), 8u + 12u);
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // The file ends with the IEND chunk (no data, its fixed check value): no bytes follow it.
    const std::uint8_t end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_TRUE(std::equal(std::begin(end), std::end(end), png.end() - 12));

    // What cannot be a picture leaves the vector alone.
    const std::vector<std::uint8_t> before = png;
    platform::BgraImage empty;
    platform::BgraImage short_ = Picture(64, 32);
    short_.pixels.resize(100);
    EXPECT_FALSE(EncodePng(empty, png));
    EXPECT_FALSE(EncodePng(short_, png));
    EXPECT_EQ(png, before);
}

class Tesseract : public ::testing::Test {
protected:
    // The engine is a module of the program folder: the build's.
    void SetUp() override {
        paths_->setExecutablePath(testsupport::binDir() + "/Ondix");
        platform::setPaths(paths_);
    }
    void TearDown() override { platform::setPaths(nullptr); }

    static std::vector<std::uint8_t> TextPng(const std::string& text, const std::string& font) {
        testsupport::TempDir dir("ondix-ocr");
        const std::string path = dir / "text.png";
        auto result = testsupport::runProcess({"convert", "-size", "520x90", "xc:white", "-font", font, "-pointsize",
                                               "28", "-fill", "black", "-draw", "text 24,56 '" + text + "'", path});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const std::string bytes = testsupport::readFile(path);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    static std::uint32_t Size(const std::vector<std::uint8_t>& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

    std::shared_ptr<platform::FakePaths> paths_ = std::make_shared<platform::FakePaths>();
};

TEST_F(Tesseract, ReadsALineWithItsWordsBoxesAndSpans) {
    const std::vector<std::uint8_t> png = TextPng("Hello screen reader", "DejaVu-Sans");
    EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"Hello screen reader\n");

    const web::json::value result = TesseractRecognizeJson(png.data(), Size(png), "eng");
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(Utf8(result.at("text")), "Hello screen reader ");  // line breaks become blanks
    ASSERT_TRUE(result.at("lines").is_array());
    ASSERT_EQ(result.at("lines").size(), 1u);
    const web::json::value& line = result.at("lines").at(0);
    EXPECT_EQ(Utf8(line.at("text")), "Hello screen reader");
    const web::json::value& words = line.at("words");
    ASSERT_EQ(words.size(), 3u);
    const char* texts[] = {"Hello", "screen", "reader"};
    const int spans[][2] = {{0, 5}, {6, 12}, {13, 19}};
    int lastRight = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        const web::json::value& word = words.at(i);
        EXPECT_EQ(Utf8(word.at("text")), texts[i]);
        EXPECT_EQ(word.at("start").as_integer(), spans[i][0]);
        EXPECT_EQ(word.at("end").as_integer(), spans[i][1]);
        ASSERT_TRUE(word.at("x").is_integer());
        const int x = word.at("x").as_integer(), y = word.at("y").as_integer();
        const int width = word.at("width").as_integer(), height = word.at("height").as_integer();
        // Drawn from (24, 56) on the baseline, 28 points high; left to right.
        EXPECT_GE(x, 20);
        EXPECT_GT(x, lastRight);
        EXPECT_GT(width, 20);
        EXPECT_GE(y, 25);
        EXPECT_LE(y + height, 70);
        lastRight = x + width - 1;
    }
    EXPECT_LT(lastRight, 420);
}

TEST_F(Tesseract, ReadsKoreanWithSpansInCharacters) {
    const std::vector<std::uint8_t> png = TextPng("안녕하세요 화면 글자", "NanumGothic");
    EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "kor+eng"), L"안녕하세요 화면 글자\n");
    const web::json::value result = TesseractRecognizeJson(png.data(), Size(png), "kor+eng");
    const web::json::value& words = result.at("lines").at(0).at("words");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(Utf8(words.at(0).at("text")), "안녕하세요");
    EXPECT_EQ(words.at(1).at("start").as_integer(), 6);
    EXPECT_EQ(words.at(2).at("end").as_integer(), 11);
}

TEST_F(Tesseract, NothingToReadGivesEmptyTextAndNoLines) {
    testsupport::TempDir dir("ondix-ocr");
    ASSERT_EQ(testsupport::runProcess({"convert", "-size", "300x80", "xc:white", dir / "blank.png"}).exitCode, 0);
    const std::string blank = testsupport::readFile(dir / "blank.png");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(blank.data());
    const auto count = static_cast<std::uint32_t>(blank.size());
    EXPECT_EQ(TesseractRecognize(bytes, count, "eng"), L"");
    const web::json::value result = TesseractRecognizeJson(bytes, count, "eng");
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(Utf8(result.at("text")), "");
    EXPECT_TRUE(result.at("lines").is_null());
}

TEST_F(Tesseract, BadInputOrMissingLanguageDataGivesNothing) {
    const std::vector<std::uint8_t> png = TextPng("Hello", "DejaVu-Sans");
    const std::string notPng = "GIF89a this is not a picture at all";
    const auto* junk = reinterpret_cast<const std::uint8_t*>(notPng.data());
    struct Case {
        const char* name;
        const std::uint8_t* bytes;
        std::uint32_t count;
        const char* language;
    } cases[] = {
        {"not a PNG", junk, static_cast<std::uint32_t>(notPng.size()), "eng"},
        {"no bytes", png.data(), 0, "eng"},
        {"null", nullptr, 10, "eng"},
        {"cut short", png.data(), Size(png) / 2, "eng"},
        {"no such data", png.data(), Size(png), "xyz+eng"},
        {"a path", png.data(), Size(png), "../tessdata/eng"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TesseractRecognize(c.bytes, c.count, c.language), L"") << c.name;
        EXPECT_TRUE(TesseractRecognizeJson(c.bytes, c.count, c.language).is_null()) << c.name;
    }
}

// A damaged language file that would end the process in tesseract's loading is tried in OndixCheck
// instead and never loaded here: each recognition gives nothing, and this process goes on. The same
// file put back whole (another size and time) is tried anew and reads again.
TEST_F(Tesseract, DamagedLanguageDataGivesNothingAndTheProcessStays) {
    testsupport::TempDir data("ondix-damaged-data");
    ASSERT_TRUE(testsupport::WriteDamagedEnglishData(data.path()));
    testsupport::ScopedEnv prefix("TESSDATA_PREFIX", data.path());
    ASSERT_EQ(TesseractDataFolder("eng"), data.path()) << "the damaged copy is the one found";
    const std::vector<std::uint8_t> png = TextPng("Hello screen reader", "DejaVu-Sans");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"") << attempt;
        EXPECT_TRUE(TesseractRecognizeJson(png.data(), Size(png), "eng").is_null()) << attempt;
    }
    testsupport::writeFile(data / "eng.traineddata", testsupport::readFile(kSystemData + "/eng.traineddata"));
    EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"Hello screen reader\n");
}

// A language file that was checked and read, then damaged in place (the same size and time, as bit
// rot or a copy that keeps the time would leave it): its bytes are checked again and never loaded,
// and this process goes on; the file put back whole reads again.
TEST_F(Tesseract, ALanguageFileDamagedInPlaceIsCheckedAgainAndNeverLoaded) {
    testsupport::TempDir data("ondix-rotting-data");
    const std::string file = data / "eng.traineddata";
    const std::string whole = testsupport::readFile(kSystemData + "/eng.traineddata");
    testsupport::writeFile(file, whole);
    testsupport::ScopedEnv prefix("TESSDATA_PREFIX", data.path());
    ASSERT_EQ(TesseractDataFolder("eng"), data.path());
    const std::vector<std::uint8_t> png = TextPng("Hello screen reader", "DejaVu-Sans");
    EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"Hello screen reader\n");

    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(testsupport::WriteDamagedEnglishData(data.path()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_NE(testsupport::readFile(file), whole);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"") << attempt;
    }
    testsupport::writeFile(file, whole);
    EXPECT_EQ(TesseractRecognize(png.data(), Size(png), "eng"), L"Hello screen reader\n");
}

}  // namespace
