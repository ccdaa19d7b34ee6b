// Elements, non-text patterns and legacy objects of the fake accessibility back end.
#include "platform/fake/fake_automation_internal.h"

namespace platform::fakeautomation {

namespace {

// Reads a property and insists on the stored type. A failed read passes its own error on; a value
// of another type, the empty value included, becomes NotSupported. The patterns' property reads
// below go through here, so the caller must already hold the lock.
template <class T>
CallResult<T> typedProperty(const FakeNode& node, PropertyId id) {
    auto read = node.propertyLocked(id);
    if (read.failed()) return read.error();
    if (const T* v = std::get_if<T>(&read.value())) return *v;
    return CallError::NotSupported;
}

// An int property read as another type (an enumeration, a bit set).
template <class E>
CallResult<E> intPropertyAs(const FakeNode& node, PropertyId id) {
    // The number is cast without a range check, so a value the enumeration does not name is passed
    // through. For a bit set the cast keeps the bits: a stored -1 comes back as 0xFFFFFFFF.
    auto v = typedProperty<std::int32_t>(node, id);
    if (v.failed()) return v.error();
    return static_cast<E>(v.value());
}

// A null node gives a null element, not an error. Callers rely on this to report "no such
// neighbour" as a successful answer. The element has no snapshot, so its cached reads fail.
ElementPtr plainElement(const TreePtr& tree, const std::shared_ptr<FakeNode>& node) {
    return node ? FakeElement::makeLocked(tree, node, nullptr) : ElementPtr();
}

// Shared by the patterns: the node they belong to and the guarded call.
class PatternBase {
public:
    PatternBase(TreePtr tree, NodePtr node) : tree_(std::move(tree)), node_(std::move(node)) {}

protected:
    // The result type is taken from the body, and the guard must be able to return a CallError as
    // that type. A body that returns a plain vector or pointer therefore has to spell out its
    // CallResult return type, as currentSelection does.
    template <class Body>
    auto call(const char* operation, Body body) -> decltype(body()) {
        // The -1 stands for "no id", since these operations have no property or pattern id to pass
        // along.
        return guardedCall(*tree_, node_.get(), operation, -1, body);
    }
    // Shared ownership keeps the tree and the node object alive as long as the pattern. A pattern
    // held after its node left the desktop therefore gets ElementNotAvailable instead of touching
    // freed memory.
    TreePtr tree_;
    NodePtr node_;
};

class FakeInvokePattern : public InvokePattern, PatternBase {
public:
    using PatternBase::PatternBase;
};

// Nothing is copied when the pattern is made: each call reads the node again, so an object
// obtained earlier shows later changes. The other patterns here work the same way.
class FakeValuePattern : public ValuePattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<std::wstring> currentValue() override {
        return call("Value.value", [&] { return typedProperty<std::wstring>(*node_, property::ValueValue); });
    }
    CallResult<bool> currentIsReadOnly() override {
        return call("Value.isReadOnly", [&] { return typedProperty<bool>(*node_, property::ValueIsReadOnly); });
    }
};

class FakeRangeValuePattern : public RangeValuePattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<double> currentValue() override {
        return call("RangeValue.value", [&] { return typedProperty<double>(*node_, property::RangeValueValue); });
    }
};

class FakeTogglePattern : public TogglePattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<ToggleState> currentToggleState() override {
        return call("Toggle.state", [&] { return intPropertyAs<ToggleState>(*node_, property::ToggleState); });
    }
};

class FakeExpandCollapsePattern : public ExpandCollapsePattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<ExpandCollapseState> currentExpandCollapseState() override {
        return call("ExpandCollapse.state",
                    [&] { return intPropertyAs<ExpandCollapseState>(*node_, property::ExpandCollapseState); });
    }
};

