// The encodings of Ondix.ini. On reading, a byte-order mark selects UTF-8, UTF-16 or UTF-32
// (either byte order); without one the bytes are UTF-8 when they are valid UTF-8, else Latin-1.
// Further marks at the start of the text (a file saved with a mark twice) are skipped.
// Every write produces UTF-8 without a byte-order mark.
#pragma once

#include <string>

std::wstring DecodeConfigText(const std::string& bytes);
std::string EncodeConfigText(const std::wstring& text);

// UTF-8 when valid, else Latin-1 (also used for environment variables and host names).
std::wstring DecodeUtf8OrLatin1(const std::string& bytes);
