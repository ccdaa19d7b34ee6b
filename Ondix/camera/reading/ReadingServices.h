// What the reading of recognised text needs from the screen features: text recognition of a PNG,
// speech with and without callbacks, and stopping speech. The program uses the controller's
// services; unit tests put a scripted stand-in in their place to give results and fire callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <cpprest/json.h>

#include "reader/speech/SpeechCallbacks.h"

class ReadingServices {
public:
    virtual ~ReadingServices() = default;

    // The text of a PNG with its lines and word boxes; null when nothing could be asked.
    virtual web::json::value RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t size) = 0;
    // Queues a text; what plays goes on.
    virtual void Speak(const std::wstring& text) = 0;
    virtual void SpeakWithCallbacks(const std::wstring& text, SpeechEndCallback onEnd,
                                    SpeechRangeCallback onRange, SpeechStopCallback onStop) = 0;
    // Queues an announcement whose end (heard, or given no sound) and stop the caller wants to know;
    // what plays goes on.
    virtual void SpeakAnnouncement(const std::wstring& text, SpeechEndCallback onEnd, SpeechStopCallback onStop) = 0;
    // Stops speech (unless silent, the current stop callback runs on this thread); nothing without
    // a speech engine.
    virtual void StopSpeech(bool silent) = 0;
    // The program key is held (reading keys give way to the program's own hot keys).
    virtual bool ProgramKeyDown() = 0;
};

// The screen-feature controller's services (nothing happens while there is no controller).
std::shared_ptr<ReadingServices> MakeControllerReadingServices();

// The services the camera window gives its renderer: the controller's, unless a test has put
// others in their place (null restores the controller's).
std::shared_ptr<ReadingServices> CameraReadingServices();
void SetCameraReadingServices(std::shared_ptr<ReadingServices> services);
