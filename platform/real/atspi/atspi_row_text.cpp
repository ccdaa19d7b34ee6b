// The text of a row read from its cells.
#include "platform/real/atspi/atspi_row_text.h"

#include <atspi/atspi-constants.h>

#include <algorithm>

#include "platform/real/atspi/atspi_tree_rows.h"

namespace platform::atspi {

namespace {

constexpr const char* kTable = "org.a11y.atspi.Table";
constexpr std::int32_t kMaxColumns = 16;     // cells of one row read for its text
constexpr std::int32_t kMaxCellChildren = 8;  // child cells of one cell (an icon, a text, ...)

bool isTableRole(std::uint32_t role) {
    return role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TREE;
}

std::wstring stringOf(Backend& backend, const ObjectRef& ref, CallResult<VariantPtr> reply) {
    auto unboxed = Bus::unboxProperty(std::move(reply));
    if (unboxed.failed() || !g_variant_is_of_type(unboxed.value().get(), G_VARIANT_TYPE_STRING)) return std::wstring();
    auto name = backend.nameAsMeant(ref.bus, wide(g_variant_get_string(unboxed.value().get(), nullptr)));
    return name.ok() ? name.value() : std::wstring();
}

std::int32_t intOf(CallResult<VariantPtr> reply, bool property) {
    if (property) reply = Bus::unboxProperty(std::move(reply));
    if (reply.failed()) return -1;
    GVariant* v = reply.value().get();
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("(i)"))) {
        gint32 i = -1;
        g_variant_get(v, "(i)", &i);
        return i;
    }
    return -1;
}

// Whether an object shows nothing, by its extents and states: zero pixels wide or high (a renderer
// of a column hidden in that row, as a heading's beside the rows under it), or not visible or not
// showing. What was not answered counts as shown.
bool showsNothing(CallResult<VariantPtr> extentsReply, CallResult<VariantPtr> statesReply) {
    auto extents = parseExtents(std::move(extentsReply));
    if (extents.ok() && (extents.value().width <= 0 || extents.value().height <= 0)) return true;
    auto states = parseStates(std::move(statesReply));
    return states.ok() && !(states.value().has(ATSPI_STATE_VISIBLE) && states.value().has(ATSPI_STATE_SHOWING));
}

// A cell's text: its name, or its child cells' names joined by blanks where it has none; `shown`
// holds only the texts of those that show something.
struct CellText {
    std::wstring all;
    std::wstring shown;
};

void addPiece(std::wstring& text, const std::wstring& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += L" ";
    text += piece;
}

// The texts of the cells, each followed by its child cells' names where it has none itself (one
// text per cell, its pieces joined by blanks); three batches of calls.
CallResult<std::vector<CellText>> cellTexts(Backend& backend, const std::vector<ObjectRef>& cells) {
    std::vector<Bus::Call> calls;
    for (const ObjectRef& cell : cells) {
        calls.push_back(Bus::propertyCall(cell, kAccessible, "Name"));
        calls.push_back(Bus::propertyCall(cell, kAccessible, "ChildCount"));
        calls.push_back(extentsCall(cell));
        calls.push_back(statesCall(cell));
    }
    auto replies = backend.bus->callAll(std::move(calls));
    std::vector<CellText> texts(cells.size());
    std::vector<bool> hidden(cells.size());
    std::vector<Bus::Call> childCalls;
    std::vector<std::size_t> childOf;  // the cell each child call is for
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (replies[4 * i].error() == CallError::Timeout) return CallError::Timeout;
        texts[i].all = stringOf(backend, cells[i], std::move(replies[4 * i]));
        hidden[i] = showsNothing(std::move(replies[4 * i + 2]), std::move(replies[4 * i + 3]));
        if (!texts[i].all.empty()) {
            if (!hidden[i]) texts[i].shown = texts[i].all;
            continue;
        }
        const std::int32_t count = std::min(intOf(std::move(replies[4 * i + 1]), true), kMaxCellChildren);
        for (std::int32_t c = 0; c < count; ++c) {
            childCalls.push_back({cells[i], kAccessible, "GetChildAtIndex", g_variant_new("(i)", c), "((so))"});
            childOf.push_back(i);
        }
    }
    if (childCalls.empty()) return texts;
    std::vector<ObjectRef> children;
    std::vector<std::size_t> owner;
    std::size_t k = 0;
    for (auto& reply : backend.bus->callAll(std::move(childCalls))) {
        auto child = readRef(std::move(reply));
        if (child.ok() && !child.value().isNull() && child.value() != cells[childOf[k]]) {
            children.push_back(child.value());
            owner.push_back(childOf[k]);
        }
        ++k;
    }
    std::vector<Bus::Call> nameCalls;
    for (const ObjectRef& child : children) {
        nameCalls.push_back(Bus::propertyCall(child, kAccessible, "Name"));
        nameCalls.push_back(extentsCall(child));
        nameCalls.push_back(statesCall(child));
    }
    auto names = backend.bus->callAll(std::move(nameCalls));
    for (std::size_t c = 0; c < children.size(); ++c) {
        const std::wstring name = stringOf(backend, children[c], std::move(names[3 * c]));
        CellText& text = texts[owner[c]];
        addPiece(text.all, name);
        if (!hidden[owner[c]] && !showsNothing(std::move(names[3 * c + 1]), std::move(names[3 * c + 2])))
            addPiece(text.shown, name);
    }
    return texts;
}

}  // namespace

