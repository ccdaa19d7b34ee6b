// The rows of flat tree tables walked as a tree.
#include "platform/real/atspi/atspi_tree_rows.h"

#include "platform/automation/read_scope.h"
#include "platform/real/atspi/atspi_read_memo.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform::atspi {

namespace {

constexpr int kMaxPassed = 2000;  // nested rows passed looking for the next top-level one
constexpr int kMaxIndentedRows = 2000;  // rows of a tree without relations read for their nesting
constexpr int kMaxNesting = 64;  // levels of nested rows followed up to the top or down to the last row
constexpr std::int32_t kPrefetchedRows = 16;  // rows asked for at once as a walk goes on
constexpr const char* kTable = "org.a11y.atspi.Table";
// How long the rows read of one tree serve (while its row count stays): the reads of one reading
// share them; an expanded or collapsed row changes the count.
constexpr auto kRowsKept = std::chrono::milliseconds(1500);

// The rows of a tree that names no relations (Qt), with their indentation: a row is nested under the
// nearest row before it that is indented less.
struct IndentedRows {
    ObjectRef tree;
    std::vector<ObjectRef> rows;
    std::vector<double> left;
    std::vector<std::int32_t> index;  // the row's index among the tree's children
    std::int32_t childCount = -1;
    std::chrono::steady_clock::time_point readAt;
};

struct TreeRowsCache {
    std::mutex mutex;
    std::vector<IndentedRows> trees;  // the trees read last, a few
};

TreeRowsCache& cache() {
    static TreeRowsCache* shared = new TreeRowsCache;
    return *shared;
}

CallResult<IndentedRows> readIndentedRows(Backend& backend, const ObjectRef& tree) {
    auto count = readChildCount(backend, tree);
    if (count.failed()) return count.error();
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(cache().mutex);
        for (const IndentedRows& kept : cache().trees)
            if (kept.tree == tree && kept.childCount == count.value() && now - kept.readAt < kRowsKept) return kept;
    }
    IndentedRows read;
    read.tree = tree;
    read.childCount = count.value();
    read.readAt = now;
    auto children = readFirstChildren(backend, tree, kMaxIndentedRows);
    if (children.failed()) return children.error();
    std::vector<Bus::Call> roleCalls;
    for (const ObjectRef& child : children.value()) roleCalls.push_back({child, kAccessible, "GetRole", nullptr, "(u)"});
    auto roles = backend.bus->callAll(std::move(roleCalls));
    auto extents = readExtentsOf(backend, children.value());
    for (std::size_t i = 0; i < extents.size(); ++i) {
        guint32 role = 0;
        if (roles[i].failed() || extents[i].failed()) continue;
        g_variant_get(roles[i].value().get(), "(u)", &role);
        if (!mayBeTreeRow(role)) continue;  // a header has no place among the rows
        read.rows.push_back(children.value()[i]);
        read.left.push_back(extents[i].value().left);
        read.index.push_back(std::int32_t(i));
    }
    std::lock_guard<std::mutex> lock(cache().mutex);
    auto& trees = cache().trees;
    trees.erase(std::remove_if(trees.begin(), trees.end(), [&](const IndentedRows& kept) { return kept.tree == tree; }),
                trees.end());
    if (trees.size() >= 8) trees.erase(trees.begin());
    trees.push_back(read);
    return read;
}

// A row's links in a tree that names no relations, from the rows' indentation. Only a tree of one
// column: the cells of further columns stand further right without being nested.
CallResult<RowLinks> indentedRowLinks(Backend& backend, const ObjectRef& cell) {
    RowLinks links;
    auto tree = readParent(backend, cell);
    if (tree.failed() || tree.value().isNull()) return links;
    auto role = readRole(backend, tree.value());
    if (role.failed() || (role.value() != ATSPI_ROLE_TREE && role.value() != ATSPI_ROLE_TREE_TABLE)) return links;
    auto columns = readIntProperty(backend, tree.value(), kTable, "NColumns");
    if (columns.failed() || columns.value() != 1) return links;
    auto read = readIndentedRows(backend, tree.value());
    if (read.failed()) return read.error();
    const auto& rows = read.value().rows;
    const auto& left = read.value().left;
    // Found by its place: Qt makes a new object for a cell each time one is asked for.
    auto place = readIndexInParent(backend, cell);
    if (place.failed()) return place.error();
    const auto& indices = read.value().index;
    const auto at = std::find(indices.begin(), indices.end(), place.value());
    if (at == indices.end()) return links;
    const std::size_t index = std::size_t(at - indices.begin());
    links.childOf = tree.value();
    links.place = place.value();
    for (std::size_t i = index; i-- > 0;)
        if (left[i] < left[index]) {
            links.childOf = rows[i];
            break;
        }
    double childLeft = -1;
    for (std::size_t i = index + 1; i < rows.size() && left[i] > left[index]; ++i) {
        if (childLeft < 0) childLeft = left[i];
        if (left[i] != childLeft) continue;
        links.parentOf.push_back(rows[i]);
        links.parentOfPlaces.push_back(indices[i]);
    }
    return links;
}

