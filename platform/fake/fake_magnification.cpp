/*
 * Stands in for screen magnification with bookkeeping in memory: frames and lenses are entries in
 * one map, and the full-screen settings sit in one struct. An operation takes the lock, looks up
 * its target, changes the state only if the call may succeed, then logs the call with its outcome
 * and returns that outcome. A failed call therefore shows in the log while the windows stay as
 * they were. Lens creation and the full-screen calls need an earlier successful initialize();
 * frames do not. Tests set the failure switches beforehand and read copies of the log and state
 * afterwards.
 */
#include "platform/fake/fake_magnification.h"

namespace platform {

namespace {
std::vector<double> rectArgs(const Rect& r) {
    return {double(r.left), double(r.top), double(r.right), double(r.bottom)};
}
}  // namespace

// The caller must hold mutex_. Handing ok straight back lets an operation log its outcome and
// return it in one statement.
bool FakeMagnification::record(const std::string& name, MagnifierWindow window,
                               std::vector<double> args, bool ok) {
    calls_.push_back({name, window, std::move(args), std::this_thread::get_id(), ok});
    return ok;
}

// The caller must hold mutex_ and not use the pointer after releasing it, since destroying the
// window frees the state. A lens id asked for as a frame gives null, as does an unknown or
// destroyed id, so frame calls fail on lenses and lens calls on frames.
FakeMagnification::WindowState* FakeMagnification::find(MagnifierWindow window, bool lens) {
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.isLens != lens) return nullptr;
    return &it->second;
}

bool FakeMagnification::initialize() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A scripted failure does not undo an earlier success: initialized_ stays true if it was.
    if (!failInitialize_) initialized_ = true;
    return record("initialize", 0, {}, !failInitialize_);
}

bool FakeMagnification::uninitialize() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read before the reset, so a second call in a row fails. Full-screen state returns to its
    // defaults, while frames, lenses and the pointer's visibility stay.
    const bool ok = initialized_;
    initialized_ = false;
    fullscreen_ = FullscreenState{};
    return record("uninitialize", 0, {}, ok);
}

MagnifierWindow FakeMagnification::createFrame(std::uint32_t rgb) {
    std::lock_guard<std::mutex> lock(mutex_);
    MagnifierWindow id = 0;
    if (!failCreateFrame_) {
        // Only a successful creation uses up an id, and 0 remains the mark of failure. Frames and
        // lenses draw on the same counter, so their ids do not collide.
        id = nextWindow_++;
        WindowState state;
        state.colour = rgb;
        windows_[id] = state;
    }
    record("createFrame", id, {double(rgb)}, id != 0);
    return id;
}

bool FakeMagnification::destroyFrame(MagnifierWindow frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ok = find(frame, false) != nullptr;
    if (ok) {
        // Lenses go with their frame and are not logged as destroyLens calls. If frame 0x100 has
        // lens 0x101, both leave the map here. erase() returns the next entry, which keeps the
        // loop valid after a removal.
        for (auto it = windows_.begin(); it != windows_.end();)
            it = (it->second.isLens && it->second.frame == frame) ? windows_.erase(it) : std::next(it);
        windows_.erase(frame);
    }
    return record("destroyFrame", frame, {}, ok);
}

bool FakeMagnification::setFrameColour(MagnifierWindow frame, std::uint32_t rgb) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(frame, false);
    if (w) w->colour = rgb;
    return record("setFrameColour", frame, {double(rgb)}, w != nullptr);
}

bool FakeMagnification::showFrame(MagnifierWindow frame, bool show) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(frame, false);
    if (w) w->shown = show;
    return record("showFrame", frame, {show ? 1.0 : 0.0}, w != nullptr);
}

bool FakeMagnification::placeFrame(MagnifierWindow frame, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(frame, false);
    if (w) {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
    }
    return record("placeFrame", frame, {double(x), double(y), double(width), double(height)},
                  w != nullptr);
}

bool FakeMagnification::updateFrame(MagnifierWindow frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(frame, false);
    if (w) ++w->updates;
    return record("updateFrame", frame, {}, w != nullptr);
}

