// The rows of flat tree tables walked as a tree.
#include "platform/real/atspi/atspi_tree_rows.h"

#include <atspi/atspi-constants.h>

namespace platform::atspi {

namespace {

constexpr int kMaxPassed = 2000;  // nested rows passed looking for the next top-level one

}  // namespace

bool mayBeTreeRow(std::uint32_t role) {
    return role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_TREE_ITEM;
}

CallResult<RowLinks> readRowLinks(Backend& backend, const ObjectRef& cell) {
    RowLinks links;
    auto relations = readRelations(backend, cell);
    if (relations.failed()) return relations.error();
    const auto& all = relations.value();
    if (auto it = all.find(ATSPI_RELATION_NODE_CHILD_OF); it != all.end() && !it->second.empty() &&
        it->second.front() != cell)
        links.childOf = it->second.front();
    if (auto it = all.find(ATSPI_RELATION_NODE_PARENT_OF); it != all.end())
        for (const ObjectRef& row : it->second)
            if (row != cell) links.parentOf.push_back(row);
    return links;
}

CallResult<ObjectRef> topLevelSibling(Backend& backend, const ObjectRef& table, std::int32_t index, int step) {
    auto count = readChildCount(backend, table);
    if (count.failed()) return count.error();
    for (std::int32_t at = index + step, passed = 0; at >= 0 && at < count.value() && passed < kMaxPassed;
         at += step, ++passed) {
        auto child = readChildAt(backend, table, at);
        if (child.failed()) return child.error();
        if (child.value().isNull()) return ObjectRef{};
        auto role = readRole(backend, child.value());
        if (role.failed()) return role.error();
        if (!mayBeTreeRow(role.value())) return child.value();
        auto links = readRowLinks(backend, child.value());
        if (links.failed()) return links.error();
        if (links.value().childOf.isNull() || links.value().childOf == table) return child.value();
    }
    return ObjectRef{};
}

}  // namespace platform::atspi
