/*
 * Runs the camera's render loop and keeps the shared state it draws from. Frames come in through
 * OfferFrame and view changes through ChangeView; both bump a counter, and RenderFrame compares
 * the counters and the device size with those last drawn to decide whether to draw at all. A pass
 * copies the view, takes frameMutex, uploads a new frame, serves at most one capture request,
 * draws, and hands the image to the viewer after unlocking. viewMutex_ may be taken while
 * frameMutex is held, so the reverse order must not be introduced. Shutdown joins the thread
 * before releasing what the passes use.
 */
#include "camera/renderer/GraphicsClass.h"

#include <exception>

#include "camera/reading/ReadingServices.h"
#include "camera/reading/RecognisedText.h"
#include "camera/reading/SpokenLine.h"
#include "camera/renderer/ParallelRanges.h"
#include "camera/renderer/SnapshotFile.h"
#include "features/common/Translated.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr std::int64_t kTimerMs = 2000;
// The order matters: the index is the CameraView::gestureIcon value that draws the icon and also
// sets its failure code in Initialize, so PAPER is icon 1 and fails with 15.
const char* const kIconNames[4] = {"POINTER", "PAPER", "ROCK", "POINT"};

// A camera frame as a 32-bit texture (opaque). Rows in parallel: a full-HD frame is 8 MB.
bool Upload(const CameraFrame& frame, std::uint64_t serial, Texture& texture) {
    if (!frame.IsValid()) return false;
    texture.image.width = frame.width;
    texture.image.height = frame.height;
    // Destination rows are packed while source rows lie `stride` bytes apart, so the two offsets
    // differ: at width 1920, row 2 is written from byte 2 * 1920 * 4 = 15360. The cast comes first
    // so that the product is not computed in int.
    texture.image.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    ParallelFor(0, frame.height, 32, [&](int from, int to) {
        for (int y = from; y < to; ++y)
            ExpandToOpaque(frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride,
                           texture.image.pixels.data() + static_cast<std::size_t>(y) * frame.width * 4, frame.width);
    });
    // Set after the pixels are in place: if the resize throws, the old serial stays and the next
    // pass uploads again.
    texture.serial = serial;
    texture.opaque = true;
    return true;
}

}  // namespace

GraphicsClass::GraphicsClass() : GraphicsClass(Services{}) {}

// Fills in the services left empty, so the rest of the class calls them without checking.
// initializeFault has no default; Fails tests for it.
GraphicsClass::GraphicsClass(Services services) : services_(std::move(services)), life_(std::make_shared<Life>()) {
    if (!services_.reading) services_.reading = CameraReadingServices();
    if (!services_.clock) services_.clock = MakeSystemRenderClock();
    if (!services_.pacer) services_.pacer = std::make_shared<IntervalPacer>();
    if (!services_.picturesFolder) services_.picturesFolder = [] { return platform::paths()->picturesFolder(); };
    if (!services_.open)
        services_.open = [](const std::string& path) { return platform::processes()->openWithDefaultHandler(path); };
}

// Destroying a std::thread that is still joinable ends the program, so the join must happen here
// even when the owner never called Shutdown.
GraphicsClass::~GraphicsClass() { Shutdown(); }

bool GraphicsClass::Fails(int code) const { return services_.initializeFault && services_.initializeFault(code); }

int GraphicsClass::Initialize(int width, int height) {
    // Cleared first, or a thread started after an earlier Shutdown would leave its loop at once.
    stopRequested_ = false;
    if (Fails(1)) return 1;
    device_ = std::make_unique<RenderDevice>();
    if (Fails(2) || !device_->Initialize(width, height)) return 2;
    if (Fails(3)) return 3;
    camera_ = std::make_unique<ViewCamera>();
    if (Fails(4)) return 4;
    textureShader_ = std::make_unique<TextureShader>();
    if (Fails(5) || !textureShader_->Initialize()) return 5;
    ChangeView([&](CameraView& v) {
        v.quad.viewWidth = std::max(0, width);
        v.quad.viewHeight = std::max(0, height);
    });
    if (Fails(7)) return 7;
    frameQuadReady_ = true;
    if (Fails(8)) return 8;
    pipOverlay_ = std::make_unique<PipOverlay>();
    if (Fails(9)) return 9;
    if (Fails(10)) return 10;
    colorShader_ = std::make_unique<ColorShader>();
    if (Fails(11) || !colorShader_->Initialize()) return 11;
    for (int i = 0; i < 4; ++i) {
        // Gives 13, 15, 17 and 19 for i = 0 to 3. A failure returns with the earlier objects still
        // held; Shutdown releases them.
        const int code = 13 + 2 * i;
        gestureIcons_[i] = std::make_unique<IconQuad>();
        if (Fails(code) || !gestureIcons_[i]->Initialize(kIconNames[i])) return code;
    }
    // Started last, because RenderFrame uses the objects built above without a lock of their own.
    renderThread_ = std::thread([this] { RenderThread(); });
    return 0;
}

