// Items of long lists numbered by their place.
#include "platform/real/atspi/atspi_item_places.h"

#include <atspi/atspi-constants.h>

namespace platform::atspi {

namespace {

bool isListRole(std::uint32_t role) { return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX; }

// The list's number of children when it is long and its first and last children are list items.
CallResult<std::optional<std::int32_t>> longListChildren(Backend& backend, const ObjectRef& list) {
    auto count = readChildCount(backend, list);
    if (count.failed()) return count.error();
    if (count.value() <= kLongListChildren) return std::optional<std::int32_t>();
    // Only the two ends are probed, so the cost stays at a few calls however long the list is:
    // with 500 children, those at 0 and 499. Children between them go unchecked.
    for (std::int32_t index : {std::int32_t(0), count.value() - 1}) {
        auto child = readChildAt(backend, list, index);
        if (child.failed()) return child.error();
        if (child.value().isNull()) return std::optional<std::int32_t>();
        auto role = readRole(backend, child.value());
        if (role.failed()) return role.error();
        if (role.value() != ATSPI_ROLE_LIST_ITEM) return std::optional<std::int32_t>();
    }
    return std::optional<std::int32_t>(count.value());
}

}  // namespace

// Gives the item's place counted from 1, an empty value when the item gets no number, or the error
// of the read that failed. The role test comes first because it needs no call.
CallResult<std::optional<std::int32_t>> placeInLongList(Backend& backend, const ObjectRef& item, std::uint32_t itemRole,
                                                       const ObjectRef& list) {
    if (itemRole != ATSPI_ROLE_LIST_ITEM || list.isNull()) return std::optional<std::int32_t>();
    auto listRole = readRole(backend, list);
    if (listRole.failed()) return listRole.error();
    if (!isListRole(listRole.value())) return std::optional<std::int32_t>();
    auto children = longListChildren(backend, list);
    // Passes on both an error and an empty count, so the dereference below has a value.
    if (children.failed() || !children.value()) return children;
    auto index = readIndexInParent(backend, item);
    if (index.failed()) return index.error();
    // The index comes from a later call than the count, so the two may disagree. Of 500 children,
    // index 499 gives place 500, while -1 or 500 gives none.
    if (index.value() < 0 || index.value() >= *children.value()) return std::optional<std::int32_t>();
    return std::optional<std::int32_t>(index.value() + 1);
}

CallResult<std::optional<std::int32_t>> itemsOfLongList(Backend& backend, const ObjectRef& list, std::uint32_t listRole) {
    if (!isListRole(listRole)) return std::optional<std::int32_t>();
    return longListChildren(backend, list);
}

}  // namespace platform::atspi