bool FakeMagnification::setWindowRegion(MagnifierWindow window, RegionShape shape, int width,
                                        int height, int cornerWidth, int cornerHeight) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up directly rather than through find(), because a region may be set on a frame or a
    // lens alike.
    auto it = windows_.find(window);
    const bool ok = it != windows_.end();
    if (ok) {
        it->second.regionShape = shape;
        it->second.regionWidth = width;
        it->second.regionHeight = height;
        it->second.cornerWidth = cornerWidth;
        it->second.cornerHeight = cornerHeight;
    }
    return record("setWindowRegion", window,
                  {shape == RegionShape::Ellipse ? 1.0 : 0.0, double(width), double(height),
                   double(cornerWidth), double(cornerHeight)},
                  ok);
}

// Fails without initialize(), without a live frame or when scripted to, and then logs window 0.
// The log does not name the frame; window() gives it from the stored state.
MagnifierWindow FakeMagnification::createLens(MagnifierWindow frame, int x, int y, int width,
                                              int height, bool showCursor) {
    std::lock_guard<std::mutex> lock(mutex_);
    MagnifierWindow id = 0;
    if (!failCreateLens_ && initialized_ && find(frame, false)) {
        id = nextWindow_++;
        WindowState state;
        state.isLens = true;
        state.frame = frame;
        state.shown = true;
        state.x = x;
        state.y = y;
        state.width = width;
        state.height = height;
        state.showsCursor = showCursor;
        windows_[id] = state;
    }
    record("createLens", id,
           {double(x), double(y), double(width), double(height), showCursor ? 1.0 : 0.0}, id != 0);
    return id;
}

bool FakeMagnification::destroyLens(MagnifierWindow lens) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ok = find(lens, true) != nullptr;
    if (ok) windows_.erase(lens);
    return record("destroyLens", lens, {}, ok);
}

bool FakeMagnification::placeLens(MagnifierWindow lens, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    if (w) {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
    }
    return record("placeLens", lens, {double(x), double(y), double(width), double(height)},
                  w != nullptr);
}

bool FakeMagnification::setLensTransform(MagnifierWindow lens, float scaleX, float scaleY) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    if (w) {
        w->scaleX = scaleX;
        w->scaleY = scaleY;
    }
    // The floats widen to double exactly, so 2.5f is logged as 2.5 but 1.1f as about 1.10000002;
    // compare against the float value.
    return record("setLensTransform", lens, {scaleX, scaleY}, w != nullptr);
}

bool FakeMagnification::setLensSource(MagnifierWindow lens, const Rect& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    if (w) w->source = source;
    return record("setLensSource", lens, rectArgs(source), w != nullptr);
}

bool FakeMagnification::setLensColourEffect(MagnifierWindow lens, const ColourMatrix& matrix) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    if (w) w->effect = matrix;
    return record("setLensColourEffect", lens, std::vector<double>(matrix.begin(), matrix.end()),
                  w != nullptr);
}

bool FakeMagnification::setLensFilterList(MagnifierWindow lens,
                                          const std::vector<WindowHandle>& excluded) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    bool ok = w != nullptr;
    // Failures are spent only on live lenses. With a count of 2, two calls fail (2 to 1, 1 to 0)
    // and the third succeeds; a negative count is not reduced and so goes on failing. A failed
    // call leaves the previous list in place.
    if (ok && filterListFailures_ != 0) {
        ok = false;
        if (filterListFailures_ > 0) --filterListFailures_;
    }
    if (ok) w->filterList = excluded;
    return record("setLensFilterList", lens, std::vector<double>(excluded.begin(), excluded.end()),
                  ok);
}

bool FakeMagnification::setLensSmoothing(MagnifierWindow lens, bool smooth) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    const bool ok = w && smoothingSupported_;
    if (ok) w->smoothing = smooth;
    return record("setLensSmoothing", lens, {smooth ? 1.0 : 0.0}, ok);
}

bool FakeMagnification::setLensShowsCursor(MagnifierWindow lens, bool show) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowState* w = find(lens, true);
    if (w) w->showsCursor = show;
    return record("setLensShowsCursor", lens, {show ? 1.0 : 0.0}, w != nullptr);
}