// Must not be called on the render thread, which cannot join itself. A second call finds no
// joinable thread and resets pointers that are already null.
void GraphicsClass::Shutdown() {
    // No speech callback reaches the renderer from here on (one that runs now finishes first).
    RevokeReadingCallbacks();
    if (readingState != READING_IDLE) StopReading();
    if (renderThread_.joinable()) {
        HideStatus();
        statusTimer_ = 0;
        pipFadeTimer_ = 0;
        // Set before Wake, so that the woken thread finds the request when it tests its loop
        // condition instead of starting another wait.
        stopRequested_ = true;
        services_.pacer->Wake();
        renderThread_.join();
    }
    for (int i = 3; i >= 0; --i) gestureIcons_[i].reset();
    colorShader_.reset();
    pipOverlay_.reset();
    frameQuadReady_ = false;
    textureShader_.reset();
    {
        std::lock_guard<std::mutex> lock(frameMutex);
        captureTarget_.reset();
    }
    camera_.reset();
    device_.reset();
}

// Timers are checked even while suspended, so the status line still disappears on time; suspended
// passes count in passCount_ too.
void GraphicsClass::RenderThread() {
    while (!stopRequested_) {
        CheckTimers();
        if (!suspended) RenderFrame();
        ++passCount_;
        services_.pacer->Wait();
    }
}

std::int64_t GraphicsClass::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(services_.clock->Now().time_since_epoch()).count();
}

void GraphicsClass::StartTimer(std::atomic<std::int64_t>& deadline) {
    const std::int64_t due = NowMs() + kTimerMs;
    // 0 means "not running", so a deadline that happens to fall on 0 is moved to 1.
    deadline = due != 0 ? due : 1;
}

void GraphicsClass::CheckTimers() {
    const std::int64_t now = NowMs();
    auto due = [now](std::atomic<std::int64_t>& deadline) {
        std::int64_t d = deadline.load();
        // The exchange clears the deadline if it is still the one that was read. When another
        // thread restarts the timer in between, the exchange fails, nothing fires and the new
        // deadline stands.
        return d != 0 && now >= d && deadline.compare_exchange_strong(d, 0);
    };
    if (due(statusTimer_)) OnStatusTimer();
    if (due(pipFadeTimer_)) FadePip();
}

bool GraphicsClass::OfferFrame(std::shared_ptr<const CameraFrame> frame) {
    std::unique_lock<std::mutex> lock(frameMutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    // The recognition pass makes the state ready before it lets go of the lock.
    if (readingState.load() >= READING_READY) return false;
    frameView_ = std::move(frame);
    // The serial, not the pointer, tells RenderFrame that there is something new to upload.
    ++frameSerial_;
    return true;
}

void GraphicsClass::ClearFrame() {
    std::lock_guard<std::mutex> lock(frameMutex);
    frameView_.reset();
    ++frameSerial_;
}

void GraphicsClass::SetTextureSize(int width, int height) {
    ChangeView([&](CameraView& v) {
        v.textureWidth = std::max(0, width);
        v.textureHeight = std::max(0, height);
    });
}

// Stores the size under the view lock, then rebuilds the target under frameMutex. The first lock
// is released before the second is taken, because RenderFrame takes them in the opposite order
// when the PIP fades.
void GraphicsClass::SetFrameSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    {
        std::lock_guard<std::mutex> lock(viewMutex_);
        if (view_.quad.frameWidth == width && view_.quad.frameHeight == height) return;
        view_.quad.frameWidth = width;
        view_.quad.frameHeight = height;
        ++viewVersion_;
    }
    std::lock_guard<std::mutex> lock(frameMutex);
    // The old target goes first: if the new one fails, captures find none rather than one of the
    // wrong size.
    captureTarget_.reset();
    auto target = std::make_unique<RenderTargetTexture>();
    try {
        if (target->Initialize(width, height)) captureTarget_ = std::move(target);
    } catch (const std::bad_alloc&) {
        // no target: capture requests are dropped until a size works
    }
}

