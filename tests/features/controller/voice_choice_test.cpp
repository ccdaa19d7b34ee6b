// The voice chosen for the user-interface language: the toolkit's "ko_KR" must find the library's
// "ko-KR", and the choice is the voice's id.
#include <gtest/gtest.h>

#include "features/controller/VoiceChoice.h"

namespace {

web::json::value Voices() {
    return web::json::value::parse(std::string(R"json([
        {"name": "English (America)", "id": "gmw/en-US", "language": "en-US"},
        {"name": "no id", "language": "ko-KR"},
        {"name": "Korean", "id": "sit/ko", "language": "ko-KR"},
        {"name": "Korean too", "id": "sit/ko-2", "language": "ko-KR"},
        {"name": "Spanish", "id": "roa/es", "language": "es"}
    ])json"));
}

TEST(VoiceChoice, FindsTheFirstVoiceOfTheLanguageInEitherForm) {
    struct Case {
        const wchar_t* language;
        const wchar_t* voice;
    };
    const Case cases[] = {
        {L"ko_KR", L"sit/ko"},      // the toolkit's form; the entry without an id is passed over
        {L"ko-KR", L"sit/ko"},
        {L"EN_us", L"gmw/en-US"},   // letter case does not count
        {L"es", L"roa/es"},
        {L"es_ES", L""},            // no voice of that territory: the engine keeps its voice
        {L"ko", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language);
        EXPECT_EQ(VoiceForLanguage(Voices(), c.language), c.voice);
    }
}

TEST(VoiceChoice, AListThatIsNoArrayGivesNoVoice) {
    EXPECT_EQ(VoiceForLanguage(web::json::value::null(), L"en_US"), L"");
    EXPECT_EQ(VoiceForLanguage(web::json::value::number(0), L"en_US"), L"");
}

}  // namespace
