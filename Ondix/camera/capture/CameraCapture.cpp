/*
 * Opens one camera, runs its stream and steps its hardware controls. Start registers the object as
 * the owner in CFakeCallback, then opens the device, picks a format, gives the renderer the sizes,
 * records the control defaults and starts the stream last. The renderer must be set before Start,
 * because sizes and per-device settings reach it only during Start. The control commands share
 * StepControl, which calculates from the recorded values and not from what the device reports.
 * Stop detaches the renderer and the gesture bridge first and then tears the stream down.
 */
#include "camera/capture/CameraCapture.h"

#include <algorithm>
#include <cmath>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "account/OndixAccount.h"
#include "camera/capture/CFakeCallback.h"
#include "camera/capture/CameraRenderer.h"
#include "camera/capture/CaptureGraph.h"
#include "camera/gestures/GestureBridge.h"
#include "platform/core/timer_queue.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

using platform::CameraControl;
using platform::CameraControlRange;

namespace {

constexpr int kFailed = -1;            // no device there, or it cannot be opened
constexpr int kNotRunning = -2;        // the stream does not run
constexpr std::uint32_t kGestureTimerFlags =
    platform::WT_TRANSFER_IMPERSONATION | platform::WT_EXECUTELONGFUNCTION | platform::WT_EXECUTEINUITHREAD;
constexpr float kQuarterTurn = static_cast<float>(M_PI / 2);

void ShowMessageBoxDefault(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), _("Message"), wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

// A function-local static, so the default is in place on first use; SetMessageBox replaces it
// through the returned reference.
CameraCapture::MessageBoxFn& MessageBox() {
    static CameraCapture::MessageBoxFn show = ShowMessageBoxDefault;
    return show;
}

// Asks the camera service on each call, so positions can shift between calls when a camera is
// plugged in or removed. Without a capture graph the list is empty.
std::vector<platform::CameraDeviceInfo> ListDevices() {
    CaptureGraph* graph = CaptureGraph::Existing();
    if (!graph) return {};
    return graph->Camera()->devices();
}

void RangeLine(const char* what, const char* when, const CameraControlRange& r, const std::int32_t* current) {
    if (current)
        wxLogDebug("%s %s: range %d-%d step %d default %d flags %u current %d", what, when, r.minimum, r.maximum,
                   r.step, r.defaultValue, r.flags, *current);
    else
        wxLogDebug("%s: range %d-%d step %d default %d flags %u", what, r.minimum, r.maximum, r.step,
                   r.defaultValue, r.flags);
}

}  // namespace

CameraCapture::CameraCapture() = default;

CameraCapture::~CameraCapture() {
    // The window stops a capture before deleting it; a stream must never outlive its owner.
    TearDownGraph();
    // The owner is cleared only if it is still this object; a capture started later keeps its
    // registration. The exchange needs a local copy because it overwrites its first argument when
    // the comparison fails.
    CameraCapture* self = this;
    CFakeCallback::Instance().owner.compare_exchange_strong(self, nullptr);
}

// An empty function puts the default message box back.
void CameraCapture::SetMessageBox(MessageBoxFn show) { MessageBox() = show ? std::move(show) : ShowMessageBoxDefault; }

void CameraCapture::SetRenderer(CameraRenderer* target) {
    renderer = target;
    if (GetCameraAI() && GetAccount()->IsAiModelReady()) {
        try {
            // GetGestureBridge turns every failure into an int, so the handler below covers them
            // all. The renderer is already attached by then and still gets frames.
            GetGestureBridge();
        } catch (int) {
            return;  // no gesture library: this capture runs without gestures
        }
    }
    GestureBridge* bridge = ExistingGestureBridge();
    if (!bridge) return;
    // One timer serves the process: it is made only when none exists, with no initial delay and
    // then a 16 ms period. Stop sets the handle back to 0, so the next capture makes a new one.
    if (GestureTimer().load() == 0) {
        GestureTimer() = platform::timerQueues()->createTimer(GestureTimerQueue(), platform::TimerCallback(OnGestureTimer),
                                                              0, 16, kGestureTimerFlags);
    }
    bridge->SetRenderer(target);
}

bool CameraCapture::Start(int deviceIndex) {
    // Set before the stream starts, because SampleCB drops frames that arrive without an owner.
    CFakeCallback::Instance().owner = this;
    if (BuildGraph(deviceIndex) != 0) {
        TearDownGraph();
        failed = true;
        return false;
    }
    if (width <= 0 || height <= 0) {
        failed = true;
        return false;
    }
    return true;
}

