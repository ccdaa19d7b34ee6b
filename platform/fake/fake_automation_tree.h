// The desktop of the fake accessibility back end: a tree of FakeNode objects built by a test (or
// by a fixture, fixtures_automation.h) with a compact builder API, e.g.
//
//     FakeNode& dialog = fake.root().add(controltype::Window, L"Save changes?")
//                            .window(0x2001).rect(400, 300, 420, 160).windowPattern(true);
//     dialog.add(controltype::Text, L"Save the document before closing?").rect(420, 320, 380, 20);
//     dialog.add(controltype::Button, L"Yes").automationId(L"yes").rect(420, 400, 80, 26).focusable();
//
// Every node method is thread-safe (one lock for the whole desktop), so a test may change the
// desktop while other threads read it.
//
// Defaults of a node: Name "", IsEnabled, IsControlElement and IsContentElement true,
// IsOffscreen and IsKeyboardFocusable false, HasKeyboardFocus true only for the node that has the
// focus, LocalizedControlType the English word of its control type, RuntimeId unique, ClassName ""
// and NativeWindowHandle 0 (as for an element without a window of its own); every other property
// is absent (reads give std::monostate) until set.
//
// Text: a node with text() offers the Text pattern (and, with FakeTextOptions::pattern2, Text2).
// Its text is laid out in monospaced lines from the top-left corner of its rectangle: character
// c of line l covers (left + c * charWidth, top + l * lineHeight, charWidth, lineHeight); lines
// end after "\n" (and after a lone "\r", U+2028, U+2029). Paragraphs are lines; a page is the
// document; words are runs of letters and digits, or one punctuation mark, with the blanks that
// follow; format runs start where FakeTextOptions::formatRuns says.
//
// Hit testing (element from a point): children earlier in their parent's list lie on top; the
// innermost node whose rectangle holds the point and that is not offscreen wins. A node without a
// rectangle hides its children from hit testing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/automation.h"

namespace platform {

class FakeNode;
class FakeAutomation;

struct FakeTextOptions {
    bool pattern2 = false;  // also offer Text2 (caret range; the caret is active while focused)
    SupportedTextSelection selection = SupportedTextSelection::Single;
    double charWidth = 8;
    double lineHeight = 16;
    bool visibleRangePerLine = false;           // getVisibleRanges: one range per line
    std::vector<int> formatRuns;                // offsets where a new format run starts
    bool degenerateRangeHasRectangle = false;   // a degenerate range reports a zero-width rectangle
};

// One recorded call: the node's key (empty for desktop-wide calls), the operation and its id
// argument (property, pattern, unit or event id; -1 when none), when it came and from which thread.
struct FakeCall {
    std::wstring element;
    std::string operation;
    int arg = -1;
    std::chrono::steady_clock::time_point at{};
    std::thread::id thread{};
};

// The state behind FakeAutomation, shared with its nodes and elements.
class FakeTree {
public:
    static constexpr PropertyId kFirstCustomPropertyId = 31000;

    FakeTree();

    // Records a call and returns the failure injected for it (CallError::None: go on). A call that
    // the hold rule names waits here first (see FakeAutomation::holdCalls).
    CallError enter(const FakeNode* node, const char* operation, int arg = -1);

    struct Failure {
        std::wstring element;  // node key; empty: any
        std::string operation;
        int arg = -1;          // -1: any
        int times = -1;        // -1: every time
        CallError error = CallError::Failed;
    };

    std::recursive_mutex mutex;
    std::shared_ptr<FakeNode> root;
    std::weak_ptr<FakeNode> focus;
    std::map<std::wstring, PropertyId> customIds;
    std::map<PropertyId, std::wstring> customNames;
    std::vector<Failure> failures;
    std::vector<FakeCall> calls;
    int nextSerial = 1;

    // The hold rule and its state; under holdMutex (never taken before `mutex`).
    struct Hold {
        bool active = false;
        std::wstring element;
        std::string operation;
        int arg = -1;
        std::chrono::milliseconds timeout{0};
        int waiting = 0;  // calls held now
        int held = 0;     // calls held so far
    };
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    Hold hold;
};

class FakeNode : public std::enable_shared_from_this<FakeNode> {
public:
    FakeNode(FakeTree* tree, ControlTypeId type, std::wstring name);

    // --- Building (each returns this node, except add(), which returns the new child) ---
    FakeNode& add(ControlTypeId type, std::wstring name = {});
    FakeNode& key(std::wstring key);  // name of the node in logs and failure rules
    FakeNode& set(PropertyId id, PropertyValue value);
    FakeNode& unset(PropertyId id);
    FakeNode& setCustom(const std::wstring& programmaticName, PropertyValue value);
    FakeNode& name(std::wstring value) { return set(property::Name, std::move(value)); }
    FakeNode& automationId(std::wstring value) { return set(property::AutomationId, std::move(value)); }
    FakeNode& className(std::wstring value) { return set(property::ClassName, std::move(value)); }
    FakeNode& frameworkId(std::wstring value) { return set(property::FrameworkId, std::move(value)); }
    FakeNode& helpText(std::wstring value) { return set(property::HelpText, std::move(value)); }
    FakeNode& accessKey(std::wstring value) { return set(property::AccessKey, std::move(value)); }
    FakeNode& localizedControlType(std::wstring value) {
        return set(property::LocalizedControlType, std::move(value));
    }
    FakeNode& rect(double left, double top, double width, double height) {
        return set(property::BoundingRectangle, RectD{left, top, width, height});
    }
    FakeNode& window(NativeWindowHandle handle) {
        return set(property::NativeWindowHandle, static_cast<std::int32_t>(handle));
    }
    FakeNode& processId(std::int32_t pid) { return set(property::ProcessId, pid); }
    FakeNode& focusable(bool on = true) { return set(property::IsKeyboardFocusable, on); }
    FakeNode& enabled(bool on) { return set(property::IsEnabled, on); }
    FakeNode& controlElement(bool on) { return set(property::IsControlElement, on); }
    FakeNode& contentElement(bool on) { return set(property::IsContentElement, on); }
    FakeNode& offscreen(bool on) { return set(property::IsOffscreen, on); }

