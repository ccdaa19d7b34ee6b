// The tesseract module (libOndixTesseract.so in the program folder): tesseract and its libraries
// are loaded with it at the first recognition that asks for tesseract, not at start. Both sides
// are built from this tree with the same toolchain.
#pragma once

#include <cstdint>
#include <string>

#include <cpprest/json.h>

inline constexpr const char kTesseractModuleName[] = "libOndixTesseract.so";

// "OndixTesseractRecognize": recognises a PNG file with the languages of `language` ("kor+eng")
// from the data in `dataFolder`, and fills what is asked for: the text of the lines recognised with
// a confidence above 70, and/or the JSON result (see TesseractRecognizeJson); empty text / null on
// any failure.
using TesseractRecognizeFn = void (*)(const std::uint8_t* bytes, std::uint32_t count, const std::string& language,
                                      const std::string& dataFolder, std::wstring* text, web::json::value* json);
