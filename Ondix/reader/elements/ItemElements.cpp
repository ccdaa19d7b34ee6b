/*
 * Turns the automation tree around an element into words about it. Pointer text is gathered from
 * the children, then handed to the base class's SpokenNameProtocol or EmptyNameUnchanged; the
 * former compares it with the name spoken last, so `unchanged` means something only while the same
 * element object is kept between calls. Positions come from a walk over the siblings, unless a
 * list item's provider supplies usable numbers. State words follow from elementKind, and a checked
 * menu item also has its patterns asked. A tree item's level comes from a climb through its
 * parents, which also identifies the tree it ends at.
 */
#include "reader/elements/ItemElements.h"

#include <cwchar>

#include "features/common/Translated.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/ElementTreeSearch.h"

using namespace elements;
namespace controltype = platform::controltype;
namespace legacystate = platform::legacystate;

namespace {

// Containers with more items of the counted type than this give no position.
constexpr int kMaxCountedItems = 100;

// The buffer holds the longest case: two 32-bit numbers of up to 11 characters, the three
// characters between them and the terminator take 26 of the 32 places.
std::wstring PositionText(int index, int count) {
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L"%d / %d", index, count);
    return text;
}

// The position of `self` among the children of `container` of control type `type`; with
// `focusableRows`, a child of another type that takes the focus counts too (a list's row that the
// toolkit tells as a combo box or a button is one of its rows all the same).
std::wstring SiblingPosition(const ElementPtr& self, const ElementPtr& container, platform::ControlTypeId type,
                             const OndixElement::Walker& walker, const platform::CacheRequest* cacheRequest,
                             bool focusableRows = false) {
    const ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation || !container) return std::wstring();
    ElementPtr child = FirstChildOf(walker, container, cacheRequest);
    if (!child) return std::wstring();
    int count = 0, index = 0;
    WalkScope scope;
    // If Step() refuses, the walk ends early and the total covers only the children seen so far.
    while (child && scope.Step()) {
        // The index is the running count at the moment `self` is met, while the count runs on to
        // the end. With children item, separator, `self`, item, the separator is skipped, the
        // index is 2 and the result "2 / 3". If `self` is not met, the index stays 0 and no
        // position is given.
        if (CachedControlType(child) == type || (focusableRows && IsFocusable(child))) {
            ++count;
            if (SameElement(objects, child, self)) index = count;
        }
        child = NextSiblingOf(walker, child, cacheRequest);
        // The limit is tested only when another sibling follows: a 101st counted item that ends
        // the container still gets its position, but with anything after it the count is dropped
        // to 0, which gives an empty text below.
        if (child && count > kMaxCountedItems) {
            count = 0;
            break;
        }
    }
    return index > 0 && count > 0 ? PositionText(index, count) : std::wstring();
}

// Callers wrap the literal in wxTRANSLATE, which only marks it for the message catalogue; the
// translation itself is looked up here at run time, so it follows the language in use.
std::wstring StateWord(const char* id) { return TranslatedWide(id); }

}  // namespace

// ---- list --------------------------------------------------------------------------------------------

std::wstring OndixListElement::GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                             int* unchanged, int*) {
    // Cleared first, because SpokenNameProtocol only ever raises the flag to 1.
    if (unchanged) *unchanged = 0;
    std::wstring text;
    if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
        std::optional<Rect> rect = CurrentBounds(element);
        // Unreadable bounds count as outside, which also rules out the fallback to the list's own
        // name below.
        const bool outside = !rect || !rect->contains(point);
        bool stop = false, found = false;
        int count = 0;
        GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, outside, true, false, &stop,
                          rect ? &*rect : nullptr, &count);
        // The list's own name is used only when the pointer is known to be inside it and the
        // search left the count at 0. Otherwise an empty text stays empty.
        if (text.empty() && !outside && count == 0) text = GetName();
    }
    if (text.empty()) return EmptyNameUnchanged(unchanged);
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixListElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

// ---- list item ---------------------------------------------------------------------------------------

platform::ElementPtr OndixListItemElement::GetTargetElement(platform::Point, const Walker& walker,
                                                            const Cache* cacheRequest) {
    if (IsFocusable(element)) return nullptr;
    ElementPtr first = FirstChildOf(walker, element, cacheRequest);
    ElementPtr last = LastChildOf(walker, element, cacheRequest);
    if (!first || !last) return nullptr;
    // First and last being the same element proves there is exactly one child. With two or more,
    // no single control can stand for the row.
    if (SameElement(CurrentElementAutomation(), first, last) && IsFocusable(first)) return first;
    return nullptr;
}

