#include "features/highlight/CaretLocator.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/desktop.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"

namespace {

using platform::CallResult;
using platform::ElementPtr;
using platform::NativeWindowHandle;
using platform::Point;
using platform::Rect;
using platform::TextEndpoint;
using platform::TextRangePtr;
using platform::TextUnit;

constexpr int kHalfWindow = 120;       // the 240 x 240 window is centred on the caret
constexpr int kElementBoxWidth = 10;   // the box taken at an element's top-left corner
constexpr int kElementBoxHeight = 30;
// The walk below a focused document for the text holding the caret runs on every tracking step: it
// stays within the document's shown paragraphs (and the sections, cells or frames holding them).
constexpr int kMaxCaretWalkDepth = 3;
constexpr int kMaxCaretWalkElements = 100;

bool IsZero(const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The first rectangle of a range: none when the rectangles cannot be read, there are none, or the
// first one is all zero.
std::optional<Rect> FirstRect(const TextRangePtr& range) {
    auto rects = range->getBoundingRectangles();
    if (rects.failed() || rects.value().empty()) return std::nullopt;
    const Rect r = CaretRectFrom(rects.value().front());
    if (IsZero(r)) return std::nullopt;
    return r;
}

// The element's text pattern, from the cache where it was cached, else read.
std::shared_ptr<platform::TextPattern> TextPatternOf(const ElementPtr& element) {
    auto cached = element->getCachedPatternAs<platform::TextPattern>();
    if (cached.ok() && cached.value()) return cached.value();
    auto current = element->getCurrentPatternAs<platform::TextPattern>();
    if (current.ok()) return current.value();
    return nullptr;
}

// True when the element's text has a caret or a selection in it.
bool HoldsTheCaret(const ElementPtr& element) {
    const std::shared_ptr<platform::TextPattern> text = TextPatternOf(element);
    if (!text) return false;
    auto selection = text->getSelection();
    return selection.ok() && !selection.value().empty() && selection.value().front();
}

// Depth first through the shown children, at most `budget` elements in all.
ElementPtr DescendantHoldingTheCaret(const platform::TreeWalker& walker, const ElementPtr& parent, int depth,
                                     int& budget, const platform::CacheRequest* cache) {
    if (depth >= kMaxCaretWalkDepth) return nullptr;
    auto child = walker.getFirstChild(parent, cache);
    while (child.ok() && child.value() && budget-- > 0) {
        const ElementPtr element = child.value();
        auto offscreen = element->getCurrent<bool>(platform::property::IsOffscreen);
        if (offscreen.failed() || !offscreen.value()) {
            if (HoldsTheCaret(element)) return element;
            if (ElementPtr below = DescendantHoldingTheCaret(walker, element, depth + 1, budget, cache)) return below;
        }
        child = walker.getNextSibling(element, cache);
    }
    return nullptr;
}

// The last document walked and the text found holding its caret: while that text is shown and the
// caret stays in it, the next steps take it without walking again. Only the tracking timer's steps use it, one at a time;
// the lock keeps a test's direct calls safe too.
struct CaretHolderMemo {
    std::mutex mutex;
    ElementPtr document, holder;
};

CaretHolderMemo& LastCaretHolder() {
    static CaretHolderMemo memo;
    return memo;
}

// Asks a window's focused text to scroll its caret into view. One request at a time runs, on a
// thread of its own that lives as long as the process; requests made meanwhile are dropped.
class CaretScroller {
public:
    static CaretScroller& Instance() {
        static auto* scroller = new CaretScroller;  // its thread may still be waiting at exit
        return *scroller;
    }

    void Request(NativeWindowHandle window) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (busy_ || pending_) return;
            pending_ = window;
        }
        wake_.notify_one();
    }

private:
    CaretScroller() { std::thread([this] { Run(); }).detach(); }

    void Run() {
        for (;;) {
            NativeWindowHandle window = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return pending_ != 0; });
                window = pending_;
                pending_ = 0;
                busy_ = true;
            }
            ScrollCaretIntoView(window);
            std::lock_guard<std::mutex> guard(mutex_);
            busy_ = false;
        }
    }

    static void ScrollCaretIntoView(NativeWindowHandle window) {
        auto element = platform::automation()->elementFromHandle(window);
        if (element.failed() || !element.value()) return;
        auto text = element.value()->getCurrentPatternAs<platform::TextPattern>();
        if (text.failed() || !text.value()) return;
        auto selection = text.value()->getSelection();
        if (selection.failed() || selection.value().empty() || !selection.value().front()) return;
        selection.value().front()->scrollIntoView(false);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    NativeWindowHandle pending_ = 0;
    bool busy_ = false;
};

