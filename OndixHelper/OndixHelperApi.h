// Binding interface of libOndixHelper.so: text recognition and speech synthesis.
//
// The main program loads the library by absolute path from its own folder (dlopen) and binds each
// export by its name (dlsym) to the matching function type below. The exports have C linkage, so
// their symbol names are exactly the names below. Values cross the boundary by value (JSON values
// of cpprestsdk, std::wstring, std::vector, std::function): the library and the program must be
// built with the same compiler, standard library and shared cpprestsdk.
//
// Text: wide strings are UTF-32 (wchar_t); every offset counts wchar_t units. JSON strings are UTF-8.
#pragma once

#include <cpprest/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// File name of the library in the program folder.
inline constexpr const char* kOndixHelperLibraryName = "libOndixHelper.so";

// Opaque speech handle: made by InitTTS, freed by CleanUp. Callers keep the pointer only.
struct SpeechContext;

// Receives the result of one Speak call, on the thread that called Speak, before Speak returns.
//   byteCount: size of the audio stream in bytes; 0 when the synthesis failed.
//   audio:     the stream's first byte; null when the synthesis failed. Owned by the library and
//              valid only until the callback returns: copy what you keep.
//   user:      the user value given to Speak, unchanged.
//   marks:     after success, an array of {"name": mark name as written in the markup,
//              "time": marker time in 100 ns units x 0.00390625}, in stream order, or the null
//              value when the markup had no marks; after a failure the JSON number 0.
// The audio stream is a WAV file: a 44-byte RIFF header, then PCM 16000 Hz, one channel, signed
// 16-bit little-endian. Its first 2048 bytes (the header, then silence) and its last 512 bytes
// (silence) carry no speech. Marker times count from the first sample after the header.
using SpeechAudioCallback =
    std::function<void(std::uint64_t byteCount, const void* audio, std::int64_t user, web::json::value marks)>;

// Recognition ------------------------------------------------------------------------------------
// Encoded image (PNG, JPEG, BMP, TIFF, ...) and a BCP 47 language tag ("en", "ko-KR"; "en_US" is
// read as "en-US"). Result: {"text", "lines": [{"text", "words": [{"text", "x", "y", "width",
// "height", "start", "end"}]}]} with boxes in pixels of the image and start/end the word's span in
// its line's text; "lines" and "words" are left out when empty. Null value on any failure: bytes
// that are no image, a malformed tag, no language data for the tag nor for the user's languages.
using RecognizeImageFn = web::json::value (*)(const std::uint8_t* bytes, std::uint32_t count, const wchar_t* tag);
// As RecognizeImage, returning only the whole text; empty on failure.
using RecognizeVecFn = std::wstring (*)(std::vector<std::uint8_t> bytes, const wchar_t* tag);
// Installed recognition languages: [{"DisplayName", "NativeName", "LanguageTag"}], null when none.
using GetLanguagesFn = web::json::value (*)();

// Speech -----------------------------------------------------------------------------------------
// Every speech export does nothing for a null handle (GetVoices then gives null, GetCurrentVoice "").
// Calls with one handle must not overlap; calls on different handles may (the library serialises
// its use of the synthesiser).
using InitTTSFn = SpeechContext* (*)();                  // new handle, or null when speech cannot start
using CleanUpFn = void (*)(SpeechContext* handle);        // frees the handle
// Wraps the markup body (text with the XML special characters escaped and <mark name='s:e'/>
// elements) in a speech document with the handle's language and voice, synthesises it and calls
// the registered callback exactly once. Throws std::bad_function_call when no callback is set.
using SpeakFn = void (*)(SpeechContext* handle, const std::wstring& body, std::int64_t user);
using StopFn = void (*)(SpeechContext* handle);           // does nothing; a synthesis runs to its end
// Rate: value x 0.025 + 0.5 times the normal speed; pitch: value x 0.02 (1 is normal);
// volume: value x 0.01 (1 is full). Values for 0..100. Each applies from the next Speak.
using SetRateFn = void (*)(SpeechContext* handle, std::int32_t value);
using SetPitchFn = void (*)(SpeechContext* handle, std::int32_t value);
using SetVolumeFn = void (*)(SpeechContext* handle, std::int32_t value);
// Language of the following documents; empty means "en-US". An installed voice must speak the
// language, else each Speak fails (callback with byte count 0).
using SetCurrentLanguageFn = void (*)(SpeechContext* handle, std::wstring tag);
// Installed voices: [{"name", "id", "language"}], null when none.
using GetVoicesFn = web::json::value (*)(SpeechContext* handle);
using GetCurrentVoiceFn = std::wstring (*)(SpeechContext* handle);   // "id" of the current voice
// Chooses the voice whose "id" equals the identifier exactly (case counts) and takes over its
// language; an unknown or unusable voice selects the default voice instead.
using SetCurrentVoiceFn = void (*)(SpeechContext* handle, std::wstring voiceId);
using SetCallbackFn = void (*)(SpeechContext* handle, SpeechAudioCallback callback);

// Export names, for dlsym.
namespace OndixHelperExport {
inline constexpr const char* RecognizeImage = "RecognizeImage";
inline constexpr const char* RecognizeVec = "RecognizeVec";
inline constexpr const char* GetLanguages = "GetLanguages";
inline constexpr const char* InitTTS = "InitTTS";
inline constexpr const char* CleanUp = "CleanUp";
inline constexpr const char* Speak = "Speak";
inline constexpr const char* Stop = "Stop";
inline constexpr const char* SetRate = "SetRate";
inline constexpr const char* SetPitch = "SetPitch";
inline constexpr const char* SetVolume = "SetVolume";
inline constexpr const char* SetCurrentLanguage = "SetCurrentLanguage";
inline constexpr const char* GetVoices = "GetVoices";
inline constexpr const char* GetCurrentVoice = "GetCurrentVoice";
inline constexpr const char* SetCurrentVoice = "SetCurrentVoice";
inline constexpr const char* SetCallback = "SetCallback";
}  // namespace OndixHelperExport
