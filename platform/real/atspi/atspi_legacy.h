// Legacy accessible objects over AT-SPI2 (automation.h): a window's caret is the caret of the
// focused text inside it, from the character extents at the caret offset; any other object is an
// accessible object read live (its extents and name).
#pragma once

#include "platform/automation/automation.h"
#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The caret of the text object `focused` (a null reference: a window without a caret, whose
// location reads as all zeros).
LegacyAccessiblePtr makeLegacyCaret(BackendPtr backend, ObjectRef focused);

// An accessible object as a legacy object bound to `childId`.
LegacyAccessiblePtr makeLegacyObject(BackendPtr backend, ObjectRef object, std::int32_t childId);

// The caret rectangle of a text object, in screen pixels; all zeros when it has no caret.
CallResult<RectD> caretRectangle(Backend& backend, const ObjectRef& text);

}  // namespace platform::atspi
