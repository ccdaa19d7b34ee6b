/*
 * Passes the camera's reading requests on to the screen-feature controller and holds the services
 * object the camera shares. The adapter keeps no controller pointer but asks for the published one
 * at each call, so it can be made before there is a controller. SetCameraReadingServices changes
 * what CameraReadingServices hands out from then on; callers that already hold a pointer keep the
 * former object alive.
 */
#include <mutex>

#include "camera/reading/ReadingServices.h"
#include "features/controller/ScreenFeatureController.h"
#include "reader/speech/OndixSpeech.h"

namespace {

class ControllerReadingServices : public ReadingServices {
public:
    web::json::value RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t size) override {
        ScreenFeatureController* c = ScreenFeatureController::Published();
        return c ? c->RecognizeTextJson(bytes, size) : web::json::value::null();
    }
    void Speak(const std::wstring& text) override {
        if (ScreenFeatureController* c = ScreenFeatureController::Published()) c->Speak(text);
    }
    // Without a controller the callbacks are dropped and none of them runs, so a caller must not
    // count on one.
    void SpeakWithCallbacks(const std::wstring& text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
                            SpeechStopCallback onStop) override {
        if (ScreenFeatureController* c = ScreenFeatureController::Published())
            c->SpeakWithCallbacks(text, std::move(onEnd), std::move(onRange), std::move(onStop));
    }
    void SpeakAnnouncement(const std::wstring& text, SpeechEndCallback onEnd, SpeechStopCallback onStop) override {
        SpeakWithCallbacks(text, std::move(onEnd), SpeechRangeCallback(), std::move(onStop));
    }
    void StopSpeech(bool silent) override {
        if (ScreenFeatureController* c = ScreenFeatureController::Published())
            if (OndixSpeech* speech = c->speech.load()) speech->Stop(silent);
    }
    bool ProgramKeyDown() override {
        ScreenFeatureController* c = ScreenFeatureController::Published();
        return c && c->programKeyDown.load();
    }
};

std::mutex servicesMutex;
std::shared_ptr<ReadingServices> installed;

}  // namespace

std::shared_ptr<ReadingServices> MakeControllerReadingServices() { return std::make_shared<ControllerReadingServices>(); }

std::shared_ptr<ReadingServices> CameraReadingServices() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    // Made on first use, and again after null was set; the lock keeps two first callers from each
    // making one.
    if (!installed) installed = MakeControllerReadingServices();
    return installed;
}

void SetCameraReadingServices(std::shared_ptr<ReadingServices> services) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    installed = std::move(services);
}
