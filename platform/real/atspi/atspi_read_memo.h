// The answers of the calls that only read, kept for the read scope standing on the calling thread
// (platform/automation/read_scope.h): within one reading, or one event's routing, a second read of
// the same object's role, name, parent, children or extents is answered without a round
// trip to the application.
#pragma once

#include <optional>
#include <string>

#include "platform/real/atspi/atspi_bus.h"

namespace platform::atspi::readmemo {

// The key of a call that may be answered from the memo: a read of the list below, made while a read
// scope stands on this thread; empty otherwise. `params` is only looked at (a floating one stays so).
std::string keyOf(const ObjectRef& object, const char* interfaceName, const char* method, GVariant* params);
// The answer kept for a key; none when there is none (or no scope stands any more).
std::optional<CallResult<VariantPtr>> find(const std::string& key);
// Keeps an answer: a reply, or the failure that says the object lacks the interface or the method.
// Failures that may pass (timeouts, a connection lost) are not kept.
void keep(const std::string& key, const CallResult<VariantPtr>& answer);

}  // namespace platform::atspi::readmemo