std::optional<std::wstring> OndixListItemElement::FocusableText(platform::Point point, const Walker& walker,
                                                                const Cache* cacheRequest, const std::wstring& name) {
    // nullopt and an empty string differ: nullopt sends the callers on to their next case, while
    // an empty string is the final answer for a focusable item.
    if (!IsFocusable(element)) return std::nullopt;
    std::wstring text;
    if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
        bool found = false;
        GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, true, true, true, nullptr, nullptr,
                          nullptr);
        // The row's name stands in when its children yield no text, just as it does for a row
        // without children.
        if (text.empty()) text = GetName();
    } else {
        text = name;
    }
    // A control inside the row named as the row is (GTK 4's switch beside its title): said once.
    if (!name.empty()) {
        // With the name "Wi-Fi", "Wi-Fi Wi-Fi on" loses the second " Wi-Fi" and becomes "Wi-Fi
        // on". Searching again from the same place also collapses three or more in a row, and each
        // erase shortens the text, so the loop ends. An empty name has to be kept out: the pattern
        // would be a single blank, and every blank would be removed.
        const std::wstring repeated = name + L' ' + name;
        for (std::size_t at = text.find(repeated); at != std::wstring::npos; at = text.find(repeated, at))
            text.erase(at + name.size(), name.size() + 1);
    }
    return text;
}

std::wstring OndixListItemElement::GetLabel(const Walker& walker, const Cache* cacheRequest) {
    return Guarded([&] {
        std::wstring name = GetName();
        // An item that has a name and can be invoked is labelled by that name alone, without
        // reading its children. GetSpokenName makes the same test first, so label and speech agree
        // for such items.
        if (!name.empty() && CurrentPattern<platform::InvokePattern>(element)) return name;
        // A label has no pointer position to go by, so a fixed point is passed.
        if (auto text = FocusableText(Point{0, 0}, walker, cacheRequest, name)) return *text;
        return name;
    });
}

std::wstring OndixListItemElement::GetSpokenName(platform::Point point, const Walker& walker,
                                                 const Cache* cacheRequest, int* unchanged, int* empty) {
    if (unchanged) *unchanged = 0;
    std::wstring name = GetName();
    std::wstring text;
    // Same order of cases as GetLabel, with one more: an item that cannot take the focus but has
    // children is read at the pointer. That case does not fall back to the name, so it can end up
    // empty.
    if (!name.empty() && CurrentPattern<platform::InvokePattern>(element)) {
        text = name;
    } else if (auto focusable = FocusableText(point, walker, cacheRequest, name)) {
        text = *focusable;
    } else if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
        bool found = false;
        GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, false, false, true, nullptr, nullptr,
                          nullptr);
    } else {
        text = name;
    }
    if (text.empty()) {
        // `empty` is only ever set to 1 here, so the caller has to clear it beforehand.
        if (empty) *empty = 1;
        return EmptyNameUnchanged(unchanged);
    }
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixListItemElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return EmptyLineUnchanged(unchanged);
}

std::wstring OndixListItemElement::GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                                   platform::PropertyId itemIndexPropertyId,
                                                   platform::PropertyId itemCountPropertyId) {
    ElementPtr container;
    // The selection container is preferred to the parent, since the parent may be only a box
    // between the item and its list.
    if (auto item = CurrentPattern<platform::SelectionItemPattern>(element)) {
        auto read = item->currentSelectionContainer();
        if (read.ok()) container = read.value();
    }
    if (!container) container = ParentOf(walker, element, cacheRequest);
    if (!container) return std::wstring();
    // The count is read from the container and the index from the item, and both must be above 0
    // to be used: 3 and 10 give "3 / 10". A failed read or a 0 leads to counting the siblings
    // instead.
    auto count = container->getCurrent<std::int32_t>(itemCountPropertyId);
    auto index = element->getCurrent<std::int32_t>(itemIndexPropertyId);
    if (count.ok() && index.ok() && count.value() > 0 && index.value() > 0)
        return PositionText(index.value(), count.value());
    ElementPtr list = container;
    // A container of another type may hold its items deeper down, so the element to count in is
    // searched for below it. If none is found, the container itself is used.
    if (CachedControlType(container) != controltype::List) {
        if (ElementPtr parent = FindParentInSubtree(walker, container, element, cacheRequest)) list = parent;
    }
    // Focusable children of other types count as rows only in a real list; elsewhere a button
    // beside the items would raise the total.
    auto listType = list->currentControlType();
    return SiblingPosition(element, list, controltype::ListItem, walker, cacheRequest,
                           listType.ok() && listType.value() == controltype::List);
}

