/*
 * Gives the process its one automation back end and supplies the parts of the interface that need
 * no back end of their own. The getter and setter share one slot, created on first use. The walker
 * and condition methods check their arguments and then wrap objects from Condition and TreeWalker,
 * while element comparison relies on the runtime ids the elements report.
 */
#include "platform/automation/automation.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_automation.h"

namespace platform {

namespace {

BackendSlot<Automation, FakeAutomation>& automationSlot() {
    static auto* slot = new BackendSlot<Automation, FakeAutomation>;  // never destroyed: threads
    return *slot;                                                     // may call it at exit
}

}  // namespace

std::shared_ptr<Automation> automation() { return automationSlot().get(); }
void setAutomation(std::shared_ptr<Automation> backend) { automationSlot().set(std::move(backend)); }

// A failed id read comes back as an error, not as "different". The id of a is read first, so its
// error wins when both would fail.
CallResult<bool> Automation::compareElements(const ElementPtr& a, const ElementPtr& b) {
    if (!a || !b) return CallError::InvalidArgument;
    auto ra = a->runtimeId();
    if (ra.failed()) return ra.error();
    auto rb = b->runtimeId();
    if (rb.failed()) return rb.error();
    return ra.value() == rb.value();
}

CallResult<TreeWalkerPtr> Automation::rawViewWalker() {
    return TreeWalkerPtr(std::make_shared<TreeWalker>(Condition::rawView()));
}

CallResult<TreeWalkerPtr> Automation::controlViewWalker() {
    return TreeWalkerPtr(std::make_shared<TreeWalker>(Condition::controlView()));
}

CallResult<TreeWalkerPtr> Automation::contentViewWalker() {
    return TreeWalkerPtr(std::make_shared<TreeWalker>(Condition::contentView()));
}

CallResult<TreeWalkerPtr> Automation::createTreeWalker(ConditionPtr condition) {
    if (!condition) return CallError::InvalidArgument;
    return TreeWalkerPtr(std::make_shared<TreeWalker>(std::move(condition)));
}

CallResult<ConditionPtr> Automation::createTrueCondition() { return Condition::makeTrue(); }

CallResult<ConditionPtr> Automation::createPropertyCondition(PropertyId id, PropertyValue value) {
    // Only the id is checked. An empty value is accepted and then matches elements that have no
    // value for the property.
    if (id <= 0) return CallError::InvalidArgument;
    return Condition::makeProperty(id, std::move(value));
}

CallResult<ConditionPtr> Automation::createNotCondition(ConditionPtr condition) {
    if (!condition) return CallError::InvalidArgument;
    return Condition::makeNot(std::move(condition));
}

CallResult<CacheRequestPtr> Automation::createCacheRequest() { return std::make_shared<CacheRequest>(); }

}  // namespace platform
