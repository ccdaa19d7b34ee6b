/*
 * Builds and answers for an in-memory desktop: a tree of nodes carrying properties, patterns and
 * text, plus a gate that records calls and makes chosen ones wait or fail. The builder methods
 * store state on a node and return it for chaining; the back end later reads that state through
 * the methods ending in Locked, which expect the caller to hold the tree's mutex. That one mutex
 * guards all nodes and is recursive because guarded code calls other locking methods, as enter()
 * does with key(). Ownership runs downwards through shared pointers, while parent links are raw
 * and cross links such as headers are weak. A second mutex covers the hold rule and is taken only
 * after the first.
 */
#include "platform/fake/fake_automation_tree.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

// The default is an empty string rather than a null pointer, because propertyLocked() builds a
// std::wstring from the result.
const wchar_t* localizedName(ControlTypeId type) {
    switch (type) {
    case controltype::Button: return L"button";
    case controltype::Calendar: return L"calendar";
    case controltype::CheckBox: return L"check box";
    case controltype::ComboBox: return L"combo box";
    case controltype::Edit: return L"edit";
    case controltype::Hyperlink: return L"link";
    case controltype::Image: return L"image";
    case controltype::ListItem: return L"list item";
    case controltype::List: return L"list";
    case controltype::Menu: return L"menu";
    case controltype::MenuBar: return L"menu bar";
    case controltype::MenuItem: return L"menu item";
    case controltype::ProgressBar: return L"progress bar";
    case controltype::RadioButton: return L"radio button";
    case controltype::ScrollBar: return L"scroll bar";
    case controltype::Slider: return L"slider";
    case controltype::Spinner: return L"spinner";
    case controltype::StatusBar: return L"status bar";
    case controltype::Tab: return L"tab";
    case controltype::TabItem: return L"tab item";
    case controltype::Text: return L"text";
    case controltype::ToolBar: return L"tool bar";
    case controltype::ToolTip: return L"tool tip";
    case controltype::Tree: return L"tree";
    case controltype::TreeItem: return L"tree item";
    case controltype::Custom: return L"custom";
    case controltype::Group: return L"group";
    case controltype::Thumb: return L"thumb";
    case controltype::DataGrid: return L"data grid";
    case controltype::DataItem: return L"data item";
    case controltype::Document: return L"document";
    case controltype::SplitButton: return L"split button";
    case controltype::Window: return L"window";
    case controltype::Pane: return L"pane";
    case controltype::Header: return L"header";
    case controltype::HeaderItem: return L"header item";
    case controltype::Table: return L"table";
    case controltype::TitleBar: return L"title bar";
    case controltype::Separator: return L"separator";
    case controltype::SemanticZoom: return L"semantic zoom";
    case controltype::AppBar: return L"app bar";
    default: return L"";
    }
}

}  // namespace

// The root draws its serial from nextSerial and locks the mutex while it is being built; both are
// ready because member initializers run before this body. It therefore gets serial 1. It has no
// parent, so remove() on it does nothing.
FakeTree::FakeTree() {
    root = std::make_shared<FakeNode>(this, controltype::Pane, L"Desktop");
    root->key(L"desktop").window(1).rect(0, 0, 1280, 800);
}

// Runs in three steps: record the call, wait if the hold rule matches, then look for a failure
// rule. The order matters: a held call is already in the log while it waits, and one that times
// out uses up no failure rule.
CallError FakeTree::enter(const FakeNode* node, const char* operation, int arg) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A call without a node gets an empty key, so only rules whose element is empty can match it.
    std::wstring key = node ? node->key() : std::wstring();
    calls.push_back(FakeCall{key, operation, arg, std::chrono::steady_clock::now(), std::this_thread::get_id()});
    {
        // A held call keeps the desktop's lock, as one application that does not answer keeps its
        // callers waiting; it ends when released or, failing, at the back end's call timeout.
        std::unique_lock<std::mutex> held(holdMutex);
        // An empty element and an arg of -1 act as wildcards; the operation must always match
        // exactly.
        if (hold.active && (hold.element.empty() || hold.element == key) && hold.operation == operation &&
            (hold.arg == -1 || hold.arg == arg)) {
            ++hold.waiting;
            ++hold.held;
            // Wakes a thread that watches the counters, so it can act once the call is known to be
            // held.
            holdChanged.notify_all();
            // The wait gives up holdMutex but not the tree's mutex. Whoever ends the hold must
            // therefore do so without needing the tree's mutex, or this call runs to its timeout.
            // The predicate ignores spurious wake-ups and has the last word when the time is up.
            const bool released = holdChanged.wait_for(held, hold.timeout, [&] { return !hold.active; });
            --hold.waiting;
            holdChanged.notify_all();
            if (!released) return CallError::Timeout;
        }
    }
    // The first matching rule wins, so order in the list counts. With times = 2 a rule fails two
    // matching calls, reaches 0 and is skipped, and a later matching rule gets its turn. A
    // negative count is never decremented and so never runs out.
    for (auto& f : failures) {
        if (f.times == 0) continue;
        if (!f.element.empty() && f.element != key) continue;
        if (f.operation != operation) continue;
        if (f.arg != -1 && f.arg != arg) continue;
        if (f.times > 0) --f.times;
        return f.error;
    }
    return CallError::None;
}

