// Language tags: BCP 47 normalisation and the user's preferred languages.
#pragma once

#include <string>
#include <vector>

namespace ondixhelper {

// A well-formed BCP 47 tag in its usual letter case ("en-US", "zh-Hans", "en-GB-x-rp"), or empty
// when the text is no tag. Underscores are read as hyphens and a POSIX locale's encoding and
// modifier are dropped, so "en_US" and "ko_KR.UTF-8" are accepted too.
std::string NormalizeLanguageTag(const std::string& text);

// The usual letter case of a tag without checking it against the registry: language in lower
// case, two-letter regions in upper case, four-letter scripts in title case, the rest in lower
// ("en-us-nyc" -> "en-US-nyc"). Underscores become hyphens and a POSIX locale's encoding and
// modifier are dropped. Empty when the text cannot be a tag: another character than a letter,
// digit or separator, an empty subtag or one longer than 8, or a first subtag that is not 2 to 8
// letters.
std::string CaseLanguageTag(const std::string& text);

// The primary language subtag in lower case ("en" of "en-US"); empty for an empty tag.
std::string PrimaryLanguage(const std::string& tag);

// Language, script and region filled in with their likely values ("en" -> "en-Latn-US"), for
// matching tags that name one language differently; the tag itself when it cannot be expanded.
std::string MaximizeLanguageTag(const std::string& tag);

// Tags of the user's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order of
// preference, without repeats. The C and POSIX locales stand for English.
std::vector<std::string> UserLanguages();

// Whether ICU knows the tag's language (it has a name for it).
bool LanguageKnown(const std::string& tag);

// The name of a language in the user's display language (English when that has no names), and in the language itself.
std::string LanguageDisplayName(const std::string& tag);
std::string LanguageNativeName(const std::string& tag);

}  // namespace ondixhelper
