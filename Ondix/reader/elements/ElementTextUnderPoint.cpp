// The two walks of the base element that collect text and count items: GetTextUnderPoint (the text
// of the descendants under the pointer or inside a rectangle) and CountItemsInRect.
#include "reader/elements/ElementSupport.h"
#include "reader/elements/OndixElement.h"
#include "reader/speech/SpeechMarkup.h"

using namespace elements;
namespace controltype = platform::controltype;

namespace {

// One set of arguments for a whole walk: `out`, `found` and `count` reach the caller's own
// variables, so what one level adds is seen by the other levels. A null `clip` means no limit, a
// null `count` no counting.
struct UnderPointArgs {
    Point point;
    std::wstring& out;
    bool& found;
    bool includeFocusable;
    const Rect* clip;
    int* count;
};

void CountOne(int* count) {
    if (count) ++*count;
}

// Whether an element shows nothing: its rectangle is known and zero pixels wide or high (a renderer
// hidden in one row of a column, whose text the row shows in another one).
bool ShowsNothing(const std::optional<Rect>& r) {
    // An all-zero rectangle is taken as unknown rather than as zero-sized and gives false; left
    // 40, right 40, top 10, bottom 30 has width 0 and gives true.
    return r && !IsAllZero(*r) && (r->width() <= 0 || r->height() <= 0);
}

// The name of an element in rectangle mode without a clip (or beside it): appended with a blank
// before anything is found, glued on after (a name of blanks only adds one blank). Counts the
// element; handled when the name is not empty. An element that shows nothing adds no name (its
// rectangle is read here unless the caller read it already).
bool AppendNameInRectangle(const ElementPtr& e, UnderPointArgs& a, const std::optional<Rect>& known = std::nullopt) {
    std::wstring name = CachedName(e);
    // Counted before both tests below, so nameless and zero-sized elements still add to the count.
    CountOne(a.count);
    if (name.empty()) return false;
    // True without a name keeps the walk from descending and taking the hidden text from the
    // children.
    if (ShowsNothing(known ? known : CurrentBounds(e))) return true;
    // Rectangle mode never sets `found`, so the value the caller passed in picks between names set
    // apart by a blank and names glued together.
    if (!a.found) {
        AppendText(a.out, name);
    } else if (name.find_first_not_of(L' ') == std::wstring::npos) {
        a.out += L' ';
    } else {
        a.out += name;
    }
    return true;
}

// Rectangle mode: an element whose rectangle cannot be read counts as one outside the clip.
bool RectangleModeStep(const ElementPtr& e, UnderPointArgs& a) {
    const bool isControl = ReadsTrue(e->cachedIsControlElement());
    if (!a.clip) {
        // False sends the walk on to the children: the elements are counted and no text is taken.
        if (!a.includeFocusable) {
            CountOne(a.count);
            return false;
        }
        return AppendNameInRectangle(e, a);
    }
    std::optional<Rect> r = CurrentBounds(e);
    const bool valid = r && !IsAllZero(*r) && r->width() > 0 && r->height() > 0;
    if (valid && r->contains(a.point)) {
        std::wstring name = CachedName(e);
        // A nameless element under the point leaves the answer to its children; a named one ends
        // this branch.
        if (name.empty()) return false;
        AppendText(a.out, name);
        return true;
    }
    if (valid && Intersect(*r, *a.clip)) {
        // The element overlaps the clip but is not under the point. Its subtree is skipped in each
        // of these cases; a name is taken only with `includeFocusable` and only from an element
        // that is not a control.
        if (!a.includeFocusable) {
            if (!isControl) CountOne(a.count);
            return true;
        }
        if (isControl) return true;
        std::wstring name = CachedName(e);
        if (!name.empty()) AppendText(a.out, name);
        return true;
    }
    // Reached without a usable overlap. With a clip from 100 to 300, an element from 20 to 80
    // passes (80 < 300) and may add its name; one from 310 to 400 is only counted and its children
    // are visited.
    if (r && r->left < r->right && r->right < a.clip->right) return AppendNameInRectangle(e, a, r);
    CountOne(a.count);
    return false;
}

}  // namespace

