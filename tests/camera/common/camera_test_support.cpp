/*
 * Stands in for the screen side of the camera program and for the platform below it. A capture
 * delivers frames to the renderer on its own path while gesture verdicts and sizes arrive on
 * others, so all records sit behind recordMutex and tests read them under it or through copies.
 * Where both locks are needed, frameMutex is taken before recordMutex. The environment must be
 * built before a capture and outlive it, because it installs the global paths, camera and timers
 * and takes them away again at its end.
 */
#include "camera_test_support.h"

#include <cmath>
#include <cstring>
#include <map>

#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <wx/init.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include "camera/capture/CameraCapture.h"
#include "camera/capture/CaptureGraph.h"
#include "gesture_standin_control.h"
#include "platform/camera/camera.h"
#include "platform/core/paths.h"
#include "platform/core/timer_queue.h"
#include "shell/config/ConfigStore.h"

namespace cameratest {

bool TestRenderer::TryReplaceFrame(const platform::CameraFrame& frame) {
    // Only tries the lock: a test that holds frameMutex while it waits for the delivery would
    // otherwise block the delivering thread and itself.
    std::unique_lock<std::mutex> lock(frameMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        ++framesDropped;
        return false;
    }
    std::lock_guard<std::mutex> record(recordMutex);
    // Source rows may carry padding, so each row is copied by its own length. A 5 x 3 frame of
    // stride 16 gives rows of 15 bytes and a lastFrame of 45.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
    lastFrame.resize(row * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(lastFrame.data() + row * y, frame.pixels + static_cast<std::size_t>(frame.stride) * y, row);
    lastWidth = frame.width;
    lastHeight = frame.height;
    // Counted after the frame is stored and still under recordMutex, so a test that waits for the
    // count and then takes that lock finds the frame in place.
    ++framesReceived;
    return true;
}

void TestRenderer::ReleaseFrame() {
    // Unlike TryReplaceFrame this waits for a busy frame slot, since a release must not be
    // dropped.
    std::lock_guard<std::mutex> lock(frameMutex);
    std::lock_guard<std::mutex> record(recordMutex);
    lastFrame.clear();
    log.push_back("release");
}

void TestRenderer::SetTextureSize(int width, int height) {
    std::lock_guard<std::mutex> record(recordMutex);
    log.push_back("texture " + std::to_string(width) + "x" + std::to_string(height));
}

void TestRenderer::SetFrameSize(int width, int height) {
    std::lock_guard<std::mutex> record(recordMutex);
    log.push_back("frame " + std::to_string(width) + "x" + std::to_string(height));
    view.frameWidth = width;
    view.frameHeight = height;
}

void TestRenderer::ApplyDeviceSettings(const std::string* deviceKey) {
    std::lock_guard<std::mutex> record(recordMutex);
    // Keeps the pointer, not the text, so it can be compared with null but read only while the
    // caller's string lives. The log entry has its own copy.
    deviceName = deviceKey;
    log.push_back("device " + (deviceKey ? *deviceKey : std::string("null")));
}

void TestRenderer::ClearDeviceName() {
    std::lock_guard<std::mutex> record(recordMutex);
    deviceName = nullptr;
    log.push_back("device cleared");
}

void TestRenderer::ReactToGesture(const GestureResult* result) {
    {
        // This lock ends before the reactions run: they call back into ViewState, SetZoom and the
        // other view methods, which take the same non-recursive mutex. A null result is stored as
        // an empty optional, so it still counts as a verdict.
        std::lock_guard<std::mutex> record(recordMutex);
        verdicts.push_back(result ? std::optional<GestureResult>(*result) : std::nullopt);
    }
    ::ReactToGesture(*this, result);
}

GestureViewState TestRenderer::ViewState() {
    std::lock_guard<std::mutex> record(recordMutex);
    return view;
}

void TestRenderer::SetZoom(float zoom) {
    std::lock_guard<std::mutex> record(recordMutex);
    view.zoom = zoom;
}

// Only notes the request; the view keeps its values, so a later ViewState does not show the pan.
void TestRenderer::AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) {
    std::lock_guard<std::mutex> record(recordMutex);
    panRequests.push_back({x, y, passes});
}

void TestRenderer::SetGestureIcon(int icon) {
    std::lock_guard<std::mutex> record(recordMutex);
    gestureIcon = icon;
}

void TestRenderer::SetMotionAnnounced(int value) {
    std::lock_guard<std::mutex> record(recordMutex);
    view.motionAnnounced = value;
}

// The force flag is ignored: forced and ordinary announcements are recorded alike.
void TestRenderer::Announce(const wxString& text, bool) {
    std::lock_guard<std::mutex> record(recordMutex);
    announcements.push_back(text);
}

std::vector<std::string> TestRenderer::Log() const {
    std::lock_guard<std::mutex> record(recordMutex);
    return log;
}

std::size_t TestRenderer::VerdictCount() const {
    std::lock_guard<std::mutex> record(recordMutex);
    return verdicts.size();
}

platform::FakeCamera::Device MakeDevice(const std::string& name, const std::string& path,
                                        std::vector<platform::CameraFormat> formats, bool withControls) {
    using platform::CameraControl;
    platform::FakeCamera::Device device;
    device.friendlyName = name;
    device.devicePath = path;
    // Read before the list is moved away on the next line. Without formats the device still gets a
    // current one, while its list stays empty.
    device.current = formats.empty() ? platform::CameraFormat{"YUY2", 16, 640, 480} : formats.front();
    device.formats = std::move(formats);
    if (withControls) {
        device.controls[CameraControl::Zoom] = {{100, 500, 10, 100, 3}, 100};
        device.controls[CameraControl::Pan] = {{-180, 180, 1, 0, 3}, 0};
        device.controls[CameraControl::Tilt] = {{-180, 180, 1, 0, 3}, 0};
        device.controls[CameraControl::Brightness] = {{0, 255, 1, 128, 2}, 128};
        device.controls[CameraControl::Contrast] = {{0, 100, 1, 50, 2}, 50};
        device.controls[CameraControl::PowerLineFrequency] = {{0, 2, 1, 1, 2}, 1};
    }
    return device;
}

std::vector<std::uint8_t> Pattern(int width, int height, int seed, int stride) {
    if (stride == 0) stride = width * 3;
    // Padding is filled with 0xEE, which makes a reader that strays past the row's end visible.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0xEE);
    // The count runs on from row to row and skips the padding. Width 5, seed 1 and stride 16 give
    // 1 to 15, one 0xEE, then 16 to 30. Past 255 the cast wraps to 0.
    int value = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) bytes[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(value++);
    return bytes;
}

CameraTestEnv::CameraTestEnv(const std::string& programFolder, bool realTimers) : dir("ondix-camera") {
    testsupport::makeDirs(dir / "data/Ondix");
    testsupport::makeDirs(dir / "bin");
    paths->setLocalAppDataFolder(dir / "data");
    // Only the folder part matters to the tests; no file of this name is created here.
    paths->setExecutablePath((programFolder.empty() ? dir / "bin" : programFolder) + "/Ondix");
    platform::setPaths(paths);
    platform::setCamera(camera);
    // With real timers the member timers still exists but is not installed, so ticking it drives
    // nothing and the gesture timer runs on its own thread.
    if (realTimers)
        platform::setTimerQueues(platform::makeThreadTimerQueues());
    else
        platform::setTimerQueues(timers);
    CreateConfigLock();
    CaptureGraph::Create();
    // The handler captures this environment, which is why the destructor removes it before
    // anything else.
    CameraCapture::SetMessageBox([this](const std::string& text) {
        std::lock_guard<std::mutex> lock(messageMutex);
        messageBoxes.push_back(text);
    });
}

CameraTestEnv::~CameraTestEnv() {
    CameraCapture::SetMessageBox(nullptr);
    DeleteConfigLock();
    platform::setCamera(nullptr);
    platform::setTimerQueues(nullptr);
    platform::setPaths(nullptr);
}

bool MakeClip(const std::string& path, int width, int height, int frames, double fps) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, cv::Size(width, height));
    if (!writer.isOpened()) return false;
    // Colours are in blue, green, red order: frame 3 is 140, 200, 48. From frame 6 blue would be
    // 260 and saturate at 255, which ends the even steps.
    for (int i = 0; i < frames; ++i) writer.write(cv::Mat(height, width, CV_8UC3, cv::Scalar(20 + 40 * i, 200, 60 - 4 * i)));
    writer.release();
    return true;
}