// The accessible caret of the element's top-level window, in logical coordinates of the element's
// own window.
std::optional<Rect> TopLevelCaret(const CaretSearch& search, const ElementPtr& element) {
    if (!search.findTopLevel) return std::nullopt;
    ElementPtr top = search.findTopLevel(element);
    if (!top) return std::nullopt;
    auto handle = top->cachedNativeWindowHandle();
    if (handle.failed() || !handle.value()) return std::nullopt;
    auto caret = search.automation->legacyObjectFromWindow(handle.value(), platform::kObjectIdCaret);
    if (caret.failed() || !caret.value()) return std::nullopt;
    auto location = caret.value()->location();
    if (location.failed()) return std::nullopt;
    Rect r = CaretRectFrom(location.value());
    if (IsZero(r)) return std::nullopt;
    auto own = element->cachedNativeWindowHandle();
    if (own.ok()) {
        const Point topLeft = platform::physicalToLogicalPoint(own.value(), {r.left, r.top});
        const Point bottomRight = platform::physicalToLogicalPoint(own.value(), {r.right, r.bottom});
        r = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    return r;
}

// The caret through the element's text pattern (steps of the selection range, then the end of
// the document). Sets `r` and returns true when a caret rectangle was found.
bool CaretFromTextPattern(const CaretSearch& search, const ElementPtr& element, Rect& r) {
    auto pattern = element->getCachedPatternAs<platform::TextPattern>();
    if (pattern.failed() || !pattern.value()) return false;
    platform::TextPattern& text = *pattern.value();
    auto supported = text.supportedTextSelection();
    if (supported.failed() || supported.value() == platform::SupportedTextSelection::None) return false;
    auto selection = text.getSelection();
    if (selection.failed() || selection.value().empty() || !selection.value().front()) return false;
    const TextRangePtr range = selection.value().front();

    if (search.caretShownByTab) range->scrollIntoView(false);

    bool found = false;
    auto rects = range->getBoundingRectangles();
    if (rects.ok() && !rects.value().empty() && !IsZero(CaretRectFrom(rects.value().front()))) {
        r = CaretRectFrom(rects.value().front());
        found = true;
    } else {
        if (rects.ok()) {  // a collapsed caret has no extent of its own
            if (std::optional<Rect> caret = TopLevelCaret(search, element)) {
                r = *caret;
                found = true;
            }
        }
        if (!found && range->expandToEnclosingUnit(TextUnit::Character).ok()) {
            if (std::optional<Rect> character = FirstRect(range)) {
                r = *character;
                found = true;
            }
        }
    }

    // At the end of the document: the character before the caret.
    int c = 0;
    auto document = text.documentRange();
    if (document.ok() && document.value()) {
        auto compared = range->compareEndpoints(TextEndpoint::Start, document.value(), TextEndpoint::End);
        if (compared.ok()) c = compared.value();
    }
    if (c > 0) {
        auto clone = range->clone();
        if (clone.ok() && clone.value() &&
            clone.value()->moveEndpointByUnit(TextEndpoint::Start, TextUnit::Character, -1).ok() &&
            clone.value()->expandToEnclosingUnit(TextUnit::Character).ok()) {
            if (std::optional<Rect> before = FirstRect(clone.value())) {
                r = *before;
                found = true;
            }
        }
    } else if (c == -1 && !found) {
        auto clone = range->clone();
        if (clone.ok() && clone.value() && clone.value()->expandToEnclosingUnit(TextUnit::Character).ok()) {
            if (std::optional<Rect> character = FirstRect(clone.value())) {
                r = *character;
                found = true;
            }
        }
    }
    return found;
}

// The caret of the foreground window, as its application reports it, centred and brought from the
// window's scaling to the system's.
std::optional<Point> ForegroundCaretCentre() {
    auto windows = platform::windows();
    const platform::WindowHandle foreground = windows->foregroundWindow();
    if (!foreground) return std::nullopt;
    auto caret = platform::automation()->legacyObjectFromWindow(foreground, platform::kObjectIdCaret);
    if (caret.failed() || !caret.value()) return std::nullopt;
    auto location = caret.value()->location();
    if (location.failed()) return std::nullopt;
    const Rect r = CaretRectFrom(location.value());
    if (IsZero(r)) return std::nullopt;  // the window has no caret

    Point p = CaretRectCentre(r);
    Rect frame;
    platform::Monitor monitor;
    if (windows->windowRect(foreground, frame) && platform::screen()->monitorFromRect(frame, monitor)) {
        auto desktop = platform::desktop();
        const int windowDpi = desktop->dpiForWindow(foreground);
        if (windowDpi > 0) {
            const double scale = static_cast<double>(desktop->systemDpi()) / windowDpi;
            p.x = frame.left + static_cast<int>((p.x - frame.left) * scale);
            p.y = frame.top + static_cast<int>((p.y - frame.top) * scale);
        }
    }
    return p;
}

CaretPlacement CentredOn(Point p) {
    CaretPlacement placement;
    placement.collapse = false;
    placement.topLeft = {p.x - kHalfWindow, p.y - kHalfWindow};
    return placement;
}

}  // namespace