int CameraCapture::BuildGraph(int deviceIndex) {
    if (!CaptureGraph::Existing()) return kFailed;
    if (int result = OpenDevice(deviceIndex == 0 ? 1 : deviceIndex); result != 0) return result;

    ChooseFormat();

    const platform::CameraFormat format = device->currentFormat();
    // Without a usable size, width and height stay 0, and Start reports that as a failure.
    if (format.width > 0 && format.height > 0) {
        bytesPerPixel = 3;  // frames arrive as 24-bit pixels whatever the device's own format
        width = format.width;
        height = format.height;
        if (CameraRenderer* r = renderer.load()) {
            r->SetTextureSize(width, height);
            const float rotation = r->Rotation();
            // The comparison is exact, so Rotation() has to return precisely this float for a
            // quarter turn. A 1920 x 1080 frame is then displayed as 1080 x 1920.
            if (rotation == kQuarterTurn || rotation == -kQuarterTurn)
                r->SetFrameSize(height, width);
            else
                r->SetFrameSize(width, height);
        }
    }

    // The camera's own defaults: only the default of each control the camera has is kept.
    CameraControlRange range;
    // A control the camera lacks leaves its record untouched, at 0 in a new object.
    if (device->queryControl(CameraControl::Zoom, range)) zoom = range.defaultValue;
    if (device->queryControl(CameraControl::Pan, range)) pan = range.defaultValue;
    if (device->queryControl(CameraControl::Tilt, range)) tilt = range.defaultValue;
    if (device->queryControl(CameraControl::Brightness, range)) brightness = range.defaultValue;
    std::uint32_t contrastFlags = 0;
    if (device->queryControl(CameraControl::Contrast, range)) {
        contrast = range.defaultValue;
        contrastFlags = range.flags;
    }
    device->setControl(CameraControl::PowerLineFrequency, platform::POWER_LINE_FREQUENCY_60HZ, contrastFlags);

    // Installed before the stream starts, so an early end is not missed. The lambda captures this,
    // which is why the device must be stopped before the object goes.
    device->setStreamEndCallback([this] {
        if (onStreamEnded) onStreamEnded();
    });
    if (!device->start([](const platform::CameraFrame& frame) { CFakeCallback::Instance().SampleCB(0.0, frame); })) {
        MessageBox()(friendlyName);
        return kNotRunning;
    }
    return 0;
}

int CameraCapture::OpenDevice(int deviceIndex) {
    const auto devices = ListDevices();
    // Positions count from 1: with two cameras, 2 selects devices[1], while 3 and negative values
    // fail.
    if (devices.empty() || deviceIndex < 1 || static_cast<std::size_t>(deviceIndex) > devices.size()) return kFailed;
    const platform::CameraDeviceInfo& info = devices[static_cast<std::size_t>(deviceIndex) - 1];
    if (info.devicePath.empty()) return kFailed;
    friendlyName = info.friendlyName;
    devicePath = info.devicePath;
    if (CameraRenderer* r = renderer.load()) {
        // Stored before the device is opened, so a camera that then fails to open is still the one
        // remembered.
        WriteConfigString("/Camera/lastDevice", wxString::FromUTF8(devicePath));
        deviceKey = CameraDeviceKey(devicePath);
        // The renderer receives the member's address and not a copy, so deviceKey must stay alive
        // and unchanged until ClearDeviceName.
        r->ApplyDeviceSettings(&deviceKey);
    }
    device = CaptureGraph::Existing()->Camera()->open(devicePath);
    return device ? 0 : kFailed;
}

// Takes the first 24-bit format with width 1920 or height 1080 that the device accepts. If none is
// accepted, the best candidate seen is set at the end. With 640 x 480, 1280 x 720 and 1920 x 1080
// listed in that order, each becomes the best in turn and the third ends the search.
void CameraCapture::ChooseFormat() {
    const auto formats = device->formats();
    const platform::CameraFormat* best = nullptr;
    int bestWidth = 0, bestHeight = 0;
    for (const platform::CameraFormat& format : formats) {
        if (format.pixelFormat == "YUY2" || format.bitCount != 24) continue;
        const bool bestIsFullHd = bestWidth == 1920 && bestHeight == 1080;
        // One larger dimension is enough to replace the best: 800 x 1024 displaces 1280 x 720. A
        // 3840 x 2160 format fails both limits, and once the best is exactly 1920 x 1080 it stays.
        if (!bestIsFullHd && ((format.width > bestWidth && format.width < 3840) ||
                              (format.height > bestHeight && format.height < 2160))) {
            best = &format;
            bestWidth = format.width;
            bestHeight = format.height;
        }
        if ((format.width == 1920 || format.height == 1080) && device->setFormat(format)) return;
    }
    if (best) device->setFormat(*best);
}

void CameraCapture::Stop() {
    // SampleCB hands frames to the renderer only under this lock, so none is being handed over
    // while the renderer is detached. A second Stop finds no renderer and no device and changes
    // nothing.
    std::lock_guard<std::mutex> lock(sampleMutex);
    if (CameraRenderer* r = renderer.load()) {
        r->ClearDeviceName();
        r->ReleaseFrame();
        renderer = nullptr;
        if (GestureBridge* bridge = ExistingGestureBridge()) {
            // A tick holds the bridge's lock until its reaction is done, so this waits for a
            // running one; once it returns, the old renderer gets no more verdicts.
            bridge->SetRenderer(nullptr);
            if (platform::TimerHandle timer = GestureTimer().exchange(0))
                platform::timerQueues()->deleteTimer(GestureTimerQueue(), timer, false);
            bridge->DropFrame();
        }
    }
    TearDownGraph();
}

