/*
 * Backs the window tests with a real X11 screen and otherwise fake services, and gives them ways
 * to wait, look and compare. The environment's constructor installs the services globally, so it
 * has to exist before a test uses them. Timer calls pass through a counting layer whose per-queue
 * tallies share one mutex, because timers may be started and stopped from several threads. Checks
 * of the screen usually run as a loop: PumpUntil handles GUI events, its predicate captures the
 * screen, and pixels or bounds are compared until they match or time runs out.
 */
#include "screen_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "features/recognition/ScreenTextRecognition.h"
#include "platform/core/audio_ducking.h"
#include "platform/automation/automation.h"
#include "platform/core/desktop.h"
#include "platform/fake/fake_audio_ducking.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_magnification.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_win_events.h"
#include "platform/screen/input_hooks.h"
#include "platform/screen/magnification.h"
#include "platform/core/paths.h"
#include "platform/real/x11/x11_services.h"
#include "platform/automation/win_events.h"
#include "shell/config/ConfigStore.h"

namespace screentest {

// The real call runs before the lock is taken, so a delete that waits does not block counting in
// other threads. Deleting a queue ends its timers too, hence the live count drops to 0, while the
// peak and the failed deletes stay readable.
bool CountingTimerQueues::deleteQueue(platform::TimerQueueHandle queue, bool wait) {
    const bool deleted = real_->deleteQueue(queue, wait);
    std::lock_guard<std::mutex> lock(mutex_);
    if (deleted) live_[queue] = 0;
    return deleted;
}

platform::TimerHandle CountingTimerQueues::createTimer(platform::TimerQueueHandle queue, platform::TimerCallback callback,
                                                       std::uint32_t dueMs, std::uint32_t periodMs, std::uint32_t flags) {
    const platform::TimerHandle timer = real_->createTimer(queue, std::move(callback), dueMs, periodMs, flags);
    if (timer) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Create, delete, create leaves a peak of 1; two creates with no delete between them raise
        // it to 2, and later deletes do not lower it.
        const int live = ++live_[queue];
        mostLive_[queue] = std::max(mostLive_[queue], live);
    }
    return timer;
}

bool CountingTimerQueues::deleteTimer(platform::TimerQueueHandle queue, platform::TimerHandle timer, bool wait) {
    const bool deleted = real_->deleteTimer(queue, timer, wait);
    std::lock_guard<std::mutex> lock(mutex_);
    if (deleted) --live_[queue];
    else ++failedDeletes_[queue];
    return deleted;
}

int CountingTimerQueues::Live(platform::TimerQueueHandle queue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(queue);
    return it == live_.end() ? 0 : it->second;
}

int CountingTimerQueues::FailedDeletes(platform::TimerQueueHandle queue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = failedDeletes_.find(queue);
    return it == failedDeletes_.end() ? 0 : it->second;
}

int CountingTimerQueues::MostLive(platform::TimerQueueHandle queue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = mostLive_.find(queue);
    return it == mostLive_.end() ? 0 : it->second;
}

// The timer and automation objects are members as well as installed services, so tests can read
// counts and script the focus through the environment.
ScreenTestEnv::ScreenTestEnv() {
    testsupport::makeDirs(dir / "data/Ondix");
    testsupport::makeDirs(dir / "bin");
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setLocalAppDataFolder(dir / "data");
    paths->setExecutablePath(dir / "bin/Ondix");
    platform::setPaths(paths);
    platform::setTimerQueues(timers);
    platform::setDesktop(std::make_shared<platform::FakeDesktop>());
    platform::setWinEvents(std::make_shared<platform::FakeWinEvents>());
    platform::setAutomation(automation);
    platform::setInputHooks(std::make_shared<platform::FakeInputHooks>());
    platform::setMagnification(std::make_shared<platform::FakeMagnification>());
    platform::setAudioDucking(std::make_shared<platform::FakeAudioDucking>());
    platform::setWindows(platform::makeX11Windows());
    platform::setScreen(platform::makeX11Screen());
    platform::setScreenCapture(platform::makeX11ScreenCapture());
    CreateConfigLock();
}

ScreenTestEnv::~ScreenTestEnv() { DeleteConfigLock(); }

// Must run on the GUI thread. The predicate is tested before the clock, so it runs at least once
// even with a zero timeout, and a slow predicate can overrun the limit.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            // True makes a nested call return quietly instead of raising an assertion.
            wxTheApp->Yield(true);
        }
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

platform::BgraImage CaptureScreen() {
    platform::BgraImage image;
    platform::screenCapture()->capture(platform::screen()->screenRect(), image);
    return image;
}

// Pixels are four bytes in the order blue, green, red, alpha; alpha is dropped. In an image 1280
// wide, (460, 320) starts at byte (320 * 1280 + 460) * 4 = 1640240. Outside the image the result
// is an unset colour, which SameColour matches with nothing.
wxColour PixelAt(const platform::BgraImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return wxColour();
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return wxColour(p[2], p[1], p[0]);
}

void SaveScreenshot(const platform::BgraImage& image, const std::string& name) {
    const char* folder = std::getenv("ONDIX_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    std::vector<std::uint8_t> png;
    if (!EncodePng(image, png)) return;
    testsupport::makeDirs(folder);
    testsupport::writeFile(std::string(folder) + "/" + name + ".png", std::string(png.begin(), png.end()));
}

platform::Rect BoundsOfOtherPixels(const platform::BgraImage& image, const platform::Rect& area,
                                   const wxColour& background) {
    // Starts inside out, so the first differing pixel sets all four edges. Right and bottom are
    // exclusive: a last pixel at x = 145 gives right = 146. Positions outside the image count as
    // differing.
    platform::Rect bounds{area.right, area.bottom, area.left, area.top};
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            if (SameColour(PixelAt(image, x, y), background)) continue;
            any = true;
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x + 1);
            bounds.bottom = std::max(bounds.bottom, y + 1);
        }
    return any ? bounds : platform::Rect{};
}

// The window is only requested here; callers must pump events before it can be seen, and destroy
// it themselves.
wxFrame* ShowPlainWindow(const wxColour& colour, const platform::Rect& rect) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "plain", wxPoint(rect.left, rect.top),
                              wxSize(rect.width(), rect.height()), wxBORDER_NONE);
    frame->SetBackgroundColour(colour);
    frame->Show();
    return frame;
}

// The tolerance is inclusive and applies to each channel separately: with 3, 128 matches 131 but
// not 132. Alpha is ignored.
bool SameColour(const wxColour& a, const wxColour& b, int tolerance) {
    if (!a.IsOk() || !b.IsOk()) return false;
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

}  // namespace screentest