ElementPtr TextHoldingTheCaret(platform::Automation& automation, const ElementPtr& element,
                               const platform::CacheRequest* cache) {
    if (!element || HoldsTheCaret(element)) return element;
    // Only a document, or a text whose caret stands in an object inside it (a web page's editable
    // section), is walked: a focused list or tree may hold many items, and this runs every step.
    auto type = element->currentControlType();
    if (type.failed()) return element;
    if (type.value() != platform::controltype::Document && !TextPatternOf(element)) return element;
    CaretHolderMemo& memo = LastCaretHolder();
    {
        std::lock_guard<std::mutex> lock(memo.mutex);
        if (memo.document && memo.holder) {
            auto same = automation.compareElements(memo.document, element);
            auto offscreen = memo.holder->getCurrent<bool>(platform::property::IsOffscreen);
            if (same.ok() && same.value() && offscreen.ok() && !offscreen.value() && HoldsTheCaret(memo.holder))
                return memo.holder;
        }
    }
    auto walker = automation.rawViewWalker();
    if (walker.failed() || !walker.value()) return element;
    int budget = kMaxCaretWalkElements;
    ElementPtr holder = DescendantHoldingTheCaret(*walker.value(), element, 0, budget, cache);
    {
        std::lock_guard<std::mutex> lock(memo.mutex);
        memo.document = holder ? element : nullptr;
        memo.holder = holder;
    }
    return holder ? holder : element;
}

Point CaretRectCentre(const Rect& rect) {
    return {rect.left < rect.right ? rect.left + (rect.right - rect.left) / 2 : rect.left,
            rect.top < rect.bottom ? rect.top + (rect.bottom - rect.top) / 2 : rect.top};
}

Rect CaretRectFrom(const platform::RectD& rect) {
    const int left = static_cast<int>(rect.left), top = static_cast<int>(rect.top);
    return {left, top, left + static_cast<int>(rect.width), top + static_cast<int>(rect.height)};
}

CaretPlacement LocateCaret(const CaretSearch& search) {
    const bool requested = (search.programKeyDown && search.caretShownByTab) || search.caretShownByProgramKey;
    if (!requested) return {};

    if (search.caretEventWindow && search.caretShownByTab) CaretScroller::Instance().Request(search.caretEventWindow);

    Rect r;
    bool found = false;
    ElementPtr element;
    if (search.automation) {
        auto focused = search.automation->getFocusedElement(search.cacheRequest.get());
        if (focused.ok()) element = TextHoldingTheCaret(*search.automation, focused.value(), search.cacheRequest.get());
    }
    if (element) {
        found = CaretFromTextPattern(search, element, r);
        if (!found) {
            auto box = element->currentBoundingRectangle();
            if (box.ok()) {
                const Rect b = CaretRectFrom(box.value());
                if (!IsZero(b)) r = {b.left, b.top, b.left + kElementBoxWidth, b.top + kElementBoxHeight};
            }
        }
    }
    if (!found) {
        if (std::optional<Point> caret = ForegroundCaretCentre()) return CentredOn(*caret);
        if (IsZero(r)) return {};
    }
    return CentredOn(CaretRectCentre(r));
}