bool MakeNoisyClip(const std::string& path, int frames) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(320, 240));
    if (!writer.isOpened()) return false;
    cv::Mat frame(240, 320, CV_8UC3);
    for (int i = 0; i < frames; ++i) {
        // The upper bound is exclusive, so bytes cover 0 to 255.
        cv::randu(frame, 0, 256);
        writer.write(frame);
    }
    writer.release();
    return true;
}

// Blue steps are 40 apart, so a compression error below 20 still rounds to the right frame: 97
// gives 77 / 40 = 1.925, hence frame 2.
int ClipFrameIndex(const std::uint8_t* bgr) { return static_cast<int>(std::lround((bgr[0] - 20) / 40.0)); }

std::string GestureProgramFolder(const std::string& variant) {
    static std::mutex mutex;
    static std::map<std::string, std::string> folders;
    // Held through the whole creation, so two threads asking for the same variant cannot both make
    // a folder.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = folders.find(variant);
    if (found != folders.end()) return found->second;
    auto* dir = new testsupport::TempDir("ondix-gesture-bin");  // kept until the process ends
    const std::string module = testsupport::binDir() + "/libOndixGestureImage.so";
    ::symlink(module.c_str(), (*dir / "libOndixGestureImage.so").c_str());
    // An empty variant leaves the image module without any gesture library beside it.
    if (!variant.empty()) {
        const std::string library = testsupport::GestureStandin::folder(variant) + "/libOndixUtil.so";
        ::symlink(library.c_str(), (*dir / "libOndixUtil.so").c_str());
    }
    folders[variant] = dir->path();
    return dir->path();
}

bool UseCatalog(const std::string& language) {
    // Translations need the toolkit's application object; a console one serves.
    static wxInitializer* toolkit = new wxInitializer();
    if (!toolkit->IsOk()) return false;
    auto* translations = new wxTranslations;
    // Set takes ownership and deletes the translations of an earlier call, so languages do not
    // pile up.
    wxTranslations::Set(translations);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(testsupport::binDir() + "/locale");
    translations->SetLanguage(language);
    return translations->AddCatalog("Ondix");
}

}  // namespace cameratest
