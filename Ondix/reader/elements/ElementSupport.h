// Small pieces shared by the element classes (not for the readers): reads that turn a failed call
// into an absence, rectangle conversions, the walker steps, the bounds of a walk and the guard that
// turns an unexpected exception into kElementNotAvailable.
#pragma once

#include <optional>
#include <string>

#include "platform/automation/automation.h"
#include "reader/elements/OndixElement.h"

namespace elements {

using platform::ElementPtr;
using platform::Point;
using platform::Rect;
using platform::RectD;
using platform::TextRangePtr;

// ---- reads ----------------------------------------------------------------------------------------

// A string property: the read's text when it succeeds, else empty.
std::wstring CachedString(const ElementPtr& e, platform::PropertyId id);
std::wstring CurrentString(const ElementPtr& e, platform::PropertyId id);
// The kept value where the element's cache read it; else (the application did not answer in time
// when the element was fetched) asked again.
std::wstring KeptOrCurrentString(const ElementPtr& e, platform::PropertyId id);
inline std::wstring CachedName(const ElementPtr& e) { return CachedString(e, platform::property::Name); }
std::wstring CurrentName(const ElementPtr& e);
// `name` when not empty, else the name asked now: the platform names a nameless cell of a table or
// tree by its row's cells, and any nameless object by what labels it, only when asked now (the
// snapshots of a walk over many rows do not).
std::wstring NameOrRowText(const ElementPtr& e, std::wstring name);
// The current Value.Value.
std::wstring CurrentValue(const ElementPtr& e);
// The cached control type; 0 when it cannot be read.
platform::ControlTypeId CachedControlType(const ElementPtr& e);
// True when the read succeeds and says true.
bool ReadsTrue(const platform::CallResult<bool>& read);
bool IsFocusable(const ElementPtr& e);
// The cached class name: nullopt when the read fails ("no class name"), else the text (maybe "").
std::optional<std::wstring> CachedClassName(const ElementPtr& e);
// The cached native window handle when it reads; nullopt otherwise.
std::optional<platform::NativeWindowHandle> CachedWindow(const ElementPtr& e);

template <class P>
std::shared_ptr<P> CachedPattern(const ElementPtr& e) {
    auto read = e->getCachedPatternAs<P>();
    return read.ok() ? read.value() : nullptr;
}
template <class P>
std::shared_ptr<P> CurrentPattern(const ElementPtr& e) {
    auto read = e->getCurrentPatternAs<P>();
    return read.ok() ? read.value() : nullptr;
}

// ---- rectangles --------------------------------------------------------------------------------

// A BoundingRectangle as integers: each value truncated, then right = left + width.
Rect RectFromBounds(const RectD& r);
// A range rectangle as integers: the sums truncated.
Rect RectFromRange(const RectD& r);
// The current BoundingRectangle; nullopt when it cannot be read.
std::optional<Rect> CurrentBounds(const ElementPtr& e);
// The first bounding rectangle of a range; nullopt when there is none.
std::optional<Rect> FirstRangeRect(const TextRangePtr& range);
bool IsAllZero(const Rect& r);
// Missing, all zero, or without width or height.
bool IsDegenerate(const std::optional<Rect>& r);
// Not all zero, width and height of at least 1.
bool IsValidRangeRect(const Rect& r);
bool LiesInside(const Rect& inner, const Rect& outer);
bool Intersect(const Rect& a, const Rect& b);

// ---- the tree ----------------------------------------------------------------------------------

ElementPtr ParentOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache);
ElementPtr FirstChildOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache);
ElementPtr LastChildOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache);
ElementPtr NextSiblingOf(const OndixElement::Walker& walker, const ElementPtr& e, const platform::CacheRequest* cache);
ElementPtr PreviousSiblingOf(const OndixElement::Walker& walker, const ElementPtr& e,
                             const platform::CacheRequest* cache);

// One level of a walk on this thread. The outermost scope starts a budget of kMaxWalkSteps element
// visits that the nested ones share; below kMaxTreeDepth levels a scope is too deep to go on.
class WalkScope {
public:
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    bool TooDeep() const;
    // Counts one element visit; false when the walk's budget is spent.
    bool Step();
};

// ---- texts ---------------------------------------------------------------------------------------

// Adds a blank when `out` is not empty, then the text.
void AppendText(std::wstring& out, const std::wstring& text);
// The translated blank-line word.
std::wstring BlankLineWord();
// The text of a range; empty when it cannot be read.
std::wstring RangeText(const TextRangePtr& range);
// True when the range calls say `a` and `b` are the same range.
bool SameRange(const TextRangePtr& a, const TextRangePtr& b);
// The point converted for the element's window (physical to logical) when its handle reads.
Point LogicalPoint(const ElementPtr& e, Point point);

// Runs `body`; an exception other than an int becomes the int kElementNotAvailable.
template <class Body>
auto Guarded(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (int) {
        throw;
    } catch (...) {
        throw kElementNotAvailable;
    }
}

}  // namespace elements