class FakeSelectionPattern : public SelectionPattern, PatternBase {
public:
    using PatternBase::PatternBase;
    // The result is a fresh list in tree order, with each parent before the items below it. No
    // selected items is a success with an empty list.
    CallResult<std::vector<ElementPtr>> currentSelection() override {
        return call("Selection.selection", [&]() -> CallResult<std::vector<ElementPtr>> {
            std::vector<ElementPtr> out;
            collect(*node_, out);
            return out;
        });
    }

private:
    // Selected items below the container, not looking into nested containers.
    void collect(const FakeNode& container, std::vector<ElementPtr>& out) {
        // Walks depth first. A child is tested as an item before the walk decides whether to go
        // below it, so a nested container that is itself a selected item is listed while its own
        // items are left out.
        for (const auto& c : container.childrenLocked()) {
            // An item whose selected property is absent or of another type counts as not selected,
            // so one incomplete node does not fail the whole call.
            if (c->hasPatternLocked(pattern::SelectionItem) &&
                typedProperty<bool>(*c, property::SelectionItemIsSelected).valueOr(false))
                out.push_back(plainElement(tree_, c));
            // Plain grouping nodes are walked through, so an item may sit several levels below its
            // container.
            if (!c->hasPatternLocked(pattern::Selection)) collect(*c, out);
        }
    }
};

class FakeSelectionItemPattern : public SelectionItemPattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<bool> currentIsSelected() override {
        return call("SelectionItem.isSelected",
                    [&] { return typedProperty<bool>(*node_, property::SelectionItemIsSelected); });
    }
    CallResult<ElementPtr> currentSelectionContainer() override {
        return call("SelectionItem.container", [&]() -> CallResult<ElementPtr> {
            // Starts at the parent, so a node that is both item and container does not name
            // itself. The nearest container wins, which matches collect stopping at nested
            // containers. With none above, the answer is a successful null element.
            for (FakeNode* p = node_->parentLocked(); p; p = p->parentLocked())
                if (p->hasPatternLocked(pattern::Selection)) return plainElement(tree_, p->shared_from_this());
            return ElementPtr();
        });
    }
};

class FakeWindowPattern : public WindowPattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<bool> currentIsModal() override {
        return call("Window.isModal", [&] { return typedProperty<bool>(*node_, property::WindowIsModal); });
    }
};

class FakeTableItemPattern : public TableItemPattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<std::vector<ElementPtr>> currentColumnHeaderItems() override {
        return call("TableItem.columnHeaders", [&] { return elements(node_->columnHeadersLocked()); });
    }
    CallResult<std::vector<ElementPtr>> currentRowHeaderItems() override {
        return call("TableItem.rowHeaders", [&] { return elements(node_->rowHeadersLocked()); });
    }

private:
    // Wraps header nodes in the order the node lists them. Called inside the guarded body, because
    // making elements needs the lock.
    CallResult<std::vector<ElementPtr>> elements(const std::vector<std::shared_ptr<FakeNode>>& nodes) {
        std::vector<ElementPtr> out;
        for (const auto& n : nodes) out.push_back(plainElement(tree_, n));
        return out;
    }
};

class FakeLegacyPattern : public LegacyAccessiblePattern, PatternBase {
public:
    using PatternBase::PatternBase;
    CallResult<std::int32_t> currentRole() override {
        return call("Legacy.role", [&] { return typedProperty<std::int32_t>(*node_, property::LegacyIAccessibleRole); });
    }
    CallResult<std::uint32_t> currentState() override {
        return call("Legacy.state",
                    [&] { return intPropertyAs<std::uint32_t>(*node_, property::LegacyIAccessibleState); });
    }
};

// One class plays two roles, chosen by caret_: the node's own place and name, or the caret shown
// somewhere inside a window node. Both calls are guarded on node_, so even the caret form fails
// once the window is gone.
class FakeLegacyObject : public LegacyAccessible {
public:
    FakeLegacyObject(TreePtr tree, NodePtr node, bool caret, std::int32_t childId)
        : tree_(std::move(tree)), node_(std::move(node)), caret_(caret), childId_(childId) {}

    // Fixed at construction, so it takes no lock, is not recorded and still answers after the node
    // went away.
    std::int32_t childId() const override { return childId_; }

    CallResult<RectD> location() override {
        return guardedCall(*tree_, node_.get(), "Legacy.location", -1, [&]() -> CallResult<RectD> {
            // A node without a usable rectangle reports an empty one as a success, unlike name(),
            // which passes the error on.
            if (!caret_) return typedProperty<RectD>(*node_, property::BoundingRectangle).valueOr(RectD{});
            // A caret rectangle set on the window wins over the one computed from the focused
            // text.
            if (const RectD* explicitCaret = node_->legacyCaretLocked()) return *explicitCaret;
            // The focus is held weakly and belongs to the whole tree, so it may be gone, off the
            // desktop, in another window or on a node without text. Each case is tested before the
            // caret is computed, and falls through to the empty rectangle.
            auto focused = tree_->focus.lock();
            if (focused && focused->aliveLocked() && focused->isWithinLocked(node_.get()) && focused->textLocked())
                return caretRectangleLocked(*focused);
            return RectD{};
        });
    }

