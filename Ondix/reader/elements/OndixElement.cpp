// The base element: construction, reference count and the base behaviour of the operations.
#include "reader/elements/OndixElement.h"

#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementSupport.h"
#include "reader/elements/FindCaretText.h"

using namespace elements;
namespace property = platform::property;

// A null element is refused by throwing the int 1, so a constructed object starts with an element
// the methods can use without a check. The pointer is moved from only after it has been tested.
OndixElement::OndixElement(platform::ElementPtr wrapped, platform::ControlTypeId type, std::int32_t kind)
    : element(wrapped ? std::move(wrapped) : throw 1), controlType(type), elementKind(kind) {}

OndixElement::~OndixElement() = default;

void OndixElement::AddRef() { refCount_.fetch_add(1); }

void OndixElement::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The object deletes itself, so it must live on the heap and must not be touched by a caller
    // that has given up its reference.
    if (refCount_.fetch_sub(1) == 1) delete this;
}

platform::ElementPtr OndixElement::GetTargetElement(platform::Point, const Walker&, const Cache*) { return nullptr; }

std::wstring OndixElement::GetName() {
    return Guarded([&] { return KeptOrCurrentString(element, property::Name); });
}

namespace {

// Controls whose snapshot already names them by the labels that label them (a form field's label).
bool NamedByLabelsInSnapshot(platform::ControlTypeId type) {
    namespace ct = platform::controltype;
    // For these types GetLabel takes an empty name as final and spares the live query. A type
    // added here loses that query.
    switch (type) {
    case ct::Edit:
    case ct::ComboBox:
    case ct::Spinner:
    case ct::Slider:
    case ct::Calendar:
    case ct::CheckBox:
    case ct::RadioButton:
    case ct::List:
    case ct::Tree:
    case ct::DataGrid:
    case ct::Tab: return true;
    default: return false;
    }
}

}  // namespace

// A name the snapshot lacks is asked now: the platform names any other nameless object by what
// labels it only then (a walk's snapshots would ask every nameless box).
std::wstring OndixElement::GetLabel(const Walker&, const Cache*) {
    return Guarded([&] {
        std::wstring name = GetName();
        if (!name.empty() || NamedByLabelsInSnapshot(controlType)) return name;
        return CurrentName(element);
    });
}

std::wstring OndixElement::GetDescription(const Walker&) { return std::wstring(); }

std::wstring OndixElement::GetSpokenName(platform::Point, const Walker&, const Cache*, int* unchanged, int*) {
    // SpokenNameProtocol leaves the flag alone when the text differs, so it has to be cleared
    // before.
    if (unchanged) *unchanged = 0;
    return SpokenNameProtocol(GetName(), unchanged);
}

std::wstring OndixElement::GetValue() { return CurrentValue(element); }

std::wstring OndixElement::GetSpokenValue(const Walker&, const Cache*) { return GetValue(); }

// This base variant knows no caret: it returns the whole value and leaves `secondary` and both
// offsets untouched.
std::wstring OndixElement::GetTextAtCaret(const Walker&, const Cache*, std::wstring*, int*, int*) {
    std::wstring text = GetValue();
    lastCaretText = text;
    return text;
}

std::wstring OndixElement::GetLineAtPoint(platform::Point, int* unchanged) {
    if (unchanged) *unchanged = 0;
    std::wstring text = GetValue();
    // On the first call nothing is remembered yet, so even an empty value is reported as changed.
    if (unchanged && lastLine && text == *lastLine) *unchanged = 1;
    lastLine = text;
    return text;
}

std::wstring OndixElement::GetRole() { return KeptOrCurrentString(element, property::LocalizedControlType); }

std::wstring OndixElement::GetSpokenRole() { return GetRole(); }

std::wstring OndixElement::GetHelpText() { return CurrentString(element, property::HelpText); }

std::wstring OndixElement::GetAccessKey() { return CurrentString(element, property::AccessKey); }

bool OndixElement::IsEnabled() {
    auto read = element->currentIsEnabled();
    // A failed read counts as enabled; only a clear "no" makes the element disabled.
    return !(read.ok() && !read.value());
}

std::wstring OndixElement::GetPositionText(const Walker&, const Cache*, platform::PropertyId, platform::PropertyId) {
    return std::wstring();
}

namespace {

// The names of header items, non-empty ones joined by ", ".
std::wstring JoinHeaderNames(const platform::CallResult<std::vector<platform::ElementPtr>>& items) {
    std::wstring joined;
    if (items.failed()) return joined;
    for (const platform::ElementPtr& item : items.value()) {
        if (!item) continue;
        std::wstring name = CurrentName(item);
        // Nameless headers are skipped before the separator is added, so "Name", "" and "Size"
        // give "Name, Size" without a stray comma.
        if (name.empty()) continue;
        if (!joined.empty()) joined += L", ";
        joined += name;
    }
    return joined;
}

}  // namespace

std::wstring OndixElement::GetTableHeaderText() {
    auto table = CurrentPattern<platform::TableItemPattern>(element);
    if (!table) return std::wstring();
    // Column headers come first, then a slash and the row headers: "Price/Row 3". The slash
    // appears only when both sides have text, so row headers alone give "Row 3".
    std::wstring text = JoinHeaderNames(table->currentColumnHeaderItems());
    std::wstring rows = JoinHeaderNames(table->currentRowHeaderItems());
    if (!rows.empty()) {
        if (!text.empty()) text += L"/";
        text += rows;
    }
    return text;
}