CallResult<std::wstring> rowTextOf(Backend& backend, const ObjectRef& cell) {
    // What the cell is and where it stands.
    auto first = backend.bus->callAll({{cell, kAccessible, "GetRole", nullptr, "(u)"},
                                       {cell, kAccessible, "GetIndexInParent", nullptr, "(i)"},
                                       Bus::propertyCall(cell, kAccessible, "Parent")});
    if (first[0].failed()) return first[0].error();
    guint32 role = 0;
    g_variant_get(first[0].value().get(), "(u)", &role);
    if (!mayBeTreeRow(role)) return std::wstring();
    const std::int32_t index = intOf(std::move(first[1]), false);
    auto table = readRef(Bus::unboxProperty(std::move(first[2])));
    if (table.failed()) return table.error();
    if (table.value().isNull() || index < 0) return std::wstring();

    // Its row and the row's cells, by the table's interface.
    auto second = backend.bus->callAll({{table.value(), kAccessible, "GetRole", nullptr, "(u)"},
                                        {table.value(), kTable, "GetRowAtIndex", g_variant_new("(i)", index), "(i)"},
                                        {table.value(), kTable, "GetColumnAtIndex", g_variant_new("(i)", index), "(i)"},
                                        Bus::propertyCall(table.value(), kTable, "NColumns")});
    if (second[0].failed()) return second[0].error();
    guint32 tableRole = 0;
    g_variant_get(second[0].value().get(), "(u)", &tableRole);
    if (!isTableRole(tableRole)) return std::wstring();
    const std::int32_t row = intOf(std::move(second[1]), false), column = intOf(std::move(second[2]), false);
    const std::int32_t columns = std::min(intOf(std::move(second[3]), true), kMaxColumns);
    std::vector<ObjectRef> cells{cell};
    if (row >= 0 && column >= 0) {
        std::vector<Bus::Call> calls;
        for (std::int32_t c = 0; c < columns; ++c)
            if (c != column)
                calls.push_back({table.value(), kTable, "GetAccessibleAt", g_variant_new("(ii)", row, c), "((so))"});
        for (auto& reply : backend.bus->callAll(std::move(calls))) {
            auto other = readRef(std::move(reply));
            if (other.ok() && !other.value().isNull() && other.value() != cell) cells.push_back(other.value());
        }
    }
    auto texts = cellTexts(backend, cells);
    if (texts.failed()) return texts.error();
    // The texts the row shows; all of them when it shows none (a row being scrolled into view).
    std::wstring shown, all;
    for (const CellText& piece : texts.value()) {
        if (!piece.shown.empty()) shown += (shown.empty() ? L"" : L", ") + piece.shown;
        if (!piece.all.empty()) all += (all.empty() ? L"" : L", ") + piece.all;
    }
    return shown.empty() ? all : shown;
}

}  // namespace platform::atspi