    CallResult<std::wstring> name() override {
        return guardedCall(*tree_, node_.get(), "Legacy.name", -1, [&]() -> CallResult<std::wstring> {
            if (caret_) return std::wstring();
            return typedProperty<std::wstring>(*node_, property::LegacyIAccessibleName);
        });
    }

private:
    TreePtr tree_;
    NodePtr node_;
    bool caret_;
    std::int32_t childId_;
};

}  // namespace

ElementPtr FakeElement::makeLocked(const TreePtr& tree, const NodePtr& node, const CacheRequest* cache) {
    // The constructor is private, so std::make_shared cannot reach it and plain new is needed.
    std::shared_ptr<FakeElement> element(new FakeElement(tree, node));
    if (cache) {
        Snapshot snapshot;
        for (PropertyId id : cache->properties()) {
            auto read = node->propertyLocked(id);
            // A failed read is stored as an empty value and does not spoil the rest of the
            // snapshot. The error itself is lost: the cached read later succeeds with that empty
            // value.
            snapshot.properties[id] = read.ok() ? read.value() : PropertyValue();
        }
        // Only the presence of a pattern is frozen here. The stored object still reads the node
        // live, so its calls can return newer values than the snapshot, or fail after the node is
        // gone.
        for (PatternId id : cache->patterns()) snapshot.patterns[id] = makePatternLocked(tree, node, id);
        element->cache_ = std::move(snapshot);
    }
    return element;
}

CallResult<PropertyValue> FakeElement::getCurrentPropertyValue(PropertyId id) {
    return guardedCall(*tree_, node_.get(), "currentProperty", id, [&] { return node_->propertyLocked(id); });
}

// Cached reads answer from the snapshot, also after the element went away.
CallResult<PropertyValue> FakeElement::getCachedPropertyValue(PropertyId id) {
    // Takes the lock and enters the call by hand because guardedCall would also refuse a node that
    // is off the desktop. Injected failures still apply.
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = tree_->enter(node_.get(), "cachedProperty", id); e != CallError::None) return e;
    if (!cache_) return CallError::InvalidArgument;
    auto it = cache_->properties.find(id);
    // Asking for an id the request did not name is a caller's mistake, the same as having no
    // snapshot. An id that was named but absent is found and returned as an empty value.
    if (it == cache_->properties.end()) return CallError::InvalidArgument;
    return it->second;
}

// A pattern the node does not offer is a successful null, not an error, so callers must test the
// pointer as well as the result.
CallResult<PatternPtr> FakeElement::getCurrentPattern(PatternId id) {
    return guardedCall(*tree_, node_.get(), "currentPattern", id,
                       [&]() -> CallResult<PatternPtr> { return makePatternLocked(tree_, node_, id); });
}

CallResult<PatternPtr> FakeElement::getCachedPattern(PatternId id) {
    // Same hand-made guard as for cached properties: no check that the node is alive. A null entry
    // means the pattern was requested but not offered.
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = tree_->enter(node_.get(), "cachedPattern", id); e != CallError::None) return e;
    if (!cache_) return CallError::InvalidArgument;
    auto it = cache_->patterns.find(id);
    if (it == cache_->patterns.end()) return CallError::InvalidArgument;
    return it->second;
}

CallResult<std::vector<std::int32_t>> FakeElement::runtimeId() {
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex);
    if (CallError e = tree_->enter(node_.get(), "runtimeId"); e != CallError::None) return e;
    // The node's serial tells the ids apart; the first part is the same for every element. Without
    // an alive check, the id can still be read after the node left.
    return std::vector<std::int32_t>{42, node_->serial()};
}

// Returns a new element with the snapshot; this one keeps the cache it had, or none.
CallResult<ElementPtr> FakeElement::buildUpdatedCache(const CacheRequest& request) {
    return guardedCall(*tree_, node_.get(), "buildCache", -1,
                       [&]() -> CallResult<ElementPtr> { return makeLocked(tree_, node_, &request); });
}

