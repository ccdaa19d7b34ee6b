// The screen reader's element model: a wrapper around one accessibility element that answers the
// questions of the reading paths (name, label, value, role, state, position, the line under a
// point, the line around the caret, ...) in the way that suits its kind of control, and remembers
// its last answers so that a reading path can tell that nothing changed and stay silent.
//
// Elements are made by CreateElement (ElementFactory.h), which picks one of the 24 classes (the
// headers *Elements.h) from the control type, a few pattern states and the cached class name.
//
// Use:
//  - Every element carries a reference count, 1 after CreateElement; AddRef / Release change it
//    atomically and the last Release frees the element. OndixElementRef holds one reference.
//  - `walker` and `cacheRequest` are the raw-view walker and the cache request of the UI
//    Automation thread (ScreenFeatureController::GetAutomationObjects); every element the
//    operations visit is fetched with that cache request. `point` is a screen point in physical
//    pixels. Output pointers that the list below marks optional may be null.
//  - The automation object, the desktop root, the window walker and the cache request that some
//    operations need beyond their arguments come from the controller (ElementAutomation.h); with
//    no controller, or before its UI Automation thread made them, those operations give empty
//    results (no text, no element, nothing found).
//  - A failed accessibility call is not an error: the property, pattern, range or element counts as
//    absent (IsEnabled as true) and the operation goes on. The text operations (GetName, the caret
//    and line operations, the targets of groups and panes, the values of combo boxes and sliders,
//    the labels of list and data items) turn an unexpected exception (memory exhaustion) into the
//    thrown int kElementNotAvailable; CreateElement and ClassifyElement catch everything.
//  - An element is read by one reading path at a time (the reading paths' gates serialise them);
//    only the reference count is shared between threads.
//  - Walks through the tree end after kMaxTreeDepth levels and kMaxWalkSteps elements, as at the
//    edge of the tree: the tree comes from other programs and may be broken (loops) or very deep.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/automation/automation.h"

// Thrown (as an int) by the text operations on an unexpected exception.
constexpr int kElementNotAvailable = static_cast<int>(0x80040201u);

// The bounds of every walk through the tree.
constexpr int kMaxTreeDepth = 400;
constexpr int kMaxWalkSteps = 20000;

class OndixElement {
public:
    // Takes a reference on `element`; a null element throws the int 1.
    OndixElement(platform::ElementPtr element, platform::ControlTypeId controlType, std::int32_t elementKind);
    virtual ~OndixElement();
    OndixElement(const OndixElement&) = delete;
    OndixElement& operator=(const OndixElement&) = delete;

    void AddRef();
    void Release();  // frees the element when the count reaches 0

    using Walker = platform::TreeWalkerPtr;
    using Cache = platform::CacheRequest;

    // ---- the 21 operations, in slot order ----------------------------------------------------

