// The speech markup document handed to the synthesiser for one Speak call.
#pragma once

#include <string>

namespace ondixhelper {

// The five XML special characters as entities.
std::wstring EscapeXml(const std::wstring& text);

// The markup with every single-quoted attribute value of its tags double-quoted
// (<mark name='0:5'/> -> <mark name="0:5"/>); text outside tags is left alone. espeak-ng reads
// a single-quoted value up to the next blank, so mark names would come back as "0:5' ".
std::wstring DoubleQuoteAttributes(const std::wstring& markup);

// The language tag the document carries: "en-US" for an empty language, else the language in
// its usual letter case with underscores read as hyphens ("ko_KR" -> "ko-KR"; espeak-ng ignores
// tags written with an underscore). Empty when the language cannot be a tag.
std::string SpeechLanguageTag(const std::wstring& language);

// <speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang = "TAG">, then
// <voice name="NAME"> when the voice name is not empty, the body, </voice> when opened, and
// </speak>; the tag and the voice name escaped, the body speakable (SpeakableText) with its
// attributes double-quoted and the letters of other scripts in their languages
// (ScriptsInTheirLanguages). UTF-8.
std::string BuildSpeechDocument(const std::string& languageTag, const std::wstring& voiceName, const std::wstring& body);

}  // namespace ondixhelper
