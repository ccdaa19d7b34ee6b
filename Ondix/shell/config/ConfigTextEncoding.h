// The encodings of Ondix.ini. On reading, a byte-order mark selects UTF-8, UTF-16 or UTF-32
// (either byte order); further marks at the start of the text (a file saved with a mark twice)
// are skipped. UTF-8 is read sequence by sequence: a byte that belongs to no valid sequence reads
// alone as its Latin-1 character, and the text around it stays as it is. Without a mark:
//  - bytes with a zero byte among them are UTF-16 when one byte position holds a zero in more
//    than half of the characters (a Latin letter is one byte and a zero; that position is the
//    high half) and they read as text that way; otherwise they are no text at all (a binary file,
//    or a text file with a stray zero byte);
//  - valid UTF-8 is UTF-8;
//  - bytes that read wholly as EUC-KR (the legacy Korean encoding: ASCII and pairs of bytes
//    A1-FE) and hold at least one Hangul syllable are EUC-KR;
//  - bytes that are UTF-8 but for a few stray bytes (ConfigTextEncoding.cpp tells how few) are UTF-8
//    read as above;
//  - anything else is Latin-1.
// Every write produces UTF-8 (LoadedConfigFile keeps a UTF-8 file's mark and its line ends).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The text of a settings file; nothing when its bytes are no text.
std::optional<std::wstring> DecodeConfigFileText(const std::string& bytes);
// The same as UTF-8.
std::optional<std::string> DecodeConfigFileUtf8(const std::string& bytes);
// Where the text of a settings file starts in its bytes when they are that text's UTF-8 from there
// on (the usual case: no copy of them is needed); nothing otherwise.
std::optional<size_t> ConfigFileUtf8TextStart(const std::string& bytes);
// The same, with bytes that are no text read as Latin-1.
std::wstring DecodeConfigText(const std::string& bytes);
std::string EncodeConfigText(const std::wstring& text);

// UTF-8 when valid, else Latin-1 (also used for environment variables and host names).
std::wstring DecodeUtf8OrLatin1(const std::string& bytes);
