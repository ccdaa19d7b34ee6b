// The voice chosen for the user-interface language when no voice is set.
#pragma once

#include <string>

#include <cpprest/json.h>

// The "id" of the first voice of `voices` (OndixHelper's list: [{"name", "id", "language"}]) whose
// "language" names `language`. The toolkit names languages "ko_KR", the library "ko-KR": the two
// forms are compared alike, without regard to letter case. Empty when no voice matches or the list
// is not an array.
std::wstring VoiceForLanguage(const web::json::value& voices, const std::wstring& language);
