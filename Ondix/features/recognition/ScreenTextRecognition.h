// Text recognition of images for the rest of the program (the reader's screen areas, the camera's
// frames), with the engine /OCR/engine chooses at every call: 0 OndixHelper's RecognizeImage, 1
// tesseract in the program. The controller's RecognizeText, RecognizeTextJson and GetOcrLanguages
// are the entry points; these are the free functions behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cpprest/json.h>
#include <wx/string.h>

#include "platform/screen/screen_capture.h"

// Tesseract over a PNG file (recognised as it is, no margin added), with the language data the
// language string names ("kor+eng"); empty text / null on any failure.
//  - text: the lines recognised with a confidence above 70, each with its line break;
//  - JSON: {"text", "lines": [{"text", "words": [{"text", "x", "y", "width", "height", "start",
//    "end"}]}]} of the lines with a confidence of 70 or more; "lines" null when no line qualified,
//    "words" null for a line without a word box; "start"/"end" count wchar_t units of the line.
std::wstring TesseractRecognize(const std::uint8_t* bytes, std::uint32_t count, const std::string& language);
web::json::value TesseractRecognizeJson(const std::uint8_t* bytes, std::uint32_t count,
                                        const std::string& language);

// The absolute folder that holds the data of every language of a language string: the program
// folder's "tessdata" (where the updater installs language data), else the system's tesseract
// data folder. Empty when the string names anything that is not installed language data, since
// its parts become file names.
std::string TesseractDataFolder(const std::string& language);

// The user-interface language as the toolkit names it ("ko_KR"): the application's locale, or the
// system language when there is none.
std::string InterfaceLanguage();

// The recognition languages, from the stored setting and the user-interface language as the
// toolkit names it ("ko_KR"):
//  - tesseract: the stored code, else the ISO 639-2 code of the interface language, else "eng";
//    "+eng" is added unless that gives exactly "eng";
//  - platform: the stored tag, else the interface language as a tag ("ko-KR").
std::string TesseractLanguageFor(const wxString& stored, const std::string& interfaceLanguage);
std::wstring PlatformOcrLanguageFor(const wxString& stored, const std::string& interfaceLanguage);

// A copy of a screen area, the caller's to keep; null when the screen cannot be read.
std::unique_ptr<platform::BgraImage> CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width,
                                                       std::int32_t height);

// The PNG file of an image: the vector holds exactly the encoded bytes. False when it cannot be
// made (the vector is then left alone).
bool EncodePng(const platform::BgraImage& image, std::vector<std::uint8_t>& bytes);
