// What of a markup body may reach the synthesiser.
#pragma once

#include <string>

namespace ondixhelper {

// The body with the characters that must not reach espeak-ng taken out:
//  - espeak-ng 1.51 reads memory it has already freed when it meets, outside a voice of their own
//    language, some characters of the scripts it reads with another language's rules (Greek, Bengali,
//    Gurmukhi, Gujarati, Tamil, Kannada, Malayalam, Sinhala, Georgian, old Hangul letters): their
//    digits, code points Unicode leaves unassigned and a few signs. Such text comes from any
//    application. Digits of every script become the digits 0-9 (they are read as their values),
//    unassigned code points and the signs measured to do it are dropped;
//  - characters that XML does not allow (controls other than tab, line feed and carriage return,
//    U+FFFE, U+FFFF, surrogates) are dropped: the body goes into an XML document.
// Everything else, marks and entities included, stays as it is.
std::wstring SpeakableText(const std::wstring& body);

}  // namespace ondixhelper
