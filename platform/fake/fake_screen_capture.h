// Fake screen capture: a scripted picture of the whole screen; a capture copies the asked area out
// of it (black outside it) and is recorded. A failing capture can be scripted.
#pragma once

#include <mutex>
#include <vector>

#include "platform/screen/screen_capture.h"

namespace platform {

class FakeScreenCapture : public ScreenCapture {
public:
    bool capture(const Rect& area, BgraImage& image) override;

    // The screen's picture, its top-left corner at screen (0, 0). Empty until set: every capture
    // then comes out black.
    void setScreenImage(BgraImage image);
    void setFailing(bool failing);

    std::vector<Rect> requests() const;  // every area asked for, failed ones too

private:
    mutable std::mutex mutex_;
    BgraImage screen_;
    bool failing_ = false;
    std::vector<Rect> requests_;
};

}  // namespace platform
