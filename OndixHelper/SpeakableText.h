// What of a markup body may reach the synthesiser.
#pragma once

#include <string>

namespace ondixhelper {

// The body with the characters that must not reach espeak-ng taken out:
//  - espeak-ng 1.51 reads memory it has already freed when it meets a Tamil digit or a code point of
//    the Tamil block that Unicode leaves unassigned (its own command line shows the same invalid
//    read under valgrind); such text comes from any application. The digits become the digits 0-9
//    (they are read as their values), the unassigned code points are dropped;
//  - characters that XML does not allow (controls other than tab, line feed and carriage return,
//    U+FFFE, U+FFFF, surrogates) are dropped: the body goes into an XML document.
// Everything else, marks and entities included, stays as it is.
std::wstring SpeakableText(const std::wstring& body);

}  // namespace ondixhelper