// The request is a flag, not a count: two calls before the next pass give one picture. Without
// onlyWithFrame it stays pending until a frame arrives.
bool GraphicsClass::RequestSnapshot(bool onlyWithFrame) {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (onlyWithFrame && !frameView_) return false;
    snapshotRequested_ = true;
    return true;
}

bool GraphicsClass::RequestRecognition(bool onlyWithFrame) {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (onlyWithFrame && !frameView_) return false;
    recognizeRequested_ = true;
    return true;
}

bool GraphicsClass::RenderFrame() {
    if (!device_ || !textureShader_ || !frameQuadReady_) return false;
    CameraView v;
    std::uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(viewMutex_);
        // The pan moves one step per pass, and the raised version makes this pass draw it.
        if (view_.panAnimating) {
            AdvancePanAnimation(view_);
            ++viewVersion_;
        }
        v = view_;
        version = viewVersion_;
    }
    bool ok = true;
    std::shared_ptr<const platform::BgraImage> finished;
    std::unique_lock<std::mutex> lock(frameMutex);
    try {
        const std::shared_ptr<const CameraFrame> frame = frameView_;
        if (!frame) {
            frameTexture_ = Texture{};
        } else if (frameTexture_.serial != frameSerial_ && !Upload(*frame, frameSerial_, frameTexture_)) {
            frameTexture_ = Texture{};
        }
        // False also for a frame that Upload rejected; capture requests then stay pending.
        const bool haveFrame = frame && !frameTexture_.image.pixels.empty();
        if (haveFrame && snapshotRequested_) {
            // Cleared before the capture runs, so one that throws is not repeated on every later
            // pass.
            snapshotRequested_ = false;
            CapturePass(v, true);
        } else if (haveFrame && recognizeRequested_) {
            recognizeRequested_ = false;
            CapturePass(v, false);
        }
        // Copied once, so the size given to Resize and the size recorded are the same even if
        // SetViewSize stores a new one meanwhile.
        const int rw = device_->requestedWidth, rh = device_->requestedHeight;
        if (rw != device_->width || rh != device_->height) {
            device_->Resize(rw, rh);
            device_->width = rw;
            device_->height = rh;
        }
        // The PIP fades one step each pass once its timer has run out.
        if (haveFrame && v.pipVisible && v.pipFadePercent < 100 && v.quad.HasGeometry()) {
            // FadePip changes view_, not the copy, so both copy and version are read again;
            // otherwise this pass would draw the old opacity.
            FadePip();
            std::lock_guard<std::mutex> viewLock(viewMutex_);
            v = view_;
            version = viewVersion_;
        }
        const bool changed = frameTexture_.serial != drawnFrameSerial_ || version != drawnViewVersion_ ||
                             device_->width != drawnWidth_ || device_->height != drawnHeight_ ||
                             haveFrame != drawnWithFrame_;
        if (changed) {
            drawnFrameSerial_ = frameTexture_.serial;
            drawnViewVersion_ = version;
            drawnWidth_ = device_->width;
            drawnHeight_ = device_->height;
            drawnWithFrame_ = haveFrame;
            device_->SetBackBufferRenderTarget();
            device_->DisableAlphaBlending();
            // The main view replaces every pixel it covers: only the rest is cleared.
            Coverage mainView;
            if (haveFrame && v.quad.HasGeometry())
                mainView = CoverageOf(v.quad.Prepare(v.panX, v.panY, v.rotation, FrameQuad::kMainView).rect,
                                      device_->width, device_->height);
            device_->ClearTarget(0, 0, 0, 1, mainView);
            if (haveFrame) DrawPasses(v);
            finished = device_->Present();
            if (haveFrame) ++framesDrawn_;
        }
    } catch (const std::exception&) {
        device_->DisableAlphaBlending();
        device_->SetBackBufferRenderTarget();
        // viewVersion_ starts at 1 and grows, so 0 cannot match it and the next pass draws even if
        // nothing else changed.
        drawnViewVersion_ = 0;  // draw again next pass
        ok = false;
    }
    // Released before the window is called, so the capture can offer frames while the image is
    // handed over. `finished` keeps the image alive.
    lock.unlock();
    if (finished && finished->width > 0 && finished->height > 0) {
        if (RendererViewer* w = viewer.load()) w->PresentImage(finished);
    }
    return ok;
}

