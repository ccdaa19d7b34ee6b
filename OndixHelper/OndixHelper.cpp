// Text recognition and speech synthesis library, loaded by the main program from its own folder.
// The fifteen exports below are the only symbols it exports; everything else is hidden.
#include "OndixHelper/OndixHelperApi.h"

#include "OndixHelper/OcrEngine.h"
#include "OndixHelper/OcrResultJson.h"
#include "OndixHelper/SpeechContext.h"
#include "OndixHelper/TessLanguages.h"
#include "OndixHelper/LanguageTag.h"
#include "platform/core/utf8.h"

#include <new>
#include <optional>
#include <type_traits>

// C linkage keeps the names unmangled, so that they can be looked up by plain name. The signatures
// still pass C++ types such as std::wstring and web::json::value, so both sides must be built with
// matching libraries.
#define ONDIX_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ondixhelper;

namespace {

// Recognises with the data chosen for the caller's tag; nothing on any failure.
std::optional<OcrResult> Recognize(const std::uint8_t* bytes, std::size_t count, const wchar_t* tag) {
    if (bytes == nullptr || count == 0 || tag == nullptr) return std::nullopt;
    const std::string dataDir = TessDataDir();
    const std::string code = ChooseTessCode(InstalledTessLanguages(dataDir), platform::toUtf8(tag));
    // No data was chosen for the tag; the picture is then not even decoded.
    if (code.empty()) return std::nullopt;
    return RecognizeEncodedImage(bytes, count, dataDir, code);
}

}  // namespace

// Failures give the export's failure result; only running out of memory reaches the caller.

ONDIX_EXPORT web::json::value RecognizeImage(const std::uint8_t* bytes, std::uint32_t count, const wchar_t* tag) {
    // std::bad_alloc is caught first and rethrown, as the catch-all after it would otherwise turn
    // it into a null result.
    try {
        std::optional<OcrResult> result = Recognize(bytes, count, tag);
        return result ? ResultToJson(*result) : web::json::value::null();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return web::json::value::null();
    }
}

// An empty string means either a failure or a picture without text; RecognizeImage tells the two
// apart.
ONDIX_EXPORT std::wstring RecognizeVec(std::vector<std::uint8_t> bytes, const wchar_t* tag) {
    try {
        std::optional<OcrResult> result = Recognize(bytes.data(), bytes.size(), tag);
        return result ? ResultText(*result) : std::wstring();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return {};
    }
}

