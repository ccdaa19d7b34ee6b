// The camera renderer: draws the newest camera frame with zoom, pan, mirror, quarter turns,
// brightness, contrast and the two-colour reading modes, the picture-in-picture (PIP) with its
// overlay and gesture icon, takes snapshots, hands frames to text recognition and announces what
// the view operations did. It draws on its own render thread into images in memory and hands each
// finished image to the camera window (RendererViewer::PresentImage), which paints it.
//
// Threads:
//  - the render thread runs the passes, about 60 a second; a pass whose frame and view are those
//    of the pass before draws and presents nothing;
//  - the capture hands frames in with OfferFrame (it never waits: a busy renderer drops the frame)
//    and reports sizes with SetTextureSize and SetFrameSize;
//  - the GUI and gesture threads run the view operations. All view, filter and PIP values live in
//    one CameraView under a small view lock, so a pass always sees whole changes;
//  - frameMutex guards the frame, the two capture requests and the capture target; the render
//    thread holds it for a whole pass (a recognition included).
// The status and PIP timers are kept by the render thread against the injected clock; what they
// change in the window goes through RendererViewer, which queues it to the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "camera/renderer/CameraFrame.h"
#include "camera/renderer/CameraView.h"
#include "camera/renderer/DrawingHelpers.h"
#include "camera/renderer/FrameImageEncoding.h"
#include "camera/renderer/RenderDevice.h"
#include "camera/renderer/RendererPorts.h"
#include "camera/renderer/Shaders.h"

class ReadingServices;
struct RecognisedText;
struct RecognisedWord;
struct SpokenLine;
struct paRange;

// Reading states of the recognised text.
enum ReadingState {
    READING_IDLE = 0,
    READING_RECOGNISING = 1,
    READING_READY = 2,
    READING_PLAYING = 3,
    READING_PAUSED = 4,
};

class GraphicsClass {
public:
    // What the renderer takes from outside; each has a working default.
    struct Services {
        std::shared_ptr<RenderClock> clock;            // default: the system clocks
        std::shared_ptr<RenderPacer> pacer;            // default: 60 passes a second
        std::function<std::string()> picturesFolder;   // default: the platform's pictures folder
        std::function<bool(const std::string&)> open;  // default: the platform's default-handler open
        // Consulted before each step of Initialize with the step's failure code; true makes that
        // step fail (for tests of partial initialisation).
        std::function<bool(int code)> initializeFault;
        // Recognition and speech for the reading; default: the screen-feature controller's.
        std::shared_ptr<ReadingServices> reading;
    };

    GraphicsClass();
    explicit GraphicsClass(Services services);
    ~GraphicsClass();
    GraphicsClass(const GraphicsClass&) = delete;
    GraphicsClass& operator=(const GraphicsClass&) = delete;

    // Builds the drawing objects for a view of width x height and starts the render thread. 0 on
    // success, else the code of the step that failed: 1/2 device, 3 view camera, 4/5 texture
    // shader, 7 frame quad, 8/9 PIP overlay, 10/11 colour shader, 13, 15, 17, 19 the icons
    // "POINTER", "PAPER", "ROCK", "POINT". The caller keeps the renderer either way and shuts it down.
    int Initialize(int width, int height);
    // Ends the render thread and releases everything; safe on a partly initialised renderer and
    // when called twice.
    void Shutdown();

    // One pass of the render loop (render thread; tests call it on a renderer without a thread).
    bool RenderFrame();

    // Frames. OfferFrame try-locks frameMutex: false (frame dropped) when it is busy, and while a
    // recognised text is shown (the picture it was read from stays from the end of the recognition
    // pass on). ClearFrame waits for it and forgets the frame (the capture stops).
    bool OfferFrame(std::shared_ptr<const CameraFrame> frame);
    void ClearFrame();
    // The size of the camera frames as the capture reports it (for the colour modes).
    void SetTextureSize(int width, int height);
    // The frame size as displayed (width and height swapped by a quarter turn); rebuilds the
    // capture target under frameMutex. Nothing when the size is unchanged.
    void SetFrameSize(int width, int height);

    // Requests served by the next pass that has a frame: a snapshot first, a recognition on a
    // later pass when both are pending. A request while there is no capture target is dropped.
    // With `onlyWithFrame` (the window's keys and buttons) nothing is requested while there is no
    // frame; the result says whether the request was made.
    bool RequestSnapshot(bool onlyWithFrame = false);
    bool RequestRecognition(bool onlyWithFrame = false);