// The top-level row whose branch holds the nested row `row` (of links `links`); null when its chain of
// parent rows does not reach `table` within the depth a tree is read to.
CallResult<ObjectRef> topLevelRowOf(Backend& backend, const ObjectRef& table, ObjectRef row, RowLinks links) {
    for (int level = 0; level < kMaxNesting; ++level) {
        if (links.childOf.isNull()) return ObjectRef{};
        if (links.childOf == table) return row;
        row = links.childOf;
        auto up = readRowLinks(backend, row);
        if (up.failed()) return up.error();
        links = std::move(up.value());
    }
    return ObjectRef{};
}

// The place among its table's children of the last row of the branch under `row` (its last child
// row's last child row, down to a row with none); the row's own place when it has no child rows.
CallResult<std::int32_t> lastDescendantPlace(Backend& backend, ObjectRef row) {
    for (int level = 0; level < kMaxNesting; ++level) {
        auto links = readRowLinks(backend, row);
        if (links.failed()) return links.error();
        if (links.value().parentOf.empty()) break;
        row = links.value().parentOf.back();
    }
    return readIndexInParent(backend, row);
}

// How a table lays out its children: `headers` first (its column headers), then its rows' cells row
// by row, `columns` to a row, as GTK 3's tree view does. One column where the table tells no such
// layout: its children are walked one by one.
struct CellGrid {
    std::int32_t count = 0;
    std::int32_t columns = 1;
    std::int32_t headers = 0;
    // The place of the first cell of the row that the cell at `place` stands in.
    std::int32_t rowStart(std::int32_t place) const { return place - (place - headers) % columns; }
};

// The table's child count, columns and rows, in one round trip.
CallResult<CellGrid> readCellGrid(Backend& backend, const ObjectRef& table) {
    std::vector<Bus::Call> calls;
    calls.push_back(Bus::propertyCall(table, kAccessible, "ChildCount"));
    calls.push_back(Bus::propertyCall(table, kTable, "NColumns"));
    calls.push_back(Bus::propertyCall(table, kTable, "NRows"));
    auto replies = backend.bus->callAll(std::move(calls));
    std::int32_t values[3] = {-1, -1, -1};
    for (std::size_t i = 0; i < replies.size() && i < 3; ++i) {
        auto value = Bus::unboxProperty(std::move(replies[i]));
        if (value.failed()) {
            if (i == 0) return value.error();
            continue;
        }
        if (g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_INT32))
            values[i] = g_variant_get_int32(value.value().get());
    }
    if (values[0] < 0) return CallError::Failed;
    CellGrid grid;
    grid.count = values[0];
    const std::int64_t columns = values[1], rows = values[2];
    // The layout holds where the children are the rows' cells after at most one row of headers.
    if (columns > 1 && rows >= 0 && columns * rows <= grid.count && grid.count - columns * rows <= columns) {
        grid.columns = std::int32_t(columns);
        grid.headers = std::int32_t(grid.count - columns * rows);
    }
    return grid;
}

// Within a reading, the rows a walk meets at and around `at` are asked for in two round trips, a
// chunk of kPrefetchedRows rows at a time: their cells, then what the walk and the reader read of
// each (role, name, place, relations, ...); the walk then finds them among the reading's answers.
// Outside a reading nothing would keep them, and nothing is asked.
void prefetchRows(Backend& backend, const ObjectRef& table, const CellGrid& grid, std::int32_t at) {
    if (ReadScope::current() == 0 || at < grid.headers) return;
    const std::int32_t column = (at - grid.headers) % grid.columns;
    const std::int32_t row = (at - grid.headers) / grid.columns;
    // Chunks start at fixed rows, so that each walk step inside a chunk finds it asked already.
    const std::int32_t rows = (grid.count - grid.headers) / grid.columns;
    const std::int32_t first = row - row % kPrefetchedRows;
    const std::int32_t end = std::min(rows, first + kPrefetchedRows);
    const auto placeOf = [&](std::int32_t r) { return grid.headers + r * grid.columns + column; };
    GVariant* asked = g_variant_ref_sink(g_variant_new("(i)", at));
    const bool known = readmemo::find(readmemo::keyOf(table, kAccessible, "GetChildAtIndex", asked)).has_value();
    g_variant_unref(asked);
    if (known) return;
    std::vector<Bus::Call> childCalls;
    for (std::int32_t r = first; r < end; ++r)
        childCalls.push_back({table, kAccessible, "GetChildAtIndex", g_variant_new("(i)", placeOf(r)), "((so))"});
    std::vector<Bus::Call> factCalls;
    for (auto& reply : backend.bus->callAll(std::move(childCalls))) {
        auto cell = readRef(std::move(reply));
        if (cell.failed() || cell.value().isNull()) continue;
        addKeptFactCalls(factCalls, cell.value(),
                         ObjectFacts::Role | ObjectFacts::Interfaces | ObjectFacts::Name | ObjectFacts::Parent |
                             ObjectFacts::LocalizedRole | ObjectFacts::Extents);
        factCalls.push_back({cell.value(), kAccessible, "GetRelationSet", nullptr, "(a(ua(so)))"});
        factCalls.push_back({cell.value(), kAccessible, "GetIndexInParent", nullptr, "(i)"});
    }
    backend.bus->callAll(std::move(factCalls));
}

}  // namespace

