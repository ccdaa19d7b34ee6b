// The name a page tab reads by.
#include "platform/real/atspi/atspi_tab_name.h"

#include <atspi/atspi-constants.h>

#include "platform/real/atspi/atspi_content_name.h"

namespace platform::atspi {

namespace {

constexpr std::int32_t kMaxRows = 4;  // the boxes beside a row of tabs: the other row, a page, a button

bool timedOut(CallError error) { return error == CallError::Timeout; }

// The tab list that holds `tab`; null when its parent is none.
CallResult<ObjectRef> listOf(Backend& backend, const ObjectRef& tab) {
    auto parent = readParent(backend, tab);
    if (parent.failed() || parent.value().isNull()) return parent;
    auto role = readRole(backend, parent.value());
    if (role.failed()) return role.error();
    return role.value() == ATSPI_ROLE_PAGE_TAB_LIST ? parent.value() : ObjectRef{};
}

// Whether another tab of `list` is named `name` too.
CallResult<bool> nameShared(Backend& backend, const ObjectRef& list, const ObjectRef& tab, const std::wstring& name) {
    auto first = readFirstChildren(backend, list, 2);
    if (first.failed()) return first.error();
    for (const ObjectRef& other : first.value()) {
        if (other == tab) continue;
        auto otherName = readString(backend, other, "Name");
        if (otherName.failed()) return otherName.error();
        return otherName.value() == name;
    }
    return false;
}

// Whether `tab` holds no page of its own: no child, or one box that holds nothing.
CallResult<bool> holdsNoPage(Backend& backend, const ObjectRef& tab) {
    auto count = readChildCount(backend, tab);
    if (count.failed()) return count.error();
    if (count.value() == 0) return true;
    if (count.value() > 1) return false;
    auto page = readChildAt(backend, tab, 0);
    if (page.failed()) return page.error();
    if (page.value().isNull()) return true;
    auto inner = readChildCount(backend, page.value());
    if (inner.failed()) return inner.error();
    return inner.value() == 0;
}

// The name of the tab shown in another tab list beside `list`; empty without one.
CallResult<std::wstring> otherRowTabName(Backend& backend, const ObjectRef& list) {
    auto box = readParent(backend, list);
    if (box.failed() || box.value().isNull()) return box.failed() ? CallResult<std::wstring>(box.error()) : std::wstring();
    auto count = readChildCount(backend, box.value());
    if (count.failed()) return count.error();
    if (count.value() < 2 || count.value() > kMaxRows) return std::wstring();
    auto rows = readFirstChildren(backend, box.value(), count.value());
    if (rows.failed()) return rows.error();
    for (const ObjectRef& row : rows.value()) {
        if (row == list) continue;
        auto role = readRole(backend, row);
        if (role.failed()) {
            if (timedOut(role.error())) return role.error();
            continue;
        }
        if (role.value() != ATSPI_ROLE_PAGE_TAB_LIST) continue;
        auto shown = readShownTab(backend, row);
        if (shown.failed()) return shown.error();
        if (shown.value().isNull()) continue;
        auto name = readString(backend, shown.value(), "Name");
        if (name.failed()) return name.error();
        if (!name.value().empty()) return name;
    }
    return std::wstring();
}

}  // namespace

CallResult<std::wstring> tabNameOf(Backend& backend, const ObjectRef& tab, const std::wstring& ownName) {
    auto list = listOf(backend, tab);
    if (list.failed()) return timedOut(list.error()) ? CallResult<std::wstring>(list.error()) : ownName;
    if (list.value().isNull()) return ownName;
    if (ownName.empty()) {
        // Only the tab shown stands for the other row's choice, and only one without a page of its
        // own (a nameless tab that holds its page, a page of tabs of its own, is no such stand-in).
        auto states = readStates(backend, tab);
        if (states.failed()) return timedOut(states.error()) ? CallResult<std::wstring>(states.error()) : ownName;
        if (!states.value().has(ATSPI_STATE_SELECTED)) return ownName;
        auto empty = holdsNoPage(backend, tab);
        if (empty.failed()) return timedOut(empty.error()) ? CallResult<std::wstring>(empty.error()) : ownName;
        if (!empty.value()) return ownName;
        auto other = otherRowTabName(backend, list.value());
        if (other.failed()) return timedOut(other.error()) ? other : ownName;
        return other;
    }
    auto shared = nameShared(backend, list.value(), tab, ownName);
    if (shared.failed()) return timedOut(shared.error()) ? CallResult<std::wstring>(shared.error()) : ownName;
    if (!shared.value()) return ownName;
    auto shown = contentNameOf(backend, tab);
    if (shown.failed()) return timedOut(shown.error()) ? shown : ownName;
    return shown.value().empty() ? ownName : shown;
}

}  // namespace platform::atspi