bool FakeMagnification::setFullscreenTransform(float factor, int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before initialize() the call is logged as failed and the transform stays at its defaults.
    if (initialized_) {
        fullscreen_.factor = factor;
        fullscreen_.x = x;
        fullscreen_.y = y;
    }
    return record("setFullscreenTransform", 0, {factor, double(x), double(y)}, initialized_);
}

bool FakeMagnification::setFullscreenColourEffect(const ColourMatrix& matrix) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) fullscreen_.effect = matrix;
    return record("setFullscreenColourEffect", 0,
                  std::vector<double>(matrix.begin(), matrix.end()), initialized_);
}

bool FakeMagnification::setFullscreenSmoothing(bool smooth) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ok = initialized_ && smoothingSupported_;
    if (ok) fullscreen_.smoothing = smooth;
    return record("setFullscreenSmoothing", 0, {smooth ? 1.0 : 0.0}, ok);
}

bool FakeMagnification::setInputTransform(bool enabled, const Rect& source,
                                          const Rect& destination) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) {
        fullscreen_.inputTransformEnabled = enabled;
        fullscreen_.inputSource = source;
        fullscreen_.inputDestination = destination;
    }
    // Nine numbers: args[0] is the enabled flag, args[1] to args[4] the source and args[5] to
    // args[8] the destination. They are logged even when the call fails.
    std::vector<double> args{enabled ? 1.0 : 0.0};
    for (double v : rectArgs(source)) args.push_back(v);
    for (double v : rectArgs(destination)) args.push_back(v);
    return record("setInputTransform", 0, std::move(args), initialized_);
}

bool FakeMagnification::showSystemCursor(bool show) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works without initialize() and does not fail, so cursorShown_ follows the last call.
    cursorShown_ = show;
    return record("showSystemCursor", 0, {show ? 1.0 : 0.0}, true);
}

WindowHandle FakeMagnification::nativeWindow(MagnifierWindow window) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handle is the id plus a fixed offset: 0x100 gives 0x4000100. A destroyed or unknown
    // window gives 0. Nothing is logged, so asking for a handle does not disturb call counts.
    return windows_.count(window) ? WindowHandle(0x4000000 + window) : 0;
}

void FakeMagnification::setFailInitialize(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failInitialize_ = fail;
}
void FakeMagnification::setFailCreateFrame(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failCreateFrame_ = fail;
}
void FakeMagnification::setFailCreateLens(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failCreateLens_ = fail;
}
void FakeMagnification::setSmoothingSupported(bool supported) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Affects later calls only; smoothing already switched on stays on.
    smoothingSupported_ = supported;
}
void FakeMagnification::setFilterListFailures(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces what is left of an earlier count; 0 lets calls succeed again.
    filterListFailures_ = count;
}

std::vector<FakeMagnification::Call> FakeMagnification::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}
// Exact name match, oldest call first, so the last element is the latest call of that name.
std::vector<FakeMagnification::Call> FakeMagnification::calls(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}
std::size_t FakeMagnification::count(const std::string& name) const {
    // No lock here: calls() takes it, and locking a std::mutex twice on one thread is undefined
    // behaviour.
    return calls(name).size();
}
void FakeMagnification::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the log is emptied; windows, settings and scripted failures carry on.
    calls_.clear();
}
bool FakeMagnification::initialized() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}
std::optional<FakeMagnification::WindowState> FakeMagnification::window(MagnifierWindow window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(window);
    // Empty for a destroyed window as well as for an id that was not handed out.
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}
std::vector<MagnifierWindow> FakeMagnification::lenses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MagnifierWindow> out;
    // The map is ordered by id and ids are handed out in rising order, so the lenses come out in
    // creation order.
    for (const auto& [id, state] : windows_)
        if (state.isLens) out.push_back(id);
    return out;
}
std::vector<MagnifierWindow> FakeMagnification::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MagnifierWindow> out;
    for (const auto& [id, state] : windows_)
        if (!state.isLens) out.push_back(id);
    return out;
}
FakeMagnification::FullscreenState FakeMagnification::fullscreen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fullscreen_;
}
bool FakeMagnification::cursorShown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cursorShown_;
}

}  // namespace platform