// which: 0 parent, 1 first child, 2 last child, 3 next sibling, 4 previous sibling.
CallResult<ElementPtr> FakeElement::neighbour(const char* operation, int which) {
    return guardedCall(*tree_, node_.get(), operation, -1, [&]() -> CallResult<ElementPtr> {
        NodePtr found;
        FakeNode* parent = node_->parentLocked();
        // A reported parent or next sibling overrides the real tree, so the links can be made to
        // disagree with each other. Only these two directions have an override; when none is set,
        // the branches below use the real structure.
        if (which == 0 && node_->reportedParentLocked()) {
            found = node_->reportedParentLocked();
        } else if (which == 3 && node_->reportedNextSiblingLocked()) {
            found = node_->reportedNextSiblingLocked();
        } else if (which == 0) {
            if (parent) found = parent->shared_from_this();
        } else if (which == 1 || which == 2) {
            const auto& children = node_->childrenLocked();
            if (!children.empty()) found = which == 1 ? children.front() : children.back();
        } else if (parent) {
            const auto& siblings = parent->childrenLocked();
            for (std::size_t i = 0; i < siblings.size(); ++i) {
                // A node does not know its index, so it is found by identity among its parent's
                // children. With children A, B, C and this node B, i is 1: next gives C and
                // previous gives A. At either end found stays null.
                if (siblings[i] != node_) continue;
                if (which == 3 && i + 1 < siblings.size()) found = siblings[i + 1];
                if (which == 4 && i > 0) found = siblings[i - 1];
                break;
            }
        }
        return plainElement(tree_, found);
    });
}

CallResult<ElementPtr> FakeElement::rawParent() { return neighbour("parent", 0); }
CallResult<ElementPtr> FakeElement::rawFirstChild() { return neighbour("firstChild", 1); }
CallResult<ElementPtr> FakeElement::rawLastChild() { return neighbour("lastChild", 2); }
CallResult<ElementPtr> FakeElement::rawNextSibling() { return neighbour("nextSibling", 3); }
CallResult<ElementPtr> FakeElement::rawPreviousSibling() { return neighbour("previousSibling", 4); }

// The cast yields null for a null element as well as for one of another class, so callers need
// only test the result.
NodePtr nodeOf(const ElementPtr& element) {
    auto* fake = dynamic_cast<FakeElement*>(element.get());
    return fake ? fake->node() : NodePtr();
}

PatternPtr makeTextPatternLocked(const TreePtr& tree, const NodePtr& node, PatternId id);  // text file

PatternPtr makePatternLocked(const TreePtr& tree, const NodePtr& node, PatternId id) {
    // What the node declares decides first; a declared id without a case below still ends as null.
    if (!node->hasPatternLocked(id)) return nullptr;
    switch (id) {
    case pattern::Invoke: return std::make_shared<FakeInvokePattern>(tree, node);
    case pattern::Value: return std::make_shared<FakeValuePattern>(tree, node);
    case pattern::RangeValue: return std::make_shared<FakeRangeValuePattern>(tree, node);
    case pattern::Toggle: return std::make_shared<FakeTogglePattern>(tree, node);
    case pattern::ExpandCollapse: return std::make_shared<FakeExpandCollapsePattern>(tree, node);
    case pattern::Selection: return std::make_shared<FakeSelectionPattern>(tree, node);
    case pattern::SelectionItem: return std::make_shared<FakeSelectionItemPattern>(tree, node);
    case pattern::Window: return std::make_shared<FakeWindowPattern>(tree, node);
    case pattern::TableItem: return std::make_shared<FakeTableItemPattern>(tree, node);
    case pattern::LegacyIAccessible: return std::make_shared<FakeLegacyPattern>(tree, node);
    case pattern::Text:
    // Can still be null for a declared text pattern, when the node has no text behind it.
    case pattern::Text2: return makeTextPatternLocked(tree, node, id);
    default: return nullptr;
    }
}

// Only stores its arguments; the node is first read when location() or name() is called.
LegacyAccessiblePtr makeLegacyObject(const TreePtr& tree, const NodePtr& node, bool caret, std::int32_t childId) {
    return std::make_shared<FakeLegacyObject>(tree, node, caret, childId);
}

}  // namespace platform::fakeautomation
