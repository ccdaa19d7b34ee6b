// The patterns of the AT-SPI2 back end and the pattern properties read through them.
#pragma once

#include "platform/automation/automation_element.h"
#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The pattern `id` of an object: success with null when the object does not offer it.
CallResult<PatternPtr> findPattern(const BackendPtr& ctx, const ObjectRef& ref, PatternId id, ObjectFacts& facts);

// The text pattern of an object with a Text interface (atspi_text.cpp); `id` Text or Text2.
// `hasLinks`: whether the object offers the Hypertext interface.
PatternPtr makeTextPattern(const BackendPtr& ctx, const ObjectRef& ref, bool hasLinks, PatternId id);

// A property read through a pattern (ValueValue, ToggleState, LegacyIAccessibleState, ...) or the
// Action interface (AccessKey); no
// value when the object does not offer the pattern, and for ids that are no pattern property.
CallResult<PropertyValue> readPatternProperty(const BackendPtr& ctx, const ObjectRef& ref, PropertyId id,
                                          ObjectFacts& facts);

// The state translations, also used by the event side.
ToggleState toggleStateOf(const StateSet& states);
std::uint32_t legacyStateOf(std::uint32_t role, const StateSet& states);  // legacystate bits
std::int32_t legacyRoleOf(std::uint32_t role);

}  // namespace platform::atspi