// The tree is kept as a raw pointer and used by nearly every method, so it must outlive the node.
// The serial is drawn under the lock, so nodes made on different threads cannot share one.
FakeNode::FakeNode(FakeTree* tree, ControlTypeId type, std::wstring name) : tree_(tree) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    serial_ = tree_->nextSerial++;
    properties_[property::ControlType] = type;
    properties_[property::Name] = std::move(name);
}

// The new child goes last among its siblings. This node owns it, and the returned reference is
// valid only while something still owns the child.
FakeNode& FakeNode::add(ControlTypeId type, std::wstring name) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    auto child = std::make_shared<FakeNode>(tree_, type, std::move(name));
    child->parent_ = this;
    children_.push_back(child);
    return *child;
}

FakeNode& FakeNode::key(std::wstring key) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    key_ = std::move(key);
    return *this;
}

FakeNode& FakeNode::set(PropertyId id, PropertyValue value) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    properties_[id] = std::move(value);
    return *this;
}

// Afterwards the property reads as if it had never been set: propertyLocked() gives its default
// where it has one, otherwise an empty value.
FakeNode& FakeNode::unset(PropertyId id) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    properties_.erase(id);
    return *this;
}

// Stored by name, not by id. propertyLocked() translates the id to the name on reading, so a value
// may be set before its name has an id.
FakeNode& FakeNode::setCustom(const std::wstring& programmaticName, PropertyValue value) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    custom_[programmaticName] = std::move(value);
    return *this;
}

FakeNode& FakeNode::invokable() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Invoke);
    return *this;
}

FakeNode& FakeNode::value(std::wstring value, bool readOnly) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Value);
    properties_[property::ValueValue] = std::move(value);
    properties_[property::ValueIsReadOnly] = readOnly;
    return *this;
}

FakeNode& FakeNode::rangeValue(double value) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::RangeValue);
    properties_[property::RangeValueValue] = value;
    return *this;
}

FakeNode& FakeNode::toggle(ToggleState state) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Toggle);
    properties_[property::ToggleState] = static_cast<std::int32_t>(state);
    return *this;
}

FakeNode& FakeNode::expandCollapse(ExpandCollapseState state) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::ExpandCollapse);
    properties_[property::ExpandCollapseState] = static_cast<std::int32_t>(state);
    return *this;
}

FakeNode& FakeNode::selectionContainer() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Selection);
    return *this;
}

FakeNode& FakeNode::selectionItem(bool selected) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::SelectionItem);
    properties_[property::SelectionItemIsSelected] = selected;
    return *this;
}

FakeNode& FakeNode::windowPattern(bool modal) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Window);
    properties_[property::WindowIsModal] = modal;
    return *this;
}

// The state is stored as a signed number with the same bits, so a reader that tests high flags
// should convert it back to unsigned.
FakeNode& FakeNode::legacy(std::int32_t role, std::uint32_t state) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::LegacyIAccessible);
    properties_[property::LegacyIAccessibleRole] = role;
    properties_[property::LegacyIAccessibleState] = static_cast<std::int32_t>(state);
    return *this;
}

// Replaces any earlier header lists. The pointers must not be null. Weak links keep two nodes that
// refer to each other from keeping each other alive.
FakeNode& FakeNode::tableItem(const std::vector<FakeNode*>& columnHeaders,
                              const std::vector<FakeNode*>& rowHeaders) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::TableItem);
    columnHeaders_.clear();
    rowHeaders_.clear();
    for (auto* n : columnHeaders) columnHeaders_.push_back(n->weak_from_this());
    for (auto* n : rowHeaders) rowHeaders_.push_back(n->weak_from_this());
    return *this;
}