ONDIX_EXPORT web::json::value GetLanguages() {
    // Declared outside the try so that the languages finished before an exception are still
    // returned. It stays null until the first one is complete, so with no language installed the
    // result is null and not an empty array.
    web::json::value list = web::json::value::null();
    try {
        const std::vector<TessLanguage> installed = InstalledTessLanguages(TessDataDir());
        for (std::size_t i = 0; i < installed.size(); ++i) {
            web::json::value language = web::json::value::object();
            language[U("DisplayName")] = web::json::value::string(LanguageDisplayName(installed[i].tag));
            language[U("NativeName")] = web::json::value::string(LanguageNativeName(installed[i].tag));
            language[U("LanguageTag")] = web::json::value::string(installed[i].tag);
            if (list.is_null()) list = web::json::value::array();
            list[i] = std::move(language);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // what was gathered so far
    }
    return list;
}

// The caller owns the context returned and ends it with CleanUp.
ONDIX_EXPORT SpeechContext* InitTTS() {
    try {
        return CreateSpeechContext();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

// Deleting null does nothing, so the result of a failed InitTTS may be passed. The handle must not
// be used afterwards.
ONDIX_EXPORT void CleanUp(SpeechContext* handle) {
    delete handle;
}

ONDIX_EXPORT void Speak(SpeechContext* handle, const std::wstring& body, std::int64_t user) {
    if (!handle) return;
    // Checked before the synthesis and outside the try, so this exception reaches the caller.
    if (!handle->callback) throw std::bad_function_call();
    std::vector<std::uint8_t> stream;
    web::json::value marks;
    bool ok = false;
    try {
        ok = SynthesizeBody(*handle, body, stream, marks);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        ok = false;
    }
    if (ok && !stream.empty()) {
        // Runs before Speak returns, on bytes that Speak owns: a callback that needs them later
        // must copy them. It stands outside the try, so an exception it throws goes to the caller
        // and does not cause a second call for the same text.
        handle->callback(stream.size(), stream.data(), user, marks);
    } else {
        // Failure is told by size 0, a null pointer and the number 0 in place of the marks; an
        // empty stream counts as one.
        handle->callback(0, nullptr, user, web::json::value::number(0));
    }
}

ONDIX_EXPORT void Stop(SpeechContext*) {
    // A synthesis cannot be interrupted: each Speak runs to its end.
}

ONDIX_EXPORT void SetRate(SpeechContext* handle, std::int32_t value) {
    if (!handle) return;
    // A value that has no rate leaves the former rate in place, and the caller is not told.
    // SetPitch and SetVolume work the same way.
    if (std::optional<double> rate = SpeakingRateFor(value)) handle->synthesizer.speakingRate = *rate;
}

ONDIX_EXPORT void SetPitch(SpeechContext* handle, std::int32_t value) {
    if (!handle) return;
    if (std::optional<double> pitch = AudioPitchFor(value)) handle->synthesizer.audioPitch = *pitch;
}

ONDIX_EXPORT void SetVolume(SpeechContext* handle, std::int32_t value) {
    if (!handle) return;
    if (std::optional<double> volume = AudioVolumeFor(value)) handle->synthesizer.audioVolume = *volume;
}

ONDIX_EXPORT void SetCurrentLanguage(SpeechContext* handle, std::wstring tag) {
    if (!handle) return;
    // Stored as it came; the tag is not checked here.
    handle->language = std::move(tag);
}

ONDIX_EXPORT web::json::value GetVoices(SpeechContext* handle) {
    if (!handle) return web::json::value::null();
    try {
        return VoicesJson();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return web::json::value::null();
    }
}

ONDIX_EXPORT std::wstring GetCurrentVoice(SpeechContext* handle) {
    if (!handle) return {};
    return platform::fromUtf8(handle->synthesizer.voiceId);
}

// Reports nothing back; GetCurrentVoice shows which voice id the context holds afterwards.
ONDIX_EXPORT void SetCurrentVoice(SpeechContext* handle, std::wstring voiceId) {
    if (!handle) return;
    ChooseVoice(*handle, voiceId);
}

// Replaces the former callback. An empty one is accepted here and makes the next Speak throw
// std::bad_function_call.
ONDIX_EXPORT void SetCallback(SpeechContext* handle, SpeechAudioCallback callback) {
    if (!handle) return;
    handle->callback = std::move(callback);
}

// The exports match the types the program binds them to.
static_assert(std::is_same_v<decltype(&RecognizeImage), RecognizeImageFn>);
// Symbols with C linkage carry no parameter types, so a changed signature would still be found by
// name; these checks make it a build error instead.
static_assert(std::is_same_v<decltype(&RecognizeVec), RecognizeVecFn>);
static_assert(std::is_same_v<decltype(&GetLanguages), GetLanguagesFn>);
static_assert(std::is_same_v<decltype(&InitTTS), InitTTSFn>);
static_assert(std::is_same_v<decltype(&CleanUp), CleanUpFn>);
static_assert(std::is_same_v<decltype(&Speak), SpeakFn>);
static_assert(std::is_same_v<decltype(&Stop), StopFn>);
static_assert(std::is_same_v<decltype(&SetRate), SetRateFn>);
static_assert(std::is_same_v<decltype(&SetPitch), SetPitchFn>);
static_assert(std::is_same_v<decltype(&SetVolume), SetVolumeFn>);
static_assert(std::is_same_v<decltype(&SetCurrentLanguage), SetCurrentLanguageFn>);
static_assert(std::is_same_v<decltype(&GetVoices), GetVoicesFn>);
static_assert(std::is_same_v<decltype(&GetCurrentVoice), GetCurrentVoiceFn>);
static_assert(std::is_same_v<decltype(&SetCurrentVoice), SetCurrentVoiceFn>);
static_assert(std::is_same_v<decltype(&SetCallback), SetCallbackFn>);
