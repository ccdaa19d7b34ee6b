// Letters of scripts that espeak-ng reads with another language's rules, given that language.
#pragma once

#include <string>

namespace ondixhelper {

// The markup with every run of letters of a script that espeak-ng reads in a language of its own
// (Greek, Armenian, Devanagari, Bengali, Gurmukhi, Gujarati, Tamil, Kannada, Malayalam, Sinhala,
// Georgian, Hangul) wrapped in <voice xml:lang="LANGUAGE">, unless the document is in that language.
// espeak-ng 1.51 reads such a word with a second translator for its language and, when a letter of
// the word is one that language does not know, replaces that translator while still reading the
// word with it: it then reads freed memory. Read in a voice of its language the word needs no
// second translator, and it sounds the same. A run takes the marks that follow its letters (accents,
// vowel signs, joiners); tags and text outside runs are left as they are.
std::wstring ScriptsInTheirLanguages(const std::wstring& markup, const std::string& documentLanguageTag);

}  // namespace ondixhelper