// Draws back to front: main view, PIP, its overlay, then the gesture icon. Blending is on for the
// PIP parts and is switched off again at the end.
void GraphicsClass::DrawPasses(const CameraView& v) {
    if (!v.quad.HasGeometry()) return;  // no size yet, or minimised: nothing to place
    const PipGeometry g = ComputePipGeometry(v);
    TextureShader& shader = *textureShader_;
    shader.textureWidth = v.textureWidth;
    shader.textureHeight = v.textureHeight;
    shader.displayWidth = g.displayWidth;
    shader.displayHeight = g.displayHeight;
    shader.colourMode = v.colourMode;
    shader.brightness = v.brightness;
    shader.contrast = v.contrast;
    shader.opacity = v.PipOpacity();

    // Main view, with the colour filters.
    shader.useOpacity = false;
    shader.passThrough = false;
    shader.Render(*device_, v.quad.Prepare(v.panX, v.panY, v.rotation, FrameQuad::kMainView), frameTexture_);

    if (!v.pipVisible) return;
    device_->EnableAlphaBlending();
    // The pan is not passed here, so moving the main view does not shift the PIP picture.
    shader.RenderOverlay(*device_, v.quad.Prepare(100, 100, v.rotation, FrameQuad::kPip), frameTexture_);
    pipOverlay_->opacity = v.PipOpacity();
    pipOverlay_->Update(g.band.left, g.band.bottom, g.band.right, g.band.top, g.visible.left, g.visible.top,
                        g.visible.right, g.visible.bottom);
    pipOverlay_->Render(*device_, *colorShader_);
    // A value outside 0 to 3 draws no icon.
    if (v.gestureIcon >= 0 && v.gestureIcon < 4 && gestureIcons_[v.gestureIcon]) {
        IconQuad& icon = *gestureIcons_[v.gestureIcon];
        icon.Update(g.icon.left, g.icon.top, g.icon.right, g.icon.bottom);
        shader.RenderOverlay(*device_, icon.placement(), icon.texture());
    }
    device_->DisableAlphaBlending();
}

// Called from RenderFrame with frameMutex held, which protects captureTarget_ and frameTexture_
// throughout.
void GraphicsClass::CapturePass(const CameraView& v, bool snapshot) {
    if (!captureTarget_) return;  // no target of the frame's size: the request is dropped
    device_->SetRenderTarget(*captureTarget_);
    device_->DisableAlphaBlending();
    device_->ClearTarget(0, 0, 0, 0.3f);
    // The whole frame, mirrored and turned as displayed, without filters.
    FrameQuad whole = v.quad;
    // The size comes from the target, because the view was copied before frameMutex was taken and
    // SetFrameSize may have run in between.
    whole.frameWidth = captureTarget_->width;
    whole.frameHeight = captureTarget_->height;
    textureShader_->RenderPlain(*device_, whole.Prepare(0, 0, v.rotation, FrameQuad::kCapture), frameTexture_);
    const platform::BgraImage& picture = captureTarget_->image;
    if (snapshot) {
        const std::string path = SaveSnapshotJpeg(picture, services_.picturesFolder(), services_.clock->LocalTime());
        if (!path.empty()) services_.open(path);
    } else {
        Announce(TranslatedWide(wxTRANSLATE("스캔시작")), false);
        // Set before encoding, because OnFrameEncoded carries the reading on from here.
        SetReadingState(READING_RECOGNISING);
        EncodeTexturePng(picture, [this](const std::uint8_t* bytes, std::uint32_t size) { OnFrameEncoded(bytes, size); });
    }
    device_->SetBackBufferRenderTarget();
}

