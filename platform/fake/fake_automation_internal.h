// Pieces of the fake accessibility back end shared by its source files (not for tests).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/fake/fake_automation_tree.h"

namespace platform::fakeautomation {

using NodePtr = std::shared_ptr<FakeNode>;
using TreePtr = std::shared_ptr<FakeTree>;

// Runs `body` for a call on `node` under the desktop's lock: records the call, returns an injected
// failure, fails with ElementNotAvailable once the node is off the desktop.
template <class Body>
auto guardedCall(FakeTree& tree, const FakeNode* node, const char* operation, int arg, Body body)
    -> decltype(body()) {
    std::lock_guard<std::recursive_mutex> lock(tree.mutex);
    if (CallError e = tree.enter(node, operation, arg); e != CallError::None) return e;
    if (node && !node->aliveLocked()) return CallError::ElementNotAvailable;
    return body();
}

class FakeElement : public AutomationElement {
public:
    // A handle on `node`, with the values `cache` names taken now (caller holds the lock).
    static ElementPtr makeLocked(const TreePtr& tree, const NodePtr& node, const CacheRequest* cache);

    CallResult<PropertyValue> getCurrentPropertyValue(PropertyId id) override;
    CallResult<PropertyValue> getCachedPropertyValue(PropertyId id) override;
    CallResult<PatternPtr> getCurrentPattern(PatternId id) override;
    CallResult<PatternPtr> getCachedPattern(PatternId id) override;
    CallResult<std::vector<std::int32_t>> runtimeId() override;
    CallResult<ElementPtr> buildUpdatedCache(const CacheRequest& request) override;
    CallResult<ElementPtr> rawParent() override;
    CallResult<ElementPtr> rawFirstChild() override;
    CallResult<ElementPtr> rawLastChild() override;
    CallResult<ElementPtr> rawNextSibling() override;
    CallResult<ElementPtr> rawPreviousSibling() override;

    const NodePtr& node() const { return node_; }

private:
    FakeElement(TreePtr tree, NodePtr node) : tree_(std::move(tree)), node_(std::move(node)) {}
    CallResult<ElementPtr> neighbour(const char* operation, int which);

    struct Snapshot {
        std::map<PropertyId, PropertyValue> properties;  // every requested id, monostate when absent
        std::map<PatternId, PatternPtr> patterns;         // every requested id, null when absent
    };

    TreePtr tree_;
    NodePtr node_;
    std::optional<Snapshot> cache_;
};

// The node behind an element of this back end (null for any other element).
NodePtr nodeOf(const ElementPtr& element);

// A pattern object of `node` (caller holds the lock); null when the node does not offer it.
PatternPtr makePatternLocked(const TreePtr& tree, const NodePtr& node, PatternId id);

// A range [start, end) of the text of `document` (caller holds the lock).
TextRangePtr makeRangeLocked(const TreePtr& tree, const NodePtr& document, int start, int end);

// The screen rectangle of the caret of a text node (one pixel wide, one line high).
RectD caretRectangleLocked(FakeNode& node);

// The legacy object of a node (its place and name), or of a window's caret.
LegacyAccessiblePtr makeLegacyObject(const TreePtr& tree, const NodePtr& node, bool caret, std::int32_t childId);

}  // namespace platform::fakeautomation