// Starts a fresh text state: caret and anchor return to 0 and a hidden caret is shown again. A
// Value pattern's value is left alone here, unlike in setText().
FakeNode& FakeNode::text(std::wstring text, FakeTextOptions options) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.insert(pattern::Text);
    // Has to be read before options is moved from below. The erase matters when text() is called
    // again without pattern2.
    if (options.pattern2)
        patterns_.insert(pattern::Text2);
    else
        patterns_.erase(pattern::Text2);
    text_ = std::make_unique<TextState>();
    text_->content = std::move(text);
    text_->options = std::move(options);
    // Callers may list the offsets in any order; readers find them ascending. Duplicates stay.
    std::sort(text_->options.formatRuns.begin(), text_->options.formatRuns.end());
    return *this;
}

// Removing Text also drops Text2 and the text itself, after which setText(), select() and
// hideCaret() throw. For other patterns the properties they set remain readable.
FakeNode& FakeNode::removePattern(PatternId id) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    patterns_.erase(id);
    if (id == pattern::Text) {
        patterns_.erase(pattern::Text2);
        text_.reset();
    }
    return *this;
}

bool FakeNode::hasPattern(PatternId id) const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return patterns_.count(id) != 0;
}

FakeNode& FakeNode::span(int start, int end) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    hasSpan_ = true;
    // Swapped ends are put in order: span(9, 4) is stored as {4, 9}. The offsets are not checked
    // against the ancestor's text.
    span_ = {std::min(start, end), std::max(start, end)};
    return *this;
}

FakeNode& FakeNode::legacyCaret(RectD location) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    hasLegacyCaret_ = true;
    legacyCaret_ = location;
    return *this;
}

// Only a weak link is kept: once the other node is destroyed, this reads as if no parent had been
// reported. The real parent link, used by remove() and isWithinLocked(), does not change.
FakeNode& FakeNode::reportParent(FakeNode& other) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    reportedParent_ = other.weak_from_this();
    return *this;
}

FakeNode& FakeNode::reportNextSibling(FakeNode& other) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    reportedNextSibling_ = other.weak_from_this();
    return *this;
}

FakeNode& FakeNode::setText(std::wstring text) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (!text_) throw std::logic_error("FakeNode::setText on a node without text()");
    text_->content = std::move(text);
    // Copies from content because the argument has already been moved from. Without the Value
    // pattern no value property is created.
    if (patterns_.count(pattern::Value)) properties_[property::ValueValue] = text_->content;
    const int length = static_cast<int>(text_->content.size());
    // Both ends are cut to the new length: a selection from 3 to 8 becomes 3 to 5 when the new
    // text is "hello".
    text_->caret = std::min(text_->caret, length);
    text_->anchor = std::min(text_->anchor, length);
    return *this;
}

FakeNode& FakeNode::setCaret(int offset) { return select(offset, offset); }

// Offsets outside the text are clamped: in a text of 11 characters, select(-2, 99) selects 0 to
// 11. The order is kept, so select(8, 3) is a backward selection with anchor 8 and caret 3.
FakeNode& FakeNode::select(int start, int end) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (!text_) throw std::logic_error("FakeNode::select on a node without text()");
    const int length = static_cast<int>(text_->content.size());
    text_->anchor = std::clamp(start, 0, length);
    text_->caret = std::clamp(end, 0, length);
    return *this;
}

FakeNode& FakeNode::hideCaret(bool hidden) {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (!text_) throw std::logic_error("FakeNode::hideCaret on a node without text()");
    text_->caretHidden = hidden;
    return *this;
}

std::wstring FakeNode::textContent() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return text_ ? text_->content : std::wstring();
}

// Gives the real offset even while hideCaret() is in force, and 0 for a node without text.
int FakeNode::caret() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return text_ ? text_->caret : 0;
}

void FakeNode::remove() {
    // The parent's list may hold the last reference, so erasing the entry could destroy this node
    // while the lines below still write to it. Being declared before the lock, this pointer is
    // released after it.
    std::shared_ptr<FakeNode> self;  // keeps this node alive until the lock is left
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (!parent_) return;
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (it != siblings.end()) {
        self = *it;
        siblings.erase(it);
    }
    parent_ = nullptr;
    markDeadLocked();
}

// Marks the whole subtree, since descendants may still be referenced from elsewhere. Only the
// removed node loses its parent link; nodes below it keep theirs.
void FakeNode::markDeadLocked() {
    alive_ = false;
    for (auto& c : children_) c->markDeadLocked();
}

bool FakeNode::alive() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return alive_;
}

FakeNode* FakeNode::parent() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    return parent_;
}

