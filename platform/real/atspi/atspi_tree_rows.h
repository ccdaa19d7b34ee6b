// Trees as AT-SPI2 gives them: the rows of a tree table are cells of one flat table, linked by
// relations: node-child-of names a row's parent row (the table itself for a top-level row),
// node-parent-of the child rows of an expanded row. The back end walks such rows as a tree: a row's
// parent is its parent row, its children are its child rows, and the table's children are its
// top-level rows (and its headers). Rows without these relations (Qt) stay as the table gives them.
#pragma once

#include <vector>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

struct RowLinks {
    ObjectRef childOf;                // the parent row or the table; null when not given
    std::vector<ObjectRef> parentOf;  // the child rows, in order
    // For rows nested by their indentation: the places (indices in the tree) of the cell itself and
    // of its child rows, by which rows are told apart (their objects change from request to request).
    std::int32_t place = -1;
    std::vector<std::int32_t> parentOfPlaces;
};

// A cell's links (one call); empty links for an object without them.
CallResult<RowLinks> readRowLinks(Backend& backend, const ObjectRef& cell);

// Whether two objects are one row of a tree or table: the same object, or, in an application that
// makes a new object for a row each time one is asked for (Qt), cells at one place in one table.
CallResult<bool> sameTreeRow(Backend& backend, const ObjectRef& a, const ObjectRef& b);

// True for the roles of a table's children that may be rows of a tree.
bool mayBeTreeRow(std::uint32_t role);

// The child of `table` `step` places (+1 or -1) from its real child at `index`, passing rows that are
// nested under another row; null at either end.
CallResult<ObjectRef> topLevelSibling(Backend& backend, const ObjectRef& table, std::int32_t index, int step);

}  // namespace platform::atspi