bool mayBeTreeRow(std::uint32_t role) {
    return role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_TREE_ITEM;
}

CallResult<bool> sameTreeRow(Backend& backend, const ObjectRef& a, const ObjectRef& b) {
    if (a == b) return true;
    if (a.bus != b.bus || a.isNull() || b.isNull()) return false;
    auto perRequest = backend.makesRowsPerRequest(a.bus);
    if (perRequest.failed()) return perRequest.error();
    if (!perRequest.value()) return false;
    // Role, place and table of both, in one round trip.
    std::vector<Bus::Call> calls;
    for (const ObjectRef* ref : {&a, &b}) {
        calls.push_back({*ref, kAccessible, "GetRole", nullptr, "(u)"});
        calls.push_back({*ref, kAccessible, "GetIndexInParent", nullptr, "(i)"});
        calls.push_back(Bus::propertyCall(*ref, kAccessible, "Parent"));
    }
    auto replies = backend.bus->callAll(std::move(calls));
    guint32 role[2] = {0, 0};
    gint32 place[2] = {-1, -1};
    ObjectRef table[2];
    for (int i = 0; i < 2; ++i) {
        const auto& roleReply = replies[std::size_t(3 * i)];
        const auto& placeReply = replies[std::size_t(3 * i + 1)];
        if (roleReply.failed()) return roleReply.error();
        if (placeReply.failed()) return placeReply.error();
        g_variant_get(roleReply.value().get(), "(u)", &role[i]);
        g_variant_get(placeReply.value().get(), "(i)", &place[i]);
        auto parent = readRef(Bus::unboxProperty(std::move(replies[std::size_t(3 * i + 2)])));
        if (parent.failed()) return parent.error();
        table[i] = parent.value();
    }
    return mayBeTreeRow(role[0]) && mayBeTreeRow(role[1]) && place[0] >= 0 && place[0] == place[1] &&
           !table[0].isNull() && table[0] == table[1];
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
    if (all.empty()) return indentedRowLinks(backend, cell);
    return links;
}

CallResult<ObjectRef> topLevelSibling(Backend& backend, const ObjectRef& table, std::int32_t index, int step) {
    auto read = readCellGrid(backend, table);
    if (read.failed()) return read.error();
    const CellGrid& grid = read.value();
    // A row is walked to in the column it was left from; the headers, one by one.
    const std::int32_t column = index >= grid.headers ? (index - grid.headers) % grid.columns : 0;
    const auto inColumn = [&](std::int32_t place) {
        return place >= grid.headers ? grid.rowStart(place) + column : place;
    };
    const auto next = [&](std::int32_t at) {
        if (at < grid.headers) return at + step;
        at += step * grid.columns;
        return at >= grid.headers ? at : grid.headers - 1;  // before the first row: the last header
    };
    std::int32_t at = next(index);
    for (int passed = 0; at >= 0 && at < grid.count && passed < kMaxPassed; ++passed) {
        prefetchRows(backend, table, grid, at);
        auto child = readChildAt(backend, table, at);
        if (child.failed()) return child.error();
        if (child.value().isNull()) return ObjectRef{};
        auto role = readRole(backend, child.value());
        if (role.failed()) return role.error();
        if (!mayBeTreeRow(role.value())) return child.value();
        auto links = readRowLinks(backend, child.value());
        if (links.failed()) return links.error();
        if (links.value().childOf.isNull() || links.value().childOf == table) return child.value();
        // A nested row: its whole branch is passed at once, a few calls per level of nesting.
        auto top = topLevelRowOf(backend, table, child.value(), links.value());
        if (top.failed()) return top.error();
        if (!top.value().isNull()) {
            if (step < 0) {
                auto place = readIndexInParent(backend, top.value());
                if (place.failed()) return place.error();
                if (place.value() >= 0 && place.value() < at) {
                    at = inColumn(place.value());  // the branch's top-level row, read next round
                    continue;
                }
            } else {
                auto last = lastDescendantPlace(backend, top.value());
                if (last.failed()) return last.error();
                if (last.value() > at) at = inColumn(last.value());
            }
        }
        at = next(at);
    }
    return ObjectRef{};
}

}  // namespace platform::atspi