std::wstring OndixListItemElement::GetStateText() {
    switch (elementKind) {
    case kListItemSelected: return StateWord(wxTRANSLATE("selected"));
    case kListItemSelectable: return StateWord(wxTRANSLATE("not selected"));
    case kListItemExpanded: return StateWord(wxTRANSLATE("expanded"));
    case kListItemCollapsed: return StateWord(wxTRANSLATE("collapsed"));
    default: return std::wstring();
    }
}

// ---- tree item ---------------------------------------------------------------------------------------

std::wstring OndixTreeItemElement::GetLabel(const Walker&, const Cache*) {
    return Guarded([&] { return NameOrRowText(element, GetName()); });
}

std::wstring OndixTreeItemElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return EmptyLineUnchanged(unchanged);
}

std::wstring OndixTreeItemElement::GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                                   platform::PropertyId, platform::PropertyId) {
    // The provider's index and count are not used. The position is among tree items with the same
    // parent, so the second of three children gives "2 / 3" however large the tree is.
    ElementPtr parent = ParentOf(walker, element, cacheRequest);
    if (!parent) return std::wstring();
    return SiblingPosition(element, parent, controltype::TreeItem, walker, cacheRequest);
}

namespace {

// A stand-in window handle for a tree: its runtime id folded into one number, with the top bit set
// so that it meets no real window.
platform::NativeWindowHandle TreeIdentity(const ElementPtr& tree) {
    // Returns 0 when the runtime id cannot be read, which leaves the tree without an identity.
    auto id = tree->runtimeId();
    if (id.failed()) return 0;
    std::uint64_t folded = 1469598103934665603ull;
    // Each part is mixed in by exclusive-or and then a multiplication, so the order of the parts
    // matters. The cast to 32 bits keeps a negative part from being widened with ones: -1 enters
    // as 4294967295.
    for (std::int32_t part : id.value()) folded = (folded ^ std::uint32_t(part)) * 1099511628211ull;
    // The top bit follows the size of the handle: 8 bytes give a shift of 63, 4 bytes a shift of
    // 31.
    constexpr int kBits = int(sizeof(platform::NativeWindowHandle)) * 8;
    const auto top = platform::NativeWindowHandle(1) << (kBits - 1);
    return platform::NativeWindowHandle(folded) | top;
}

}  // namespace

namespace {

// Items of a tree's top level looked at for one that opens: a list shown as a tree has none.
constexpr int kMaxLevelProbe = 16;

bool OpensOrCloses(const ElementPtr& item) {
    // Either bit is enough, since an item that opens reports one or the other. A failed read
    // counts as an item that does not open.
    auto state = item->getCurrent<std::int32_t>(platform::property::LegacyIAccessibleState);
    return state.ok() && (std::uint32_t(state.value()) & (legacystate::Expanded | legacystate::Collapsed));
}

// Whether the top-level item `self` (of kind `kind`) stands in a flat list that a toolkit shows as a
// tree (a table of rows without children): neither it nor the first items beside it open.
bool InFlatList(const ElementPtr& self, std::int32_t kind, const OndixElement::Walker& walker,
                const platform::CacheRequest* cacheRequest) {
    if (kind == kTreeItemExpanded || kind == kTreeItemCollapsed) return false;
    const ElementPtr parent = ParentOf(walker, self, cacheRequest);
    if (!parent) return false;
    ElementPtr item = FirstChildOf(walker, parent, cacheRequest);
    // Siblings of every type use up the 16 steps, but only tree items are asked for their state.
    // An item that opens further along is not noticed, which is the price of keeping the probe
    // short in long lists.
    for (int seen = 0; item && seen < kMaxLevelProbe; ++seen) {
        if (CachedControlType(item) == controltype::TreeItem && OpensOrCloses(item)) return false;
        item = NextSiblingOf(walker, item, cacheRequest);
    }
    return true;
}

}  // namespace

