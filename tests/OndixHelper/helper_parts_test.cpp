// The pure parts behind the library's exports: spans, the recognition JSON, language tags and the
// choice of language data, the speech document, the setting ranges and the audio stream.
// gtest before cpprest, whose json.h defines a macro U.
#include <gtest/gtest.h>

#include <tuple>

#include "test_support.h"

#include "OndixHelper/AudioStream.h"
#include "OndixHelper/LanguageTag.h"
#include "OndixHelper/OcrResultJson.h"
#include "OndixHelper/ScriptLanguages.h"
#include "OndixHelper/SpeakableText.h"
#include "OndixHelper/SpeechContext.h"
#include "OndixHelper/SpeechDocument.h"
#include "OndixHelper/TessLanguages.h"
#include "platform/core/text_spans.h"
#include "platform/core/utf8.h"

#include <cmath>

using namespace ondixhelper;
using testsupport::ScopedEnv;

// Spans are half-open and count wide characters: in "Hello  world" the blanks are 5 and 6, so the
// second word is 7 to 12. A tab does not split, which makes "tab\tis" one span of six characters.
TEST(LineSpans, EveryRunOfNonBlanksIsOneSpan) {
    struct Case {
        std::wstring line;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    const Case cases[] = {
        {L"Hello  world", {{0, 5}, {7, 12}}},
        {L"abc", {{0, 3}}},
        {L" a  b ", {{1, 2}, {4, 5}}},
        {L"   ", {}},
        {L"", {}},
        {L"한국어 문자", {{0, 3}, {4, 6}}},  // characters, not bytes
        {L"tab\tis no blank", {{0, 6}, {7, 9}, {10, 15}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const platform::TextSpan& s : platform::blankSeparatedSpans(c.line)) got.emplace_back(s.start, s.end);
        EXPECT_EQ(got, c.spans) << platform::toUtf8(c.line);
    }
}

TEST(RecognitionJson, MembersArePresentOnlyWhenThereIsSomethingInThem) {
    // "text" is there even for an empty result, while "lines" is left out instead of being an
    // empty array.
    EXPECT_EQ(ResultToJson(OcrResult{}).serialize(), R"({"text":""})");

    OcrResult result;
    // The numbers after a word's text are its box, with x first and height last.
    result.lines.push_back({{{"Save", 10, 20, 40, 12}, {"changes", 55, 20, 70, 15}}});
    result.lines.push_back({{{"한국어", 1, 2, 3, 4}}});
    const web::json::value json = ResultToJson(result);
    // Lines are joined by one blank, just as words are, and not by a line break.
    EXPECT_EQ(json.at("text").as_string(), "Save changes 한국어");
    const web::json::value& first = json.at("lines").at(0);
    EXPECT_EQ(first.at("text").as_string(), "Save changes");
    const web::json::value& changes = first.at("words").at(1);
    EXPECT_EQ(changes.at("x").as_double(), 55.0);
    EXPECT_EQ(changes.at("height").as_double(), 15.0);
    // Offsets count from the start of the word's own line: "Save" takes 0 to 4, the blank is 4, so
    // "changes" runs from 5 to 12.
    EXPECT_EQ(changes.at("start").as_number().to_uint64(), 5u);
    EXPECT_EQ(changes.at("end").as_number().to_uint64(), 12u);
    // Three characters, although the word has nine bytes in UTF-8. Counted in the whole text the
    // end would be 16, so this also shows that each line starts again at 0.
    EXPECT_EQ(json.at("lines").at(1).at("words").at(0).at("end").as_number().to_uint64(), 3u);
    EXPECT_EQ(ResultText(result), L"Save changes 한국어");
}

// A word whose bytes are not valid UTF-8 still gives JSON that parses, with the same text as its line.
TEST(RecognitionJson, InvalidUtf8FromTheRecogniserStillParses) {
    OcrResult result;
    // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that does not follow. Each
    // becomes one U+FFFD, the bytes EF BF BD expected below.
    result.lines.push_back({{{"ok", 1, 2, 3, 4}, {"bad\xFF\xC3", 5, 6, 7, 8}}});
    const std::string serialized = ResultToJson(result).serialize();
    std::error_code error;
    // The overload with an error code reports a parse failure without throwing, so the assertion
    // can print the text that failed.
    const web::json::value parsed = web::json::value::parse(serialized, error);
    ASSERT_FALSE(error) << serialized;
    const web::json::value& line = parsed.at("lines").at(0);
    const std::string word = line.at("words").at(1).at("text").as_string();
    EXPECT_EQ(word, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(line.at("text").as_string(), "ok " + word);
}

TEST(LanguageTags, LetterCaseAndPosixSpelling) {
    // Two-letter regions become upper case and four-letter scripts get a capital, while the
    // encoding after a dot is dropped. A malformed tag gives an empty string, not a repaired one:
    // an empty subtag, a one-letter language, a blank, a quote or a path.
    const std::pair<const char*, const char*> cases[] = {
        {"en-us-nyc", "en-US-nyc"}, {"vi-vn-x-central", "vi-VN-x-central"}, {"cmn-latn-pinyin", "cmn-Latn-pinyin"},
        {"ko_KR.UTF-8", "ko-KR"},   {"es-419", "es-419"},                   {"EN", "en"},
        {"../en", ""},              {"en--us", ""},                         {"e", ""},
        {"en US", ""},              {"en-\"x", ""},                         {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CaseLanguageTag(in), out) << in;
    EXPECT_EQ(NormalizeLanguageTag("en_us"), "en-US");
    EXPECT_EQ(NormalizeLanguageTag("zh-hant-tw"), "zh-Hant-TW");
    EXPECT_EQ(NormalizeLanguageTag("../../eng"), "");
    EXPECT_EQ(NormalizeLanguageTag("en-US;rm"), "");
}

TEST(LanguageTags, UserLanguagesInOrderOfPreference) {
    // The list in LANGUAGE comes first, then the locale. LC_MESSAGES is set and decides over LANG,
    // so the "C" there adds no English entry.
    ScopedEnv language("LANGUAGE", "vi:ko_KR"), all("LC_ALL", std::nullopt), messages("LC_MESSAGES", "es_ES.UTF-8"), lang("LANG", "C");
    EXPECT_EQ(UserLanguages(), (std::vector<std::string>{"vi", "ko-KR", "es-ES"}));
    {
        ScopedEnv all2("LC_ALL", "POSIX");  // LC_ALL decides over LC_MESSAGES; POSIX stands for English
        EXPECT_EQ(UserLanguages(), (std::vector<std::string>{"vi", "ko-KR", "en"}));
    }
}

TEST(TessLanguages, DataNamesBecomeTags) {
    // A suffix that names a script becomes a script subtag, as in az-Cyrl; other suffixes go
    // behind "x", as in es-x-old. The data sets osd and equ hold no language and get an empty tag,
    // as do names with path or dot characters.
    const std::pair<const char*, const char*> cases[] = {
        {"eng", "en"}, {"kor", "ko"}, {"spa", "es"}, {"vie", "vi"}, {"chi_sim", "zh-Hans"}, {"chi_tra", "zh-Hant"},
        {"aze_cyrl", "az-Cyrl"}, {"spa_old", "es-x-old"}, {"chi_sim_vert", "zh-Hans-x-vert"},
        {"osd", ""}, {"equ", ""}, {"../eng", ""}, {"eng.bak", ""}, {"", ""},
    };
    for (const auto& [code, tag] : cases) EXPECT_EQ(TagForTessCode(code), tag) << code;
}

TEST(TessLanguages, TagsFindTheirData) {
    const std::vector<TessLanguage> installed = {
        {"chi_sim", "zh-Hans"}, {"chi_tra", "zh-Hant"}, {"eng", "en"}, {"kor", "ko"}, {"spa", "es"}, {"spa_old", "es-x-old"}};
    // A region without data of its own falls back to the language, so es-MX finds spa and not
    // spa_old, which needs its full tag. For Chinese the region picks the script: TW gives
    // chi_tra, while CN and a bare zh give chi_sim.
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "eng"},  {"EN", "eng"},       {"ko-KR", "kor"},         {"zh-TW", "chi_tra"}, {"zh-CN", "chi_sim"},
        {"zh", "chi_sim"}, {"es-MX", "spa"},    {"es-x-old", "spa_old"},  {"fr", ""},
    };
    for (const auto& [tag, code] : cases) EXPECT_EQ(FindTessCode(installed, tag), code) << tag;

    // The variables that outrank LANG are cleared, so the environment the tests run in cannot
    // change the fallback.
    ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(ChooseTessCode(installed, "fr-FR"), "kor");   // no French data: the user's language
    EXPECT_EQ(ChooseTessCode(installed, "en_US"), "eng");
    EXPECT_EQ(ChooseTessCode(installed, "eng/../x"), "");  // no tag at all: no fallback
}

TEST(TessLanguages, OnlyLanguageDataFilesAreListed) {
    testsupport::TempDir dir("ondix-tessdata");
    // Written with vie before eng, yet eng is expected first: folder order is unspecified, so the
    // list has to be sorted. osd has the right ending but is left out because it has no tag.
    for (const char* name : {"vie.traineddata", "eng.traineddata", "osd.traineddata", "notes.txt", "kor.traineddata.bak"}) {
        testsupport::writeFile(dir / name, "x");
    }
    testsupport::makeDirs(dir / "spa.traineddata");  // a folder, not data
    std::vector<std::string> codes;
    for (const TessLanguage& l : InstalledTessLanguages(dir.path())) codes.push_back(l.code + "=" + l.tag);
    EXPECT_EQ(codes, (std::vector<std::string>{"eng=en", "vie=vi"}));
    // A missing folder is an empty list, not an exception.
    EXPECT_TRUE(InstalledTessLanguages(dir / "missing").empty());
}

TEST(SpeechDocument, WrapsTheBodyWithLanguageAndVoice) {
    // Compared byte for byte, including the blanks around the equals sign after xml:lang.
    const std::string head = "<speak version=\"1.0\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang = \"";
    // An empty language becomes en-US, and an empty voice name leaves out the voice element
    // altogether.
    EXPECT_EQ(BuildSpeechDocument(SpeechLanguageTag(L""), L"", L"word"), head + "en-US\">word</speak>");
    EXPECT_EQ(BuildSpeechDocument(SpeechLanguageTag(L"ko_KR"), L"", L"word"), head + "ko-KR\">word</speak>");
    // The name goes into a double-quoted attribute, so its ampersand, quotes and angle brackets
    // must be escaped or the document would not parse.
    EXPECT_EQ(BuildSpeechDocument("en-US", L"Tom & \"Jerry\" <x>", L"word"),
              head + "en-US\"><voice name=\"Tom &amp; &quot;Jerry&quot; &lt;x&gt;\">word</voice></speak>");
    // A language with a quote in it is refused as a whole, so it cannot close the attribute and
    // add another.
    EXPECT_EQ(SpeechLanguageTag(L"en\" onload=\"x"), "");
}

TEST(SpeechDocument, ChosenVoiceNamesItselfAndItsLanguage) {
    SpeechContext context;
    // Starts as Spanish so that the expected "ko" can only come from the chosen voice.
    context.language = L"es";
    std::string korean;
    for (const VoiceInfo& v : InstalledVoices()) {
        if (v.language == "ko") korean = v.id;
    }
    // Needs an installed voice whose language is exactly "ko"; without one the test stops here
    // instead of choosing a voice by an empty id.
    ASSERT_FALSE(korean.empty());
    ChooseVoice(context, platform::fromUtf8(korean));
    const std::string doc = BuildSpeechDocument(SpeechLanguageTag(context.language), context.voiceName, L"x");
    EXPECT_NE(doc.find("xml:lang = \"ko\"><voice name=\"Korean\">x</voice></speak>"), std::string::npos) << doc;
}

TEST(SpeechDocument, AttributesAreDoubleQuoted) {
    // Only the quotes that delimit a value change. A double quote inside a single-quoted value
    // becomes &quot;, since it would otherwise end the new value early, and an apostrophe inside a
    // double-quoted value stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"<mark name='0:5'/>Hello <mark name='6:11'/>world", L"<mark name=\"0:5\"/>Hello <mark name=\"6:11\"/>world"},
        {L"&apos;c&apos; it's", L"&apos;c&apos; it's"},                       // text outside tags stays
        {L"<mark name='say \"hi\"'/>", L"<mark name=\"say &quot;hi&quot;\"/>"},
        {L"<mark name=\"a'b\"/>", L"<mark name=\"a'b\"/>"},
        {L"<mark name='a>b'/>x", L"<mark name=\"a>b\"/>x"},                   // '>' inside a value
        {L"<mark name='open", L"<mark name='open"},                             // unterminated: left alone
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DoubleQuoteAttributes(in), out) << platform::toUtf8(in);
}

// Text from other applications that must not reach espeak-ng: digits of every script become 0-9,
// unassigned code points, the signs espeak-ng mishandles and the characters XML does not allow are
// dropped; letters of the same scripts stay.
TEST(SpeechDocument, TextTheSynthesiserCannotTakeIsKeptFromIt) {
    // Dropped characters leave nothing in their place: in the "page" case the Tamil 0 and Gujarati
    // 9 become "09", and the unassigned sign between two blanks leaves both blanks. U+FFFD is
    // allowed in XML and stays, unlike U+FFFE and U+FFFF. The lone surrogate is added by a cast
    // because a literal cannot spell it.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"\u0BE6\u0BE7\u0BE8\u0BE9\u0BEA\u0BEB\u0BEC\u0BED\u0BEE\u0BEF", L"0123456789"},
        {L"<mark name='0:3'/>x\u0BEFy", L"<mark name='0:3'/>x9y"},
        {L"\u0B80\u0B81a\u0B84\u0BBA\u0BD1\u0BFF", L"a"},                        // unassigned
        {L"\u0B95\u0BCD\u0BB7 \u0BF0 \u0BD0", L"\u0B95\u0BCD\u0BB7 \u0BF0 \u0BD0"},  // letters, number signs, om
        {L"page \u0BE6\u0AEF \u0B80 &\uFFFEy", L"page 09  &y"},                  // two scripts' digits in one word
        {L"\u09E9\u0A69\u0CE9\u0D69\u0DE9\u0969\u0663\uFF13", L"33333333"},      // Bengali ... fullwidth
        {L"\u0378\u0380a\u0384\u0385\u03F6\u03B1", L"a\u03B1"},                   // Greek: unassigned, tonos
        {L"\u0970\u09F2\u09FE\u0A76\u0AF0\u0AFF\u0C80\u0C84\u0D00\u0D04\u0D62", L""},
        {L"\u0995\u0A15\u0A95\u0C95\u0D15\u0D9A\u10D0", L"\u0995\u0A15\u0A95\u0C95\u0D15\u0D9A\u10D0"},
        {L"\u1100\u1161\u11A8 \u1180\u11A7\u11C3\u11FF", L"\u1100\u1161\u11A8 "},  // modern jamo stay, old go
        {L"\U000E0080\U0001F600", L"\U0001F600"},                                     // unassigned outside the BMP
        {L"a\uFFFEb\uFFFFc\uFFFDd", L"abc\uFFFDd"},
        {std::wstring(L"a\u0001b\tc\nd\re") + static_cast<wchar_t>(0xD800) + L"f", L"ab\tc\nd\ref"},
        {L"\U0001F600 \u00E9 \uD55C", L"\U0001F600 \u00E9 \uD55C"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SpeakableText(in), out) << platform::toUtf8(in);
    const std::string head = "<speak version=\"1.0\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang = \"";
    // Building the document applies both steps: the mark gets double quotes, the Tamil digit
    // becomes 9 and U+FFFF disappears.
    EXPECT_EQ(BuildSpeechDocument("en-US", L"", L"<mark name='0:1'/>\u0BEF\uFFFF"),
              head + "en-US\"><mark name=\"0:1\"/>9</speak>");
}

// Words of scripts espeak-ng reads in their own language are given that language, with the marks
// that belong to their letters; tags, entities and other text stay where they are.
TEST(SpeechDocument, LettersOfOtherScriptsAreReadInTheirLanguage) {
    // Each case is the document language, the body and the expected body. An accent or joiner
    // after a Greek letter stays inside its voice element, but an accent after a blank has no
    // letter to belong to and is not wrapped. Neighbouring scripts each get their own element, and
    // Cyrillic gets none.
    const std::tuple<std::string, std::wstring, std::wstring> cases[] = {
        {"en-US", L"hello world", L"hello world"},
        {"en-US", L"a \u10BA\u10F9 b", L"a <voice xml:lang=\"ka\">\u10BA\u10F9</voice> b"},
        {"ka", L"a \u10BA\u10F9 b", L"a \u10BA\u10F9 b"},  // the document's own language
        {"en-US", L"<mark name=\"0:4\"/>\u03B3\u03B5\u03B9\u03B1<mark name=\"5:6\"/>x",
         L"<mark name=\"0:4\"/><voice xml:lang=\"el\">\u03B3\u03B5\u03B9\u03B1</voice><mark name=\"5:6\"/>x"},
        {"en-US", L"\u03B1\u0301\u200D\u03B2 \u0301", L"<voice xml:lang=\"el\">\u03B1\u0301\u200D\u03B2</voice> \u0301"},
        {"de", L"\u0B95a\u0A95&amp;\uAC00", L"<voice xml:lang=\"ta\">\u0B95</voice>a<voice xml:lang=\"gu\">\u0A95</voice>&amp;"
                                               L"<voice xml:lang=\"ko\">\uAC00</voice>"},
        {"en-US", L"<mark name=\"a>\u10D0\"/>\u0440\u0443\u0441", L"<mark name=\"a>\u10D0\"/>\u0440\u0443\u0441"},  // in a tag; Cyrillic
    };
    for (const auto& [language, in, out] : cases)
        EXPECT_EQ(ScriptsInTheirLanguages(in, language), out) << language << " " << platform::toUtf8(in);
}

TEST(SpeechSettings, RangesOfTheSynthesiser) {
    // The four values lie on one line, 0.5 + setting / 40: 20 gives 1.0, 100 gives 3.0 and the
    // upper limit 220 gives 6.0. A setting outside 0 to 220 gives no value and is not clamped.
    EXPECT_EQ(SpeakingRateFor(0), 0.5);
    EXPECT_EQ(SpeakingRateFor(20), 1.0);
    EXPECT_EQ(SpeakingRateFor(100), 3.0);
    EXPECT_EQ(SpeakingRateFor(220), 6.0);
    EXPECT_FALSE(SpeakingRateFor(-1));
    EXPECT_FALSE(SpeakingRateFor(221));
    // Pitch is the setting divided by 50, so the middle of the range is the neutral 1.0.
    EXPECT_EQ(AudioPitchFor(50), 1.0);
    EXPECT_EQ(AudioPitchFor(100), 2.0);
    EXPECT_FALSE(AudioPitchFor(101));
    EXPECT_FALSE(AudioPitchFor(-1));
    EXPECT_EQ(AudioVolumeFor(100), 1.0);
    // Silence is a valid value of 0.0, distinct from the missing value that an out-of-range
    // setting gives.
    EXPECT_EQ(AudioVolumeFor(0), 0.0);
    EXPECT_FALSE(AudioVolumeFor(101));

    SynthesizerOptions options;
    options.speakingRate = 3.0;
    options.audioPitch = 2.0;
    options.audioVolume = 0.5;
    // Converts the options to the synthesiser's own units: 3.0 times 175 words per minute is 525,
    // pitch 2.0 times 50 is 100, and volume 0.5 times 100 is 50.
    const VoiceSettings settings = ToVoiceSettings(options);
    EXPECT_EQ(settings.wordsPerMinute, 525);
    EXPECT_EQ(settings.pitch, 100);
    EXPECT_EQ(settings.volume, 50);
}

TEST(AudioStreamParts, MarkTimesAndResampling) {
    // One second of synthesised audio lies behind the lead-in.
    const std::int64_t leadIn = StreamTicks(0, 22050);
    // Ticks are 100 ns, ten million to the second. The lead-in is counted in samples at 16000 Hz,
    // whatever rate the synthesiser delivers.
    EXPECT_EQ(leadIn, std::llround(kLeadInSamples * 1e7 / 16000));
    // 22050 samples at 22050 Hz last one second; subtracting the lead-in leaves just that second.
    EXPECT_EQ(StreamTicks(22050, 22050) - leadIn, 10'000'000);
    // Marker time is ticks divided by 256: 10,000,000 / 256 = 39062.5.
    EXPECT_EQ(MarkerTime(10'000'000), 39062.5);

    // A 440 Hz tone keeps its length and pitch: count rising zero crossings.
    std::vector<std::int16_t> tone(22050);
    // The amplitude of 10000 stays well inside 16 bits, so resampling has room to overshoot
    // without clipping.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    const auto out = Resample(tone, 22050, 16000);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 16000u);
    int crossings = 0;
    // The tone starts at zero with no negative sample before it, so its first rise is not counted
    // and about 439 are found; the tolerance of 2 covers that.
    for (std::size_t i = 1; i < out->size(); ++i) crossings += (*out)[i - 1] < 0 && (*out)[i] >= 0;
    EXPECT_NEAR(crossings, 440, 2);

    const std::vector<std::uint8_t> wav = BuildWavStream({1, -2});
    // 2048 bytes come before the samples, two 16-bit samples take 4, and 512 bytes follow them.
    EXPECT_EQ(wav.size(), 2048 + 4 + 512u);
    EXPECT_EQ(wav[2048], 1);
    // Samples are little-endian: -2 is 0xFFFE, stored as FE and then FF.
    EXPECT_EQ(wav[2050], 0xFE);
    EXPECT_EQ(wav[2051], 0xFF);
}
