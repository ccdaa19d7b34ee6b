// Fake magnification: keeps the state each call leaves (frames, lenses, full screen, pointer),
// records every call with its arguments and calling thread, and can be told to fail.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/magnification.h"

namespace platform {

// Serves two sides: code that uses the Magnification interface, and a test that scripts failures
// and reads results. The queries return copies, so a result does not change while other threads go
// on calling.
class FakeMagnification : public Magnification {
public:
    // One logged call, successful or not. A call on a wrong or destroyed id keeps that id in
    // window; a creation that failed has 0 there.
    struct Call {
        std::string name;             // the method's name, e.g. "setLensTransform"
        MagnifierWindow window = 0;   // the frame or lens it acted on, if any
        std::vector<double> args;     // its numbers in order (rectangles as left, top, right, bottom)
        // Compare with a known thread's id to check which thread made the call.
        std::thread::id thread;
        bool succeeded = false;
    };
    // Frames and lenses share this type, and isLens decides which fields mean anything. Fields
    // start at the defaults below and change only through successful calls.
    struct WindowState {
        bool isLens = false;
        MagnifierWindow frame = 0;    // a lens's frame
        bool shown = false;           // frames: shown; lenses: always shown
        int x = 0, y = 0, width = 0, height = 0;
        std::uint32_t colour = 0;
        // Empty until setWindowRegion() succeeds, which tells an unset region from one of zero
        // size.
        std::optional<RegionShape> regionShape;
        int regionWidth = 0, regionHeight = 0, cornerWidth = 0, cornerHeight = 0;
        float scaleX = 1.0f, scaleY = 1.0f;
        Rect source;
        ColourMatrix effect = identityColourMatrix();
        // Replaced as a whole by a successful call, not added to.
        std::vector<WindowHandle> filterList;
        bool smoothing = false;
        bool showsCursor = false;
        int updates = 0;              // frames: updateFrame calls
    };
    // There is one set of these values for the whole screen, so its calls are logged with window
    // 0. It can differ from these defaults only between initialize() and uninitialize().
    struct FullscreenState {
        float factor = 1.0f;
        int x = 0, y = 0;
        ColourMatrix effect = identityColourMatrix();
        bool smoothing = false;
        bool inputTransformEnabled = false;
        Rect inputSource, inputDestination;
    };

    // Magnification
    bool initialize() override;
    bool uninitialize() override;
    // Returns 0 on failure, as createLens() does, and later calls on that 0 fail too.
    MagnifierWindow createFrame(std::uint32_t rgb) override;
    bool destroyFrame(MagnifierWindow frame) override;
    bool setFrameColour(MagnifierWindow frame, std::uint32_t rgb) override;
    bool showFrame(MagnifierWindow frame, bool show) override;
    bool placeFrame(MagnifierWindow frame, int x, int y, int width, int height) override;
    bool updateFrame(MagnifierWindow frame) override;
    bool setWindowRegion(MagnifierWindow window, RegionShape shape, int width, int height,
                         int cornerWidth, int cornerHeight) override;
    MagnifierWindow createLens(MagnifierWindow frame, int x, int y, int width, int height,
                               bool showCursor) override;
    bool destroyLens(MagnifierWindow lens) override;
    bool placeLens(MagnifierWindow lens, int x, int y, int width, int height) override;
    bool setLensTransform(MagnifierWindow lens, float scaleX, float scaleY) override;
    bool setLensSource(MagnifierWindow lens, const Rect& source) override;
    bool setLensColourEffect(MagnifierWindow lens, const ColourMatrix& matrix) override;
    bool setLensFilterList(MagnifierWindow lens, const std::vector<WindowHandle>& excluded) override;
    bool setLensSmoothing(MagnifierWindow lens, bool smooth) override;
    bool setLensShowsCursor(MagnifierWindow lens, bool show) override;
    bool setFullscreenTransform(float factor, int x, int y) override;
    bool setFullscreenColourEffect(const ColourMatrix& matrix) override;
    bool setFullscreenSmoothing(bool smooth) override;
    bool setInputTransform(bool enabled, const Rect& source,
                           const Rect& destination) override;
    bool showSystemCursor(bool show) override;
    WindowHandle nativeWindow(MagnifierWindow window) override;

    // Scripting.
    void setFailInitialize(bool fail);
    void setFailCreateFrame(bool fail);
    void setFailCreateLens(bool fail);
    void setSmoothingSupported(bool supported);
    // The next `count` filter-list calls fail (-1: every one).
    void setFilterListFailures(int count);

    // What happened.
    std::vector<Call> calls() const;
    std::vector<Call> calls(const std::string& name) const;
    std::size_t count(const std::string& name) const;
    void clearCalls();
    bool initialized() const;
    std::optional<WindowState> window(MagnifierWindow window) const;
    std::vector<MagnifierWindow> lenses() const;   // the live lenses
    std::vector<MagnifierWindow> frames() const;   // the live frames
    FullscreenState fullscreen() const;
    bool cursorShown() const;

private:
    bool record(const std::string& name, MagnifierWindow window, std::vector<double> args, bool ok);
    WindowState* find(MagnifierWindow window, bool lens);

    // Guards the members below; mutable so that the const queries can lock it too.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    // Live windows only: destruction erases the entry, and its id is not put back for reuse.
    std::map<MagnifierWindow, WindowState> windows_;
    FullscreenState fullscreen_;
    // The next id to hand out, for frames and lenses alike; starting above 0 keeps 0 free to mean
    // none or failed.
    MagnifierWindow nextWindow_ = 0x100;
    // Checked by lens creation and the full-screen calls; the other lens calls need only a live
    // lens.
    bool initialized_ = false;
    // Shown at first, and not reset by uninitialize().
    bool cursorShown_ = true;
    bool failInitialize_ = false;
    bool failCreateFrame_ = false;
    bool failCreateLens_ = false;
    // Governs lens and full-screen smoothing together.
    bool smoothingSupported_ = true;
    // 0 for no failures, above 0 for that many more, below 0 for no end.
    int filterListFailures_ = 0;
};

}  // namespace platform