std::int32_t OndixTreeItemElement::GetLevel(const Walker& walker, const Cache* cacheRequest,
                                            platform::NativeWindowHandle* treeWindow) {
    // Runs first because it also fills `treeWindow`, which therefore stays filled when the answer
    // becomes -1. Only level 0 is probed, as a deeper item already has a tree item above it.
    const std::int32_t level = LevelInTree(walker, cacheRequest, treeWindow);
    // A list has no levels.
    if (level == 0 && InFlatList(element, elementKind, walker, cacheRequest)) return -1;
    return level;
}

std::int32_t OndixTreeItemElement::LevelInTree(const Walker& walker, const Cache* cacheRequest,
                                               platform::NativeWindowHandle* treeWindow) {
    ElementPtr e = ParentOf(walker, element, cacheRequest);
    std::int32_t level = 0;
    // A parent loop ends as at the tree's top.
    for (int step = 0; e && step < kMaxTreeDepth; ++step) {
        auto type = e->cachedControlType();
        // The climb ends at the first ancestor that is not a tree item or whose type cannot be
        // read. For tree, A, B, `self` it counts B and A, stops at the tree and returns 2.
        if (type.failed() || type.value() != controltype::TreeItem) {
            // Only an actual tree fills `treeWindow`. The caller should pass it in as 0: an older
            // value would survive a tree without a cached window and keep TreeIdentity from being
            // used.
            if (type.ok() && type.value() == controltype::Tree && treeWindow) {
                if (std::optional<platform::NativeWindowHandle> window = CachedWindow(e)) *treeWindow = *window;
                // A tree without a window of its own (every tree of a toolkit that draws its controls
                // inside the top-level window) is told apart from other trees by its identity.
                if (*treeWindow == 0) *treeWindow = TreeIdentity(e);
            }
            break;
        }
        ++level;
        e = ParentOf(walker, e, cacheRequest);
    }
    return level;
}

std::wstring OndixTreeItemElement::GetStateText() {
    switch (elementKind) {
    case kTreeItemExpanded: return StateWord(wxTRANSLATE("expanded"));
    case kTreeItemCollapsed: return StateWord(wxTRANSLATE("collapsed"));
    default: return std::wstring();
    }
}

// ---- tab control and tab item ------------------------------------------------------------------------

std::wstring OndixTabElement::GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                            int* unchanged, int*) {
    if (unchanged) *unchanged = 0;
    std::wstring text;
    if (ElementPtr first = FirstChildOf(walker, element, cacheRequest)) {
        std::optional<Rect> rect = CurrentBounds(element);
        const bool outside = !(rect && rect->contains(point));
        bool found = false;
        GetTextUnderPoint(point, walker, cacheRequest, first, &text, &found, outside, true, false, nullptr, nullptr,
                          nullptr);
    }
    // Unlike the list, an empty text goes through the protocol too and is remembered. "General",
    // then nothing, then "General" again therefore counts as changed each time.
    return SpokenNameProtocol(text, unchanged);
}

std::wstring OndixTabElement::GetLineAtPoint(platform::Point, int* unchanged) { return EmptyLineUnchanged(unchanged); }

std::wstring OndixTabItemElement::GetLineAtPoint(platform::Point, int* unchanged) {
    return EmptyLineUnchanged(unchanged);
}

std::wstring OndixTabItemElement::GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                                  platform::PropertyId, platform::PropertyId) {
    ElementPtr parent = ParentOf(walker, element, cacheRequest);
    if (!parent) return std::wstring();
    // Only tab items count, so a button placed among the tabs does not shift their numbers.
    return SiblingPosition(element, parent, controltype::TabItem, walker, cacheRequest);
}

// ---- menu item ---------------------------------------------------------------------------------------

std::wstring OndixMenuItemElement::GetStateText() {
    // Kinds without a case, such as a plain command, have no state word and give an empty string.
    switch (elementKind) {
    // A check item is checked; a radio item checked is the one chosen.
    case kMenuItemChecked:
        if (CurrentPattern<platform::TogglePattern>(element)) return StateWord(wxTRANSLATE("checked"));
        return StateWord(wxTRANSLATE("selected"));
    case kMenuItemSelected: return StateWord(wxTRANSLATE("selected"));
    case kMenuItemExpanded: return StateWord(wxTRANSLATE("expanded"));
    case kMenuItemCollapsed: return StateWord(wxTRANSLATE("collapsed"));
    default: return std::wstring();
    }
}