// -1 means no level at all, as distinct from 0, which a tree item gives for the top level.
std::int32_t OndixElement::GetLevel(const Walker&, const Cache*, platform::NativeWindowHandle*) { return -1; }

std::wstring OndixElement::GetStateText() { return std::wstring(); }

std::wstring OndixElement::GetPrecedingLabel(const Walker& walker, const Cache* cacheRequest) {
    ElementPtr previous = PreviousSiblingOf(walker, element, cacheRequest);
    // Only the sibling directly before counts, and only if it is a text; the search does not go
    // further back.
    if (!previous || CachedControlType(previous) != platform::controltype::Text) return std::wstring();
    // A text shown below the control, or right of it, is the next control's label: some toolkits list
    // a grid's children from its last row up.
    const std::optional<Rect> own = CurrentBounds(element), label = CurrentBounds(previous);
    // A text whose top is at or below the control's bottom, or whose left is at or past its right
    // edge, is rejected. For a control ending at 70, a label starting at 70 is refused and one at
    // 69 passes this test. Without usable bounds the position cannot be judged and the text is
    // accepted.
    if (own && label && !IsAllZero(*own) && (label->top >= own->bottom || label->left >= own->right))
        return std::wstring();
    return CachedName(previous);
}

namespace {

bool ReadsAsDialog(const ElementPtr& e) {
    auto role = e->getCurrent<std::int32_t>(property::LegacyIAccessibleRole);
    // A role that cannot be read does not make the element a dialog.
    return role.ok() && role.value() == platform::kLegacyRoleDialog;
}

}  // namespace

platform::ElementPtr OndixElement::FindContainer(const Walker& walker, const Cache* cacheRequest,
                                                 const platform::ElementPtr& stopElement) {
    const ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation) return nullptr;
    ElementPtr current = element;
    // Climbs from the element and stops at the first ancestor that qualifies. Running out of
    // parents or reaching the depth limit gives null, so a loop among the parents cannot hang the
    // search.
    for (int step = 0; step < kMaxTreeDepth; ++step) {
        ElementPtr parent = ParentOf(walker, current, cacheRequest);
        if (!parent) return nullptr;
        switch (CachedControlType(parent)) {
        case platform::controltype::List:
        case platform::controltype::Menu:
        case platform::controltype::TabItem:
        case platform::controltype::DataGrid:
        case platform::controltype::Document:
            return parent;
        case platform::controltype::Group:
            // The test is on the type of the element the search began with, not on the ancestor
            // reached. A list item inside a group thus goes on to its list, while a button in the
            // same group stops at the group.
            if (controlType != platform::controltype::ListItem && controlType != platform::controltype::Group)
                return parent;
            break;
        case platform::controltype::Window:
            // A named frame inside the top-level window (a dock) holds what it shows; a dialog's part
            // that reads as a dialog (a file chooser's own box) does not, nor a pane that only repeats
            // the top-level window's name (a root pane).
            if (!SameElement(objects, parent, stopElement) && !CachedName(parent).empty() && !ReadsAsDialog(parent) &&
                !(stopElement && CachedName(parent) == CachedName(stopElement)))
                return parent;
            break;
        default:
            break;
        }
        // Checked after the switch, so the stop element ends the climb whatever its type, even a
        // group or window passed over above.
        if (SameElement(objects, parent, stopElement)) return parent;
        current = parent;
    }
    return nullptr;
}

// ---- shared variants ------------------------------------------------------------------------------

std::wstring OndixElement::EmptyLineUnchanged(int* unchanged) {
    // `lastLine` is left as it is.
    if (unchanged) *unchanged = 1;
    return std::wstring();
}

std::wstring OndixElement::EmptyNameUnchanged(int* unchanged) {
    // `lastSpokenName` is left as it is, so "Mail", then nothing, then "Mail" again reports the
    // last one as unchanged.
    if (unchanged) *unchanged = 1;
    return std::wstring();
}

std::wstring OndixElement::CaretTextForSpeech(const Walker& walker, const Cache* cacheRequest) {
    // The null arguments mean that only the line is wanted, so implementations of GetTextAtCaret
    // have to accept them.
    return GetTextAtCaret(walker, cacheRequest, nullptr, nullptr, nullptr);
}

std::wstring OndixElement::EditCaretText(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                         int* caretStart, int* caretEnd) {
    return Guarded([&] {
        std::wstring text;
        const bool found =
            FindCaretText(*this, walker, cacheRequest, element, &text, secondary, caretStart, caretEnd);
        if (!found) {
            // Qualified, so that the base value is read even where a derived class has its own
            // GetValue.
            text = OndixElement::GetValue();
            if (!text.empty()) {
                // -1 tells that the text is the whole value with no caret place known. For an
                // empty value the offsets stay as they were.
                if (caretStart) *caretStart = -1;
                if (caretEnd) *caretEnd = -1;
            }
        }
        lastCaretText = text;
        return text;
    });
}

std::wstring OndixElement::ValueCaretText() {
    // Drops the remembered column, since a value read this way says nothing about the caret.
    lastCaretColumn = -1;
    return OndixElement::GetValue();
}

std::wstring OndixElement::SpokenNameProtocol(std::wstring text, int* unchanged, bool sameFlag) {
    // With `sameFlag` false a repeated text is not marked as unchanged, yet it is still remembered
    // for the next call. The first text is not marked either, because nothing has been stored
    // before it.
    if (unchanged && sameFlag && lastSpokenName && text == *lastSpokenName) *unchanged = 1;
    lastSpokenName = text;
    return text;
}
