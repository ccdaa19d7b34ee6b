// The ISO 639-2 code of a locale's language ("ko_KR" -> "kor"), as ICU's locale data gives it. ICU
// is loaded at the first call: only text recognition asks, and every library the program maps at
// its start lengthens the start. Any thread.
#pragma once

#include <string>

// Empty when the language has no such code or ICU cannot be loaded.
std::string IsoLanguageCode3(const std::string& locale);
