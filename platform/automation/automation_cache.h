// Cache requests: which properties and patterns are fetched together with an element.
//
// An element obtained with a cache request carries a snapshot of those values taken when it was
// fetched: its cached reads answer from that snapshot and do not change when the application's
// live value changes; a cached read of anything the request did not name (or on an element fetched
// without a request) fails with CallError::InvalidArgument. Current reads always ask the
// application.
//
// AT-SPI2 has no cache of this kind: its back end reads the named values once at fetch time and
// keeps them with the element, which gives the same behaviour.
#pragma once

#include <memory>
#include <set>

#include "platform/automation/automation_types.h"

namespace platform {

class CacheRequest;
using CacheRequestPtr = std::shared_ptr<CacheRequest>;

class CacheRequest {
public:
    // Ids at or below 0 are refused with InvalidArgument; adding an id twice is harmless.
    CallStatus addProperty(PropertyId id);
    CallStatus addPattern(PatternId id);

    // An independent copy: later additions to either do not show in the other.
    CacheRequestPtr clone() const;

    bool hasProperty(PropertyId id) const { return properties_.count(id) != 0; }
    bool hasPattern(PatternId id) const { return patterns_.count(id) != 0; }
    const std::set<PropertyId>& properties() const { return properties_; }
    const std::set<PatternId>& patterns() const { return patterns_; }

private:
    std::set<PropertyId> properties_;
    std::set<PatternId> patterns_;
};

}  // namespace platform
