// UTF-8 and wide strings (wchar_t holds one code point here).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::string toUtf8(const std::wstring& text);
// Malformed sequences (and surrogates or overlong forms) become U+FFFD each; `valid`, when
// given, tells whether there were none.
std::wstring fromUtf8(const std::string& bytes, bool* valid = nullptr);

}  // namespace platform