void GraphicsClass::Announce(const std::wstring& text, bool force) {
    AnnounceThen(text, force, SpeechEndCallback(), SpeechStopCallback());
}

bool GraphicsClass::AnnounceThen(const std::wstring& text, bool force, SpeechEndCallback heard,
                                 SpeechStopCallback stopped) {
    {
        std::lock_guard<std::mutex> lock(announceMutex_);
        // A dropped text does not restart the status timer, and its callbacks never run.
        if (!lastAnnouncement_.empty() && text == lastAnnouncement_ && !force) return false;
    }
    // No lock while the window speaks: stopping speech may announce again on this thread.
    bool waits = false;
    // Loaded once, so the pointer tested is the one used even if `viewer` changes meanwhile.
    RendererViewer* w = viewer.load();
    if (w && !w->IsClosing()) {
        StartTimer(statusTimer_);
        if (heard || stopped)
            waits = w->ShowStatusThen(text, force, std::move(heard), std::move(stopped));
        else
            w->ShowStatus(text, force);
    }
    std::lock_guard<std::mutex> lock(announceMutex_);
    // Stored after speaking: an announcement made from within the call above stores its own text
    // first, and this one then replaces it as the last.
    lastAnnouncement_ = text;
    return waits;
}

void GraphicsClass::HideStatus() {
    if (RendererViewer* w = viewer.load()) w->HideStatus();
}

void GraphicsClass::OnStatusTimer() { HideStatus(); }

// At 100 percent the fade in RenderFrame stays off. When the timer runs out, FadePip makes it 99,
// and passes with a frame take it down to 0, where the PIP is hidden. Calling this during a fade
// starts over at 100.
void GraphicsClass::ShowPip() {
    const bool hide = GetCameraHidePIP();
    ChangeView([hide](CameraView& v) {
        v.pipVisible = !hide;
        v.pipFadePercent = hide ? 0 : 100;
    });
    StartTimer(pipFadeTimer_);
}

void GraphicsClass::FadePip() {
    ChangeView([](CameraView& v) {
        v.pipFadePercent -= 1;
        if (v.pipFadePercent <= 0) {
            v.pipFadePercent = 0;
            v.pipVisible = false;
        }
    });
}

CameraView GraphicsClass::View() const {
    std::lock_guard<std::mutex> lock(viewMutex_);
    return view_;
}

// `change` runs with viewMutex_ held, and that mutex is not recursive: calling View, ChangeView or
// SetFrameSize from inside it deadlocks. The version rises even when nothing was altered, which
// costs one redraw.
void GraphicsClass::ChangeView(const std::function<void(CameraView&)>& change) {
    std::lock_guard<std::mutex> lock(viewMutex_);
    change(view_);
    ++viewVersion_;
}

void GraphicsClass::SetViewSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    ChangeView([&](CameraView& v) {
        v.quad.viewWidth = width;
        v.quad.viewHeight = height;
    });
    // Before Initialize there is no device and the view alone takes the size. Later, RenderFrame
    // does the resizing on its own thread.
    if (device_) {
        device_->requestedWidth = width;
        device_->requestedHeight = height;
    }
}

void GraphicsClass::SetPipLift(float lift) {
    // NaN and infinity become 0, so they cannot spread into the PIP's placement.
    ChangeView([&](CameraView& v) { v.quad.pipLift = std::isfinite(lift) ? lift : 0.0f; });
}

void GraphicsClass::SetColumnBand(float left, float right) {
    ChangeView([&](CameraView& v) {
        v.quad.columnLeft = left;
        v.quad.columnRight = right;
    });
}

void GraphicsClass::SetColourFilter(int mode, float brightness, float contrast) {
    // All three values change under one lock, so no pass draws a new mode with the old brightness
    // or contrast.
    ChangeView([&](CameraView& v) {
        v.colourMode = mode;
        v.brightness = brightness;
        v.contrast = contrast;
    });
}
