// Language codes and names as ICU's locale data gives them. ICU is loaded at the first call: only
// text recognition asks, and every library the program maps at its start lengthens the start. Any
// thread.
#pragma once

#include <string>

// The ISO 639-2 code of a locale's language ("ko_KR" -> "kor"); empty when the language has no
// such code or ICU cannot be loaded.
std::string IsoLanguageCode3(const std::string& locale);

// The name of a language ("kor", "ko") in the language of `displayLocale` ("ko_KR"); empty when ICU
// cannot be loaded or knows no name.
std::u16string LanguageDisplayName(const std::string& code, const std::string& displayLocale);
