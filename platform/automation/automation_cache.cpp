/*
 * Collects the ids of a cache request in two sets, refusing ids at or below 0 before insertion, so
 * a failed add changes nothing.
 */
#include "platform/automation/automation_cache.h"

namespace platform {

CallStatus CacheRequest::addProperty(PropertyId id) {
    if (id <= 0) return CallError::InvalidArgument;
    properties_.insert(id);
    return {};
}

CallStatus CacheRequest::addPattern(PatternId id) {
    if (id <= 0) return CallError::InvalidArgument;
    patterns_.insert(id);
    return {};
}

CacheRequestPtr CacheRequest::clone() const { return std::make_shared<CacheRequest>(*this); }

}  // namespace platform