    // Status line and speech through the window; a text equal to the last one is dropped unless
    // forced. Starts the 2-second status timer.
    void Announce(const std::wstring& text, bool force);
    // As Announce; when the window speaks the text, `heard` runs once it has been heard and
    // `stopped` when its speech is stopped first. False when nothing of that will come (the text
    // was dropped or not spoken).
    bool AnnounceThen(const std::wstring& text, bool force, SpeechEndCallback heard, SpeechStopCallback stopped);
    void HideStatus();
    void OnStatusTimer();

    // PIP: shown at full opacity for 2 seconds after each view command, then faded out over 100
    // passes (hidden at once with /Camera/hidePIP).
    void ShowPip();
    void FadePip();

    // View operations (GUI and gesture threads); each announces its result.
    void ZoomIn();
    void ZoomOut();
    void RestoreZoom(bool silent);
    void ResetZoom();
    void ZoomInAt(int x, int y);
    void ZoomOutAt(int x, int y);
    void RestoreZoomAt(int x, int y);
    void PanBy(int dx, int dy);
    void PanStep(int direction);
    void ToggleFlip();
    void Rotate();
    // Loads the camera's stored mirror and rotation ("/\"key\"/flip", "/\"key\"/orientation");
    // null forgets the key (the camera stopped).
    void ApplyDeviceSettings(const char* deviceKey);
    // Moves the view to a pan over `passes` passes; an axis not given stays where it is.
    void AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes);

    // Values the camera window sets.
    void SetViewSize(int width, int height);  // also the size the device is resized to at the next pass
    void SetPipLift(float lift);
    void SetColumnBand(float left, float right);
    void SetColourFilter(int mode, float brightness, float contrast);

    // The whole view state, copied; and a change of it under the view lock (what other parts of
    // the camera use for their own view changes).
    CameraView View() const;
    void ChangeView(const std::function<void(CameraView&)>& change);

    // ---- reading of recognised text ----
    // The PNG of a recognition pass, on the render thread inside the pass with frameMutex held:
    // recognises it and makes the result the text to read.
    void OnFrameEncoded(const std::uint8_t* bytes, std::uint32_t size);
    // Start or resume speaking at the current word; with the voice on, once "Play" has been heard.
    void Play();
    void Pause();
    void StopReading();                 // leave the reading (result dropped, speech stopped)
    // 0 previous line, 1 next line, 2 previous word, 3 next word.
    void MoveReadingPosition(int step);
    // Speaks the current line from the current word while playing; otherwise moves the view to
    // the current word.
    void ReadCurrentLine();
    void FollowCurrentWord();           // the view to the current word (ready or paused)
    void SpeakCurrentWord();            // that, and the word spoken
    // Speech through the reading's services (the camera window's keys stop speech this way).
    void StopSpeech(bool silent);
    bool ProgramKeyDown();
    // Sets the reading state (the camera window's Play button sets it before Play).
    void SetReadingState(int state);

    // The reading's position, copied under its lock.
    struct ReadingPosition {
        int state = READING_IDLE;
        bool hasRecognition = false;
        int lineIndex = 0, wordIndex = 0;
        std::int64_t readOffset = 0;
        int readingZoomLevel = -1;
    };
    ReadingPosition Position() const;
    // The recognised text being read (null when none).
    std::shared_ptr<const RecognisedText> Recognition() const;

    // Passes run by the render thread so far.
    std::uint64_t PassCount() const { return passCount_.load(); }
    // Pictures drawn with a camera frame so far.
    std::uint64_t FramesDrawn() const { return framesDrawn_.load(); }

    std::atomic<bool> suspended{false};        // the render thread draws nothing while set
    std::atomic<bool> gesturesIgnored{false};
    std::atomic<int> readingState{READING_IDLE};  // written under the reading lock only
    std::atomic<RendererViewer*> viewer{nullptr};  // the camera window, not owned; may be null

    std::mutex frameMutex;