// Walks `first` and its next siblings depth first. `handled` says that an element's subtree needs
// no visit, either because its text was taken or because it cannot matter; otherwise the method
// calls itself on the first child with the same outputs.
void OndixElement::GetTextUnderPoint(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                     const platform::ElementPtr& first, std::wstring* out, bool* found,
                                     bool rectangleMode, bool includeFocusable, bool descendAfterFound, bool* stop,
                                     const platform::Rect* clip, int* count) {
    WalkScope scope;
    if (!first || !out || !found || scope.TooDeep()) return;
    UnderPointArgs args{point, *out, *found, includeFocusable, clip, count};
    for (ElementPtr e = first; e && scope.Step(); e = NextSiblingOf(walker, e, cacheRequest)) {
        bool handled = false;
        if (rectangleMode) {
            handled = RectangleModeStep(e, args);
        } else {
            const platform::ControlTypeId ct = CachedControlType(e);
            const bool passThrough =
                !includeFocusable && (ct == controltype::Group || ct == controltype::Document);
            if (!passThrough) {
                const bool focusable = IsFocusable(e);
                // `controlType` is the type of the object running the walk, `ct` that of the
                // element being visited; the two must not be swapped.
                const bool isControl = (controlType == controltype::DataItem || controlType == controltype::Document) &&
                                       ReadsTrue(e->cachedIsControlElement());
                std::optional<Rect> r = CurrentBounds(e);
                // An empty rectangle is treated like an unreadable one, so neither can contain the
                // point or lie in the clip.
                if (r && r->isEmpty()) r.reset();
                const bool inClip = r && (!clip || LiesInside(*r, *clip));
                bool lineDecided = false;
                // These elements give no text of their own, but their children are still searched.
                if (isControl || (focusable && !includeFocusable)) {
                    handled = false;
                } else if (r && inClip && r->contains(point)) {
                    auto text = (controlType != controltype::Hyperlink && controlType != controltype::TabItem &&
                                 controlType != controltype::TreeItem && controlType != controltype::HeaderItem)
                                    ? CachedPattern<platform::TextPattern>(e)
                                    : nullptr;
                    if (text) {
                        auto range = text->rangeFromPoint(point);
                        if (range.ok() && range.value() &&
                            range.value()->expandToEnclosingUnit(platform::TextUnit::Line).ok()) {
                            std::optional<Rect> lr = FirstRangeRect(range.value());
                            // A line rectangle that is empty or sticks out of the element decides
                            // nothing, and the name is used below. A fitting line that is not
                            // under the point keeps the name out as well, and the children are
                            // searched.
                            if (lr && !lr->isEmpty() && LiesInside(*lr, *r)) {
                                lineDecided = true;
                                std::wstring line = RangeText(range.value());
                                if (lr->contains(point) && !line.empty()) {
                                    AppendText(*out, line);
                                    const int removed = RemoveObjectReplacementChars(*out, false);
                                    // The removal works on all of `out`, earlier text included. If
                                    // it took characters away and nothing is left, the line held
                                    // no readable text and the name gets its turn.
                                    if (removed == 0 || !out->empty()) {
                                        *found = true;
                                        handled = true;
                                    } else {
                                        lineDecided = false;
                                    }
                                }
                            }
                        }
                    }
                    if (!lineDecided) {
                        std::wstring name = CachedName(e);
                        if (!name.empty()) {
                            AppendText(*out, name);
                            *found = true;
                            handled = true;
                        }
                    }
                } else {
                    // Not under the point, outside the clip or without a rectangle: the whole
                    // subtree is skipped.
                    handled = true;
                }
                if (controlType == controltype::Hyperlink) {
                    // In a hyperlink's walk, a focusable element inside the clip that is no link
                    // itself, or an unfocusable one not inside it, is counted and its children are
                    // left out.
                    if (!lineDecided &&
                        ((focusable && inClip && ct != controltype::Hyperlink) || (!focusable && !inClip))) {
                        CountOne(count);
                        handled = true;
                    }
                } else if (controlType == controltype::DataItem) {
                    if (clip && r && Intersect(*r, *clip)) CountOne(count);
                }
            }
        }
        if (stop && *stop) break;
        // Once text is found, deeper levels are entered only with `descendAfterFound`.
        if (!handled && (!*found || descendAfterFound)) {
            ElementPtr child = FirstChildOf(walker, e, cacheRequest);
            if (child)
                GetTextUnderPoint(point, walker, cacheRequest, child, out, found, rectangleMode, includeFocusable,
                                  descendAfterFound, stop, clip, count);
        }
        // Checked again because the nested call may have found text. With `includeFocusable` the
        // siblings go on adding theirs.
        if ((stop && *stop) || (*found && !includeFocusable)) break;
    }
}

// Adds to `*count` without resetting it, so the caller sets the start value. When the walk's
// budget runs out, the count covers only the elements visited so far.
void OndixElement::CountItemsInRect(const platform::Rect& rectangle, const Walker& walker, const Cache* cacheRequest,
                                    const platform::ElementPtr& first, int* count) {
    WalkScope scope;
    if (!first || !count || scope.TooDeep()) return;
    for (ElementPtr e = first; e && scope.Step(); e = NextSiblingOf(walker, e, cacheRequest)) {
        std::optional<Rect> r = CurrentBounds(e);
        if (r && Intersect(*r, rectangle)) {
            // The value is asked from the application only when the cached name is empty.
            if (!CachedName(e).empty() || !CurrentValue(e).empty()) ++*count;
        }
        // Children are visited even when the parent misses the rectangle, since they may still
        // reach into it.
        ElementPtr child = FirstChildOf(walker, e, cacheRequest);
        if (child) CountItemsInRect(rectangle, walker, cacheRequest, child, count);
    }
}
