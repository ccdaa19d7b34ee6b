// The items of a long list numbered by their place, where the application gives no "posinset" and
// "setsize": a list whose first and last children are items and that holds more children than a
// walk should go through numbers an item by its index among the list's children and counts the
// items by the list's number of children, a few calls however long the list is. Shorter lists, and
// lists that hold other children at either end, give nothing here: they are counted by a walk.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// More children than this make a list long.
constexpr std::int32_t kLongListChildren = 100;

// The 1-based place of `item` (of role `itemRole`) in its long list; nothing when the item is no list
// item or its list is not long.
CallResult<std::optional<std::int32_t>> placeInLongList(Backend& backend, const ObjectRef& item, std::uint32_t itemRole,
                                                       const ObjectRef& list);

// The number of items of the long list `list` (of role `listRole`); nothing when it is no long list.
CallResult<std::optional<std::int32_t>> itemsOfLongList(Backend& backend, const ObjectRef& list, std::uint32_t listRole);

}  // namespace platform::atspi
