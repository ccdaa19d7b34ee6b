/*
 * Small helpers shared by the element classes: property reads that turn failures into plain
 * defaults, rectangle tests, tree steps, text ranges and a limit on tree walks. Cached reads
 * depend on what the element was fetched with, while current ones ask the live element. Reads
 * whose failure must be told apart from an empty value return an optional instead. WalkScope keeps
 * its counters per thread, so nested walks on one thread draw on a single budget.
 */
#include "reader/elements/ElementSupport.h"

#include "features/common/Translated.h"
#include "platform/core/desktop.h"

namespace elements {

std::wstring CachedString(const ElementPtr& e, platform::PropertyId id) {
    auto read = e->getCached<std::wstring>(id);
    return read.ok() ? read.value() : std::wstring();
}

std::wstring CurrentString(const ElementPtr& e, platform::PropertyId id) {
    auto read = e->getCurrent<std::wstring>(id);
    return read.ok() ? read.value() : std::wstring();
}

std::wstring KeptOrCurrentString(const ElementPtr& e, platform::PropertyId id) {
    auto kept = e->getCached<std::wstring>(id);
    // An empty cached string is a valid answer and is kept; only a failed cached read causes the
    // live call.
    return kept.ok() ? kept.value() : CurrentString(e, id);
}

std::wstring CurrentName(const ElementPtr& e) { return CurrentString(e, platform::property::Name); }

std::wstring NameOrRowText(const ElementPtr& e, std::wstring name) {
    // Here emptiness itself triggers the live read, whatever the reason the name is empty.
    return name.empty() ? CurrentName(e) : name;
}

std::wstring CurrentValue(const ElementPtr& e) { return CurrentString(e, platform::property::ValueValue); }

platform::ControlTypeId CachedControlType(const ElementPtr& e) {
    auto read = e->cachedControlType();
    return read.ok() ? read.value() : 0;
}

bool ReadsTrue(const platform::CallResult<bool>& read) { return read.ok() && read.value(); }

bool IsFocusable(const ElementPtr& e) { return ReadsTrue(e->currentIsKeyboardFocusable()); }

std::optional<std::wstring> CachedClassName(const ElementPtr& e) {
    auto read = e->cachedClassName();
    // nullopt means the read failed; an empty name is a successful read. The factory's choice for
    // tabs depends on the difference.
    if (read.failed()) return std::nullopt;
    return read.value();
}

std::optional<platform::NativeWindowHandle> CachedWindow(const ElementPtr& e) {
    auto read = e->cachedNativeWindowHandle();
    if (read.failed()) return std::nullopt;
    return read.value();
}

Rect RectFromBounds(const RectD& r) {
    const int left = static_cast<int>(r.left), top = static_cast<int>(r.top);
    return {left, top, left + static_cast<int>(r.width), top + static_cast<int>(r.height)};
}

// Adds before truncating, so the right and bottom edges are the true edges cut to whole pixels.
Rect RectFromRange(const RectD& r) {
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.left + r.width),
            static_cast<int>(r.top + r.height)};
}

std::optional<Rect> CurrentBounds(const ElementPtr& e) {
    auto read = e->currentBoundingRectangle();
    if (read.failed()) return std::nullopt;
    return RectFromBounds(read.value());
}

std::optional<Rect> FirstRangeRect(const TextRangePtr& range) {
    if (!range) return std::nullopt;
    auto read = range->getBoundingRectangles();
    // A range can succeed and still have no rectangles; that case is caught here before front is
    // called on an empty vector.
    if (read.failed() || read.value().empty()) return std::nullopt;
    return RectFromRange(read.value().front());
}

bool IsAllZero(const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// A missing rectangle counts as degenerate, so callers can pass the result of CurrentBounds
// directly.
bool IsDegenerate(const std::optional<Rect>& r) { return !r || IsAllZero(*r) || r->isEmpty(); }

bool IsValidRangeRect(const Rect& r) { return !IsAllZero(r) && r.width() >= 1 && r.height() >= 1; }

// Edges may touch: a rectangle lies inside itself.
bool LiesInside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Intersect(const Rect& a, const Rect& b) { return !platform::intersectRects(a, b).isEmpty(); }

namespace {

// Merges a failed step and a step that found nothing into null, so the walking helpers below
// cannot tell the two apart.
ElementPtr Value(const platform::CallResult<ElementPtr>& read) { return read.ok() ? read.value() : nullptr; }

}  // namespace

ElementPtr ParentOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache) {
    return walker && e ? Value(walker->getParent(e, cache)) : nullptr;
}

ElementPtr FirstChildOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache) {
    return walker && e ? Value(walker->getFirstChild(e, cache)) : nullptr;
}

ElementPtr LastChildOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache) {
    return walker && e ? Value(walker->getLastChild(e, cache)) : nullptr;
}

ElementPtr NextSiblingOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache) {
    return walker && e ? Value(walker->getNextSibling(e, cache)) : nullptr;
}

ElementPtr PreviousSiblingOf(const OndixElement::Walker& walker, const ElementPtr& e,
                             const platform::CacheRequest* cache) {
    return walker && e ? Value(walker->getPreviousSibling(e, cache)) : nullptr;
}

namespace {

thread_local int walkDepth = 0;
thread_local int walkSteps = 0;

}  // namespace

WalkScope::WalkScope() {
    // Only the outermost scope resets the steps. If inner scopes did, a recursive walk would get a
    // new budget at each level and its total would have no bound.
    if (walkDepth == 0) walkSteps = 0;
    ++walkDepth;
}

WalkScope::~WalkScope() { --walkDepth; }

// Counts the scopes open on this thread, so a recursive walk must open one per level for the limit
// to work.
bool WalkScope::TooDeep() const { return walkDepth > kMaxTreeDepth; }

// Counts first, then compares: exactly kMaxWalkSteps calls return true, and later ones fail until
// a new outermost scope starts.
bool WalkScope::Step() { return ++walkSteps <= kMaxWalkSteps; }

void AppendText(std::wstring& out, const std::wstring& text) {
    if (!out.empty()) out += L' ';
    out += text;
}

// wxTRANSLATE only marks the literal for the message catalogue; the translation is left to
// TranslatedWide on each call.
std::wstring BlankLineWord() { return TranslatedWide(wxTRANSLATE("빈줄")); }

std::wstring RangeText(const TextRangePtr& range) {
    if (!range) return std::wstring();
    // A length of -1 asks for the whole text without a limit.
    auto read = range->getText(-1);
    return read.ok() ? read.value() : std::wstring();
}

bool SameRange(const TextRangePtr& a, const TextRangePtr& b) {
    // A missing range or a failed comparison counts as different, so the line readers treat the
    // text as new instead of silently skipping it.
    if (!a || !b) return false;
    auto compared = a->compare(b);
    return compared.ok() && compared.value();
}

Point LogicalPoint(const ElementPtr& e, Point point) {
    std::optional<platform::NativeWindowHandle> window = CachedWindow(e);
    // The conversion depends on the window; if its handle cannot be read, the point is returned
    // unchanged.
    return window ? platform::physicalToLogicalPoint(*window, point) : point;
}

}  // namespace elements