private:
    void RenderThread();
    void CheckTimers();
    void StartTimer(std::atomic<std::int64_t>& deadline);
    std::int64_t NowMs();
    bool Fails(int code) const;
    void CapturePass(const CameraView& view, bool snapshot);
    void DrawPasses(const CameraView& view);
    void AnnounceLevel(const char* id, int level);

    // Reading internals. Each takes the reading lock itself, and none holds it while calling
    // speech, the window or Announce.
    // Speech callbacks enter the renderer only while `alive` holds; Shutdown clears it and waits
    // for the callbacks already running, so none outlives the renderer. The end, stop and
    // announcement callbacks run under `mutex` (recursive: a callback that stops speech gets the
    // stop callback on its own thread). The word callback never waits for `mutex`: the end of a
    // line holds it while it starts the next line, whose words the audio thread reports meanwhile,
    // and stopping speech waits for the audio thread. It counts itself in `wordsInside` instead.
    struct Life {
        std::recursive_mutex mutex;
        std::mutex wordMutex;
        std::condition_variable wordsDone;
        int wordsInside = 0;  // word callbacks in the renderer now (under wordMutex)
        bool alive = true;    // written under both locks
    };
    void OnReadingEnded(const std::shared_ptr<SpokenLine>& line);
    void OnReadingStopped(const std::shared_ptr<SpokenLine>& line);
    // The word-range callback of a spoken line: the line counts the word as heard even when the
    // renderer is gone; the view follows the word while the renderer lives.
    static void OnWordSpoken(GraphicsClass* renderer, const std::shared_ptr<Life>& life,
                             const std::shared_ptr<const RecognisedText>& text,
                             const std::shared_ptr<SpokenLine>& line, paRange range);
    void TrackSpokenWord(const std::shared_ptr<const RecognisedText>& text,
                         const std::shared_ptr<SpokenLine>& line, paRange range);
    void AnimateToWord(const RecognisedWord& word);
    // The word at the reading position while the reading is ready or paused; none otherwise.
    std::optional<RecognisedWord> CurrentWordWhileStopped();
    void LineEnded(const std::shared_ptr<SpokenLine>& line);
    // The Play announcement of play number `play` has been heard, or was stopped.
    void PlayAnnounced(std::uint64_t play);
    void PlayAnnouncementStopped(std::uint64_t play);
    void RevokeReadingCallbacks();

    Services services_;

    mutable std::mutex viewMutex_;
    CameraView view_;
    std::uint64_t viewVersion_ = 1;  // changes with every view change
    std::string deviceName_;         // guarded by viewMutex_

    // Guarded by frameMutex.
    std::shared_ptr<const CameraFrame> frameView_;
    std::uint64_t frameSerial_ = 0;
    bool snapshotRequested_ = false;
    bool recognizeRequested_ = false;
    std::unique_ptr<RenderTargetTexture> captureTarget_;

    // Render thread only (after Initialize).
    std::unique_ptr<RenderDevice> device_;
    std::unique_ptr<ViewCamera> camera_;
    std::unique_ptr<TextureShader> textureShader_;
    std::unique_ptr<PipOverlay> pipOverlay_;
    std::unique_ptr<ColorShader> colorShader_;
    std::unique_ptr<IconQuad> gestureIcons_[4];
    bool frameQuadReady_ = false;
    Texture frameTexture_;
    std::uint64_t drawnFrameSerial_ = 0, drawnViewVersion_ = 0;
    int drawnWidth_ = -1, drawnHeight_ = -1;
    bool drawnWithFrame_ = false;

    std::mutex announceMutex_;
    std::wstring lastAnnouncement_;

    std::atomic<std::int64_t> statusTimer_{0};   // deadline in steady ms, 0 when not running
    std::atomic<std::int64_t> pipFadeTimer_{0};

    // The reading: one lock over the result, the position, the line being spoken and the writes
    // of readingState. The result is an immutable snapshot replaced whole.
    mutable std::mutex readingMutex_;
    std::shared_ptr<const RecognisedText> recognition_;
    int lineIndex_ = 0, wordIndex_ = 0;
    std::int64_t readOffset_ = 0;
    int readingZoomLevel_ = -1;
    std::shared_ptr<SpokenLine> spokenLine_;  // the text whose callbacks count; older ones are ignored
    std::uint64_t play_ = 0;                  // counts Play calls: an announcement's callbacks name theirs
    // Speech callbacks reach the renderer only while this lives; Shutdown revokes it.
    std::shared_ptr<Life> life_;

    std::thread renderThread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<std::uint64_t> passCount_{0};
    std::atomic<std::uint64_t> framesDrawn_{0};
};