    // Patterns. The state they report lives in the matching properties (ValueValue, ToggleState,
    // ...), so set() changes it too.
    FakeNode& invokable();
    FakeNode& value(std::wstring value, bool readOnly = false);
    FakeNode& rangeValue(double value);
    FakeNode& toggle(ToggleState state);
    FakeNode& expandCollapse(ExpandCollapseState state);
    FakeNode& selectionContainer();  // its selection: the selected SelectionItem nodes below it
    FakeNode& selectionItem(bool selected);
    FakeNode& windowPattern(bool modal);
    FakeNode& legacy(std::int32_t role, std::uint32_t state);
    FakeNode& tableItem(const std::vector<FakeNode*>& columnHeaders, const std::vector<FakeNode*>& rowHeaders);
    FakeNode& text(std::wstring text, FakeTextOptions options = {});
    FakeNode& removePattern(PatternId id);
    bool hasPattern(PatternId id) const;

    // The part [start, end) of the text of the nearest ancestor with text that this node shows
    // (a link inside a document): its range from rangeFromChild, its enclosing element.
    FakeNode& span(int start, int end);
    // The legacy caret of this window: where legacyObjectFromWindow(window, kObjectIdCaret) says
    // the caret is. Without it the caret is computed from the focused text below the window.
    FakeNode& legacyCaret(RectD location);
    // A broken tree, as other programs report them: the raw parent (or next sibling) this node
    // names from now on, whatever its place in the tree is (a node named as an ancestor's parent
    // makes a parent loop). The node itself stays where it is.
    FakeNode& reportParent(FakeNode& other);
    FakeNode& reportNextSibling(FakeNode& other);

    // --- Text state ---
    // Keeps the caret and selection inside the new text; a Value pattern's value follows the text.
    FakeNode& setText(std::wstring text);
    FakeNode& setCaret(int offset);        // collapses the selection
    FakeNode& select(int start, int end);  // the caret goes to `end`
    // The text keeps its caret but answers none (no selection, an inactive caret range), as an
    // application may for a while; its caret events can still tell the caret (raiseCaretMoved).
    FakeNode& hideCaret(bool hidden);
    std::wstring textContent() const;
    int caret() const;

    // --- Structure ---
    // Takes the node (and everything below it) off the desktop; elements of it fail from then on
    // with ElementNotAvailable, except their cached reads.
    void remove();
    bool alive() const;
    FakeNode* parent() const;
    std::vector<FakeNode*> children() const;
    FakeNode& child(std::size_t index) const;
    std::wstring key() const;
    ControlTypeId controlType() const;

    // --- For the back end (callers hold the tree's lock) ---
    CallResult<PropertyValue> propertyLocked(PropertyId id) const;
    FakeTree* tree() const { return tree_; }
    std::int32_t serial() const { return serial_; }
    bool aliveLocked() const { return alive_; }
    FakeNode* parentLocked() const { return parent_; }
    const std::vector<std::shared_ptr<FakeNode>>& childrenLocked() const { return children_; }
    bool hasPatternLocked(PatternId id) const { return patterns_.count(id) != 0; }

    struct TextState {
        std::wstring content;
        FakeTextOptions options;
        int caret = 0;
        int anchor = 0;  // the selection runs between anchor and caret
        bool caretHidden = false;
    };
    TextState* textLocked() { return text_.get(); }
    const std::pair<int, int>* spanLocked() const { return hasSpan_ ? &span_ : nullptr; }
    const RectD* legacyCaretLocked() const { return hasLegacyCaret_ ? &legacyCaret_ : nullptr; }
    // The parent / next sibling named by reportParent / reportNextSibling; null when none was.
    std::shared_ptr<FakeNode> reportedParentLocked() const { return reportedParent_.lock(); }
    std::shared_ptr<FakeNode> reportedNextSiblingLocked() const { return reportedNextSibling_.lock(); }
    std::vector<std::shared_ptr<FakeNode>> columnHeadersLocked() const;
    std::vector<std::shared_ptr<FakeNode>> rowHeadersLocked() const;
    // Is this node `other` or below it?
    bool isWithinLocked(const FakeNode* other) const;

private:
    void markDeadLocked();

    FakeTree* tree_;
    std::int32_t serial_;
    std::wstring key_;
    FakeNode* parent_ = nullptr;
    std::vector<std::shared_ptr<FakeNode>> children_;
    std::map<PropertyId, PropertyValue> properties_;
    std::map<std::wstring, PropertyValue> custom_;
    std::set<PatternId> patterns_;
    std::unique_ptr<TextState> text_;
    bool hasSpan_ = false;
    std::pair<int, int> span_{0, 0};
    bool hasLegacyCaret_ = false;
    RectD legacyCaret_;
    std::vector<std::weak_ptr<FakeNode>> columnHeaders_;
    std::vector<std::weak_ptr<FakeNode>> rowHeaders_;
    std::weak_ptr<FakeNode> reportedParent_;
    std::weak_ptr<FakeNode> reportedNextSibling_;
    bool alive_ = true;
};

}  // namespace platform