// A snapshot of raw pointers: later changes to the tree do not show in it, and it does not keep
// the nodes alive.
std::vector<FakeNode*> FakeNode::children() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    std::vector<FakeNode*> out;
    for (const auto& c : children_) out.push_back(c.get());
    return out;
}

FakeNode& FakeNode::child(std::size_t index) const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (index >= children_.size()) throw std::out_of_range("FakeNode::child");
    return *children_[index];
}

// Tries the explicit key, then a non-empty AutomationId, then Name. A button named "Yes" with
// AutomationId "yes" has the key "yes". Without an explicit key, changing those properties changes
// which hold and failure rules match the node.
std::wstring FakeNode::key() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (!key_.empty()) return key_;
    auto id = properties_.find(property::AutomationId);
    if (id != properties_.end())
        if (const auto* s = std::get_if<std::wstring>(&id->second); s && !s->empty()) return *s;
    auto name = properties_.find(property::Name);
    if (name != properties_.end())
        if (const auto* s = std::get_if<std::wstring>(&name->second)) return *s;
    return std::wstring();
}

ControlTypeId FakeNode::controlType() const {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    auto it = properties_.find(property::ControlType);
    if (it != properties_.end())
        if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
    return 0;
}

// Headers that have since been destroyed are left out, so the result can be shorter than the list
// given to tableItem().
std::vector<std::shared_ptr<FakeNode>> FakeNode::columnHeadersLocked() const {
    std::vector<std::shared_ptr<FakeNode>> out;
    for (const auto& w : columnHeaders_)
        if (auto n = w.lock()) out.push_back(n);
    return out;
}

std::vector<std::shared_ptr<FakeNode>> FakeNode::rowHeadersLocked() const {
    std::vector<std::shared_ptr<FakeNode>> out;
    for (const auto& w : rowHeaders_)
        if (auto n = w.lock()) out.push_back(n);
    return out;
}

// Follows the real parent links, so a loop made with reportParent() cannot trap it. A null
// argument gives false.
bool FakeNode::isWithinLocked(const FakeNode* other) const {
    for (const FakeNode* n = this; n; n = n->parent_)
        if (n == other) return true;
    return false;
}

// Some properties are computed from live state and ignore set(): RuntimeId, HasKeyboardFocus and
// the two text pattern flags. The others return the set value first and fall back to a default, if
// they have one.
CallResult<PropertyValue> FakeNode::propertyLocked(PropertyId id) const {
    if (id >= FakeTree::kFirstCustomPropertyId) {
        auto name = tree_->customNames.find(id);
        // An id that was never registered is an error, whereas a registered one this node has no
        // value for reads as an empty value.
        if (name == tree_->customNames.end()) return CallError::InvalidArgument;
        auto value = custom_.find(name->second);
        return value == custom_.end() ? PropertyValue() : value->second;
    }
    auto explicitValue = properties_.find(id);
    const bool isSet = explicitValue != properties_.end();
    PropertyValue value;
    switch (id) {
    case property::RuntimeId:
        value = std::vector<std::int32_t>{42, serial_};
        break;
    case property::HasKeyboardFocus:
        // An empty focus gives a null pointer, which equals no node, so every node then reports
        // false.
        value = tree_->focus.lock().get() == this;
        break;
    case property::IsTextPatternAvailable:
        value = patterns_.count(pattern::Text) != 0;
        break;
    case property::IsTextPattern2Available:
        value = patterns_.count(pattern::Text2) != 0;
        break;
    case property::LegacyIAccessibleName:
        // Falls back to the current Name, so a later rename shows here too until this property is
        // set itself.
        if (!isSet) return propertyLocked(property::Name);
        value = explicitValue->second;
        break;
    case property::LocalizedControlType:
        if (isSet)
            value = explicitValue->second;
        else
            value.emplace<std::wstring>(localizedName(controlType()));
        break;
    case property::IsEnabled:
    case property::IsControlElement:
    case property::IsContentElement:
        value = isSet ? explicitValue->second : PropertyValue(true);
        break;
    case property::IsOffscreen:
    case property::IsKeyboardFocusable:
        value = isSet ? explicitValue->second : PropertyValue(false);
        break;
    case property::ClassName:
        value = isSet ? explicitValue->second : PropertyValue(std::wstring());
        break;
    case property::NativeWindowHandle:
        value = isSet ? explicitValue->second : PropertyValue(std::int32_t{0});
        break;
    default:
        if (isSet) value = explicitValue->second;
        break;
    }
    return value;
}

}  // namespace platform