    // 0: the element to read instead of this one (a descendant under the point, a focusable
    // parent); null: this element itself.
    virtual platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                                  const Cache* cacheRequest);
    // 1: the cached Name.
    virtual std::wstring GetName();
    // 2: what labels the element (its name, or for items what they show).
    virtual std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest);
    // 3: a description read after the name (empty for most).
    virtual std::wstring GetDescription(const Walker& walker);
    // 4: the name to speak for a pointer at `point`. `unchanged` (optional) := 1 when it equals
    // the last spoken name of this element, else 0; some classes set `empty` (optional) to 1 when
    // they found nothing to speak.
    virtual std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                       int* unchanged, int* empty);
    // 5: the current Value.Value (edits: name and value).
    virtual std::wstring GetValue();
    // 6: the value to speak (for text controls: the text at the caret).
    virtual std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest);
    // 7: the text around the caret. `secondary` (optional) gets what the caret move asks to speak
    // (the character passed, the new line, the blank-line word); `caretStart` and `caretEnd`
    // (optional) the caret's offset in the result, -1 when the result is a value without a caret.
    virtual std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                        int* caretStart, int* caretEnd);
    // 8: the line under the point; `unchanged` (optional) := 1 when it is the same as last time.
    virtual std::wstring GetLineAtPoint(platform::Point point, int* unchanged);
    // 9: the cached LocalizedControlType.
    virtual std::wstring GetRole();
    // 10: the role to speak (empty for text controls).
    virtual std::wstring GetSpokenRole();
    // 11, 12: the current HelpText and AccessKey.
    virtual std::wstring GetHelpText();
    virtual std::wstring GetAccessKey();
    // 13: the current IsEnabled; true unless it reads false.
    virtual bool IsEnabled();
    // 14: "index / count" of an item in its container, or empty.
    virtual std::wstring GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                         platform::PropertyId itemIndexPropertyId,
                                         platform::PropertyId itemCountPropertyId);
    // 15: the column and row header names of a table cell ("columns/rows").
    virtual std::wstring GetTableHeaderText();
    // 16: the nesting level of a tree item (-1 for other elements); `treeWindow` (optional) gets the
    // native window of the tree.
    virtual std::int32_t GetLevel(const Walker& walker, const Cache* cacheRequest,
                                  platform::NativeWindowHandle* treeWindow);
    // 17: the state words ("selected", "expanded", ...), translated.
    virtual std::wstring GetStateText();
    // 18: the name of a text element right before this one.
    virtual std::wstring GetPrecedingLabel(const Walker& walker, const Cache* cacheRequest);
    // 19: collects into `out` the text of `first`, its next siblings and their descendants that
    // lie under the point (point mode) or inside `clip` (rectangle mode). `found` (required) is set
    // when a text was found under the point; `stop` (optional) ends the walk when set; `clip`
    // (optional) limits it to a rectangle; `count` (optional) counts elements as the mode says.
    virtual void GetTextUnderPoint(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                   const platform::ElementPtr& first, std::wstring* out, bool* found,
                                   bool rectangleMode, bool includeFocusable, bool descendAfterFound, bool* stop,
                                   const platform::Rect* clip, int* count);
    // 20: counts `first`, its next siblings and their descendants that meet the rectangle and show
    // a name or a value.
    virtual void CountItemsInRect(const platform::Rect& rectangle, const Walker& walker, const Cache* cacheRequest,
                                  const platform::ElementPtr& first, int* count);

    // The nearest ancestor that holds this element as an item (a list, menu, tab item, data grid
    // or document; a group for elements other than list items and groups; a named frame inside the
    // top-level window, as a dock is), or `stopElement` when
    // the walk reaches it first; null when there is none.
    platform::ElementPtr FindContainer(const Walker& walker, const Cache* cacheRequest,
                                       const platform::ElementPtr& stopElement);

    // ---- state ---------------------------------------------------------------------------------

    const platform::ElementPtr element;           // the wrapped element, never null
    std::optional<std::wstring> recognisedText;   // recognised from the element's image (pointer reader)
    std::int32_t lastCaretColumn = -1;            // classic edit windows: last caret reading
    std::int32_t lastCaretLine = -1;
    std::optional<std::wstring> lastCaretLineText;
    bool readPrecedingLabel = true;   // the pointer reader adds GetPrecedingLabel
    bool recogniseImage = false;      // the readers recognise the element's image by OCR
    bool readHelpText = true;         // the pointer reader adds GetHelpText
    bool fromPointer = false;         // reached as the target of another element by the pointer reader
    const platform::ControlTypeId controlType;
    const std::int32_t elementKind;   // ElementKind (ElementFactory.h)
    std::optional<std::wstring> lastSpokenName;  // last result of GetSpokenName
    std::optional<std::wstring> lastLine;        // last result of GetLineAtPoint
    std::optional<std::wstring> lastCaretText;   // last result of GetTextAtCaret
    std::int32_t lastPointLine = -1;             // classic edit windows: line of the last GetLineAtPoint
    platform::TextRangePtr lastPointRange;       // line range of the last GetLineAtPoint / spoken name
    platform::TextRangePtr lastCaretRange;       // line (or caret) range of the last caret search
    float dpiScale = 1.0f;   // the element window's DPI over the system DPI (edit family)
    bool hasChild = false;   // data items: the element has a first child

    std::int32_t RefCount() const { return refCount_.load(); }

protected:
    // Shared variants of the operations that several classes use.
    // The empty line that always counts as unchanged.
    std::wstring EmptyLineUnchanged(int* unchanged);
    // The empty name that always counts as unchanged (`empty` is left alone).
    std::wstring EmptyNameUnchanged(int* unchanged);
    // The text at the caret, without the caret outputs.
    std::wstring CaretTextForSpeech(const Walker& walker, const Cache* cacheRequest);
    // The edit family's caret text: the caret search, else the current value with caret -1.
    std::wstring EditCaretText(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                               int* caretStart, int* caretEnd);
    // The caret text of data items and images: the current value, no caret.
    std::wstring ValueCaretText();
    // The name protocol: `unchanged` := (text equals the last spoken name), then the text is stored.
    std::wstring SpokenNameProtocol(std::wstring text, int* unchanged, bool sameFlag = true);

private:
    std::atomic<std::int32_t> refCount_{1};
};

// Holds one reference on an element.
class OndixElementRef {
public:
    OndixElementRef() = default;
    // Takes over a reference the caller owns (as CreateElement hands out).
    explicit OndixElementRef(OndixElement* adopted) : element_(adopted) {}
    OndixElementRef(const OndixElementRef& other) : element_(other.element_) {
        if (element_) element_->AddRef();
    }
    OndixElementRef(OndixElementRef&& other) noexcept : element_(other.element_) { other.element_ = nullptr; }
    OndixElementRef& operator=(OndixElementRef other) noexcept {
        std::swap(element_, other.element_);
        return *this;
    }
    ~OndixElementRef() {
        if (element_) element_->Release();
    }
    OndixElement* get() const { return element_; }
    OndixElement* operator->() const { return element_; }
    OndixElement& operator*() const { return *element_; }
    explicit operator bool() const { return element_ != nullptr; }

private:
    OndixElement* element_ = nullptr;
};
