/*
 * Builds condition trees and evaluates them against an element. The factories return pointers to
 * const, so a finished condition can be shared between trees. Evaluation recurses from the root
 * down to property reads and has three outcomes: true, false and unknown; matches turns unknown
 * into false only at the very end.
 */
#include "platform/automation/automation_condition.h"

#include "platform/automation/automation_element.h"

namespace platform {

namespace {

// The value an element without a value for the property is compared as.
PropertyValue defaultLike(const PropertyValue& model) {
    return std::visit(
        [](const auto& v) -> PropertyValue {
            using T = std::decay_t<decltype(v)>;
            // Value-initialised: a model of 5 gives 0, a model of true gives false.
            return T{};
        },
        model);
}

}  // namespace

// The constructor is private, so std::make_shared cannot be used here.
ConditionPtr Condition::makeTrue() { return ConditionPtr(new Condition(Kind::True)); }
ConditionPtr Condition::makeFalse() { return ConditionPtr(new Condition(Kind::False)); }

ConditionPtr Condition::makeProperty(PropertyId id, PropertyValue value) {
    auto* c = new Condition(Kind::Property);
    c->propertyId_ = id;
    c->value_ = std::move(value);
    return ConditionPtr(c);
}

ConditionPtr Condition::makeNot(ConditionPtr inner) {
    auto* c = new Condition(Kind::Not);
    // A null inner is stored as it is; evaluate then answers unknown.
    c->parts_.push_back(std::move(inner));
    return ConditionPtr(c);
}

ConditionPtr Condition::makeAnd(std::vector<ConditionPtr> parts) {
    auto* c = new Condition(Kind::And);
    c->parts_ = std::move(parts);
    return ConditionPtr(c);
}

ConditionPtr Condition::makeOr(std::vector<ConditionPtr> parts) {
    auto* c = new Condition(Kind::Or);
    c->parts_ = std::move(parts);
    return ConditionPtr(c);
}

ConditionPtr Condition::controlView() { return makeProperty(property::IsControlElement, true); }
ConditionPtr Condition::contentView() { return makeProperty(property::IsContentElement, true); }

bool Condition::matches(AutomationElement& element) const { return evaluate(element).value_or(false); }

std::optional<bool> Condition::evaluate(AutomationElement& element) const {
    switch (kind_) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::Property: {
        auto read = element.getCurrentPropertyValue(propertyId_);
        if (read.failed()) return std::nullopt;
        const PropertyValue& actual = read.value();
        if (std::holds_alternative<std::monostate>(actual)) return defaultLike(value_) == value_;
        // Variants are equal only when they hold the same type, so an integer 1 does not match
        // true.
        return actual == value_;
    }
    case Kind::Not: {
        if (parts_.empty() || !parts_.front()) return std::nullopt;
        auto inner = parts_.front()->evaluate(element);
        // Unknown must not be negated, or a failed read would turn into a match.
        if (!inner) return std::nullopt;
        return !*inner;
    }
    case Kind::And:
    case Kind::Or: {
        const bool isAnd = kind_ == Kind::And;
        for (const auto& p : parts_) {
            if (!p) return std::nullopt;
            auto r = p->evaluate(element);
            if (!r) return std::nullopt;
            // The first deciding part ends the loop: false for And, true for Or. Order matters,
            // since And of (false, unreadable) is false but And of (unreadable, false) is unknown.
            if (*r != isAnd) return !isAnd;
        }
        // No part decided, so And is true and Or is false; the same holds for an empty list.
        return isAnd;
    }
    }
    return std::nullopt;
}

}  // namespace platform