// Can be called repeatedly: after the first time there is no device left to stop, and the null
// device also turns the control commands into no-ops.
void CameraCapture::TearDownGraph() {
    if (device) {
        device->stop();
        device.reset();
    }
    width = 0;
    height = 0;
    bytesPerPixel = 0;
}

// The rule gets the queried range and the recorded value and yields the new record, which is then
// sent to the device. Values read back with getControl are only logged and never change the
// record.
void CameraCapture::StepControl(CameraControl control, std::int32_t& record, const StepRule& rule, bool panOrTilt,
                                bool zoomLines, bool readBefore) {
    if (failed || !device) return;
    CameraControlRange range;
    if (!device->queryControl(control, range)) return;
    // With a step of 0, Up and Down would leave the value where it is, so pan and tilt move by 10
    // instead.
    if (panOrTilt && range.step == 0) range.step = 10;
    const char* name = platform::cameraControlName(control);
    std::int32_t current = 0;
    if (readBefore) {
        device->getControl(control, current);
        RangeLine(name, "before", range, &current);
    } else {
        RangeLine(name, "", range, nullptr);
    }
    record = rule(range, record);
    const bool cameraControl = control == CameraControl::Zoom || control == CameraControl::Pan || control == CameraControl::Tilt;
    // Zoom, pan and tilt are set with the manual flag; brightness and contrast pass on the flags
    // the query returned.
    device->setControl(control, record, cameraControl ? platform::CAMERA_CONTROL_FLAGS_MANUAL : range.flags);
    if (zoomLines) {
        device->getControl(control, current);
        RangeLine(name, "after", range, &current);
    }
}

namespace {
// Clamped to the range: with a maximum of 500 and a step of 50, 480 goes to 500 and not 530.
std::int32_t Up(const CameraControlRange& r, std::int32_t v) { return std::min(v + r.step, r.maximum); }
std::int32_t Down(const CameraControlRange& r, std::int32_t v) { return std::max(v - r.step, r.minimum); }
std::int32_t Top(const CameraControlRange& r, std::int32_t) { return r.maximum; }
std::int32_t Bottom(const CameraControlRange& r, std::int32_t) { return r.minimum; }
}  // namespace

void CameraCapture::ZoomIn() { StepControl(CameraControl::Zoom, zoom, Up, false, true, true); }
void CameraCapture::ZoomOut() { StepControl(CameraControl::Zoom, zoom, Down, false, true, true); }
void CameraCapture::ZoomMaximum() { StepControl(CameraControl::Zoom, zoom, Top, false, true, true); }
void CameraCapture::ZoomMinimum() { StepControl(CameraControl::Zoom, zoom, Bottom, false, true, true); }
void CameraCapture::PanLeft() { StepControl(CameraControl::Pan, pan, Down, true, false, true); }
void CameraCapture::PanRight() { StepControl(CameraControl::Pan, pan, Up, true, false, true); }
void CameraCapture::TiltUp() { StepControl(CameraControl::Tilt, tilt, Up, true, false, true); }
void CameraCapture::TiltDown() { StepControl(CameraControl::Tilt, tilt, Down, true, false, true); }
void CameraCapture::BrightnessUp() { StepControl(CameraControl::Brightness, brightness, Up, false, false, false); }
void CameraCapture::BrightnessDown() { StepControl(CameraControl::Brightness, brightness, Down, false, false, false); }
void CameraCapture::ContrastUp() { StepControl(CameraControl::Contrast, contrast, Up, false, false, false); }
void CameraCapture::ContrastDown() { StepControl(CameraControl::Contrast, contrast, Down, false, false, false); }

// Compares the recorded zoom with the minimum, so a camera whose default lies above its minimum
// counts as zoomed before any command. With a minimum of 100, a record of 100 gives false and 110
// gives true.
bool CameraCapture::IsZoomed() {
    if (failed || !device) return false;
    CameraControlRange range;
    if (!device->queryControl(CameraControl::Zoom, range)) return false;
    return zoom > range.minimum;
}

// For example, "/dev/video0" becomes "devvideo0", which adds no extra levels when used inside a
// settings key.
std::string CameraDeviceKey(const std::string& devicePath) {
    std::string key;
    for (char c : devicePath)
        if (c != '\\' && c != '/') key.push_back(c);
    return key;
}

int NextDeviceIndex(const std::string& friendlyName, const std::string& devicePath) {
    const auto devices = ListDevices();
    int remembered = 0;
    // The match at i has position i + 1, so the next one is i + 2. If several entries match, the
    // last one counts.
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].friendlyName == friendlyName && devices[i].devicePath == devicePath)
            remembered = static_cast<int>(i) + 2;
    // Past the end it wraps: the third of three cameras gives 4, which becomes 1. A single camera
    // is followed by itself.
    if (remembered > static_cast<int>(devices.size())) remembered = 1;
    return remembered;
}

int DeviceIndexByPath(const std::string& devicePath) {
    const auto devices = ListDevices();
    int found = 0;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].devicePath == devicePath) found = static_cast<int>(i) + 1;
    return found;
}
