// Check columns of tables and trees: a cell that holds a check mark and nothing else (GTK 3's toggle
// cells: a nameless table cell with a "toggle" action, checked or not; other toolkits mark such a
// cell checkable). It is a check box: read with its check state and, as it has no text, its row's.
#pragma once

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// Whether the object is such a cell. One call beyond the facts, and only for a nameless table cell
// with actions.
CallResult<bool> isCheckCell(Backend& backend, const ObjectRef& ref, ObjectFacts& facts);

}  // namespace platform::atspi
