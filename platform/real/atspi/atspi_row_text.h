// The text of a row whose focused cell has no name of its own. GTK 3's tree views give a column of
// an icon and a text as a nameless cell whose children are those two cells, and a check column as a
// nameless checkable cell beside the cells that hold the row's text. Such a cell is named by the text
// cells of its row: its own child cells first, then the other cells of the row in column order. A cell
// that shows nothing (zero pixels wide or high, not visible or not showing) adds nothing: a side pane's
// column holds its headings' text beside its rows' text, each hidden in the other's rows.
#pragma once

#include <string>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The row's text of `cell`, a nameless cell of a table or tree: empty for an object that is no such
// cell, or whose row holds no text. A few batches of calls, however many rows the table has.
CallResult<std::wstring> rowTextOf(Backend& backend, const ObjectRef& cell);

}  // namespace platform::atspi
