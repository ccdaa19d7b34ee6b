// The controller's recognition entry points: the engine and its language chosen afresh at every call.
#include "features/recognition/ScreenTextRecognition.h"

#include <exception>
#include <fstream>
#include <iterator>

#include <wx/intl.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/recognition/IsoLanguageCode.h"
#include "platform/core/paths.h"
#include "platform/core/utf8.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr std::int32_t kPlatformEngine = 0;
constexpr std::int32_t kTesseractEngine = 1;

std::string TesseractLanguage() { return TesseractLanguageFor(GetOcrLanguage(kTesseractEngine), InterfaceLanguage()); }

std::wstring PlatformLanguage() {
    return PlatformOcrLanguageFor(GetOcrLanguage(kPlatformEngine), InterfaceLanguage());
}

// OndixHelper's recognition with the platform language; null when there is nothing to ask.
web::json::value PlatformRecognize(RecognizeImageFn recognize, const std::uint8_t* bytes, std::uint32_t count) {
    const std::wstring tag = PlatformLanguage();
    // The tag is empty when neither the setting nor the interface gives a language. Callers treat
    // this null like a recognition that found nothing.
    if (tag.empty() || !recognize) return web::json::value::null();
    return recognize(bytes, count, tag.c_str());
}

}  // namespace

std::string InterfaceLanguage() {
    if (wxLocale* locale = wxGetLocale()) return locale->GetCanonicalName().ToStdString();
    return wxLocale::GetLanguageCanonicalName(wxLocale::GetSystemLanguage()).ToStdString();
}

// With nothing stored, "ko_KR" becomes "kor" and then "kor+eng". A stored "eng" stays "eng", so
// English is not named twice. When ICU gives no code, the result is plain "eng".
std::string TesseractLanguageFor(const wxString& stored, const std::string& interfaceLanguage) {
    std::string language = stored.ToStdString(wxConvUTF8);
    if (language.empty() && !interfaceLanguage.empty()) language = IsoLanguageCode3(interfaceLanguage);
    if (language.empty()) language = "eng";
    if (language != "eng") language += "+eng";  // English is always recognised as well
    return language;
}

// A stored tag is used unchanged; only the interface language has its underscores turned into
// hyphens.
std::wstring PlatformOcrLanguageFor(const wxString& stored, const std::string& interfaceLanguage) {
    if (!stored.empty()) return stored.ToStdWstring();
    std::wstring tag = platform::fromUtf8(interfaceLanguage);
    for (wchar_t& c : tag)
        if (c == L'_') c = L'-';
    return tag;
}

std::wstring ScreenFeatureController::RecognizeText(const std::uint8_t* bytes, std::uint32_t count) {
    switch (GetOcrEngine()) {
    case kTesseractEngine:
        return TesseractRecognize(bytes, count, TesseractLanguage());
    case kPlatformEngine:
        try {
            const web::json::value result = PlatformRecognize(recognizeImage, bytes, count);
            // The type is tested first because the result may be null instead of an object, and
            // only an object can be searched for a field.
            if (result.is_object() && result.has_string_field("text"))
                return platform::fromUtf8(result.at("text").as_string());
        } catch (const std::exception&) {
        }
        return {};
    // An unknown engine number in the settings gives empty text; it does not fall back to another
    // engine.
    default:
        return {};
    }
}

// Unlike RecognizeText, this lets an exception from the platform engine through to the caller, and
// it passes the engine's answer on without checking its shape.
web::json::value ScreenFeatureController::RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t count) {
    switch (GetOcrEngine()) {
    case kTesseractEngine:
        return TesseractRecognizeJson(bytes, count, TesseractLanguage());
    case kPlatformEngine:
        return PlatformRecognize(recognizeImage, bytes, count);
    default:
        return web::json::value::null();
    }
}

web::json::value ScreenFeatureController::GetOcrLanguages(std::uint32_t engine) {
    if (engine == kPlatformEngine) {
        // Copied once, so the test and the call use the same pointer.
        GetLanguagesFn languages = getLanguages;
        return languages ? languages() : web::json::value::null();
    }
    if (engine != kTesseractEngine) return web::json::value::null();

    // The list the updater keeps beside the language data it installs.
    const std::string program = platform::paths()->programFolder();
    if (program.empty()) return web::json::value::null();
    std::ifstream file(program + "/tessdata/langs.json", std::ios::binary);
    if (!file) return web::json::value::null();
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::error_code error;
    // This form of parse reports bad text through the error code and does not throw. A damaged
    // list therefore ends as null on the next line, like a missing file.
    web::json::value list = web::json::value::parse(content, error);
    if (error || !list.is_object() || !list.has_array_field("items")) return web::json::value::null();
    return list.at("items");
}
