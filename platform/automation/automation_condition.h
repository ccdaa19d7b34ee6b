// Conditions that choose which elements a tree walker visits (TreeWalker, automation_tree_walker.h).
//
// A property condition compares an element's current property value with a given value. An element
// that has no value for the property is compared as if it had the default of the given value's
// type (0, false, the empty string), so "native window handle is not 0" skips elements without a
// window. A failed property read makes the whole condition fail for that element (it does not
// match, also under a negation).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/automation/automation_types.h"

namespace platform {

class Condition;
using ConditionPtr = std::shared_ptr<const Condition>;

class Condition {
public:
    enum class Kind { True, False, Property, Not, And, Or };

    static ConditionPtr makeTrue();
    static ConditionPtr makeFalse();
    static ConditionPtr makeProperty(PropertyId id, PropertyValue value);
    static ConditionPtr makeNot(ConditionPtr inner);
    static ConditionPtr makeAnd(std::vector<ConditionPtr> parts);
    static ConditionPtr makeOr(std::vector<ConditionPtr> parts);

    // The standard views: every element (raw), control elements, content elements.
    static ConditionPtr rawView() { return makeTrue(); }
    static ConditionPtr controlView();
    static ConditionPtr contentView();

    bool matches(AutomationElement& element) const;
    // true / false, or nullopt when a property read failed.
    std::optional<bool> evaluate(AutomationElement& element) const;

    Kind kind() const { return kind_; }
    PropertyId propertyId() const { return propertyId_; }
    const PropertyValue& value() const { return value_; }
    const std::vector<ConditionPtr>& parts() const { return parts_; }

private:
    Condition(Kind kind) : kind_(kind) {}

    Kind kind_;
    PropertyId propertyId_ = 0;
    PropertyValue value_;
    std::vector<ConditionPtr> parts_;
};

}  // namespace platform
