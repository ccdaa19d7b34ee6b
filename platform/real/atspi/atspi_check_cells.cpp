// Check columns' cells.
#include "platform/real/atspi/atspi_check_cells.h"

#include <atspi/atspi-constants.h>

namespace platform::atspi {

// Settles the answer from the object's facts where it can, and asks the bus for the action list
// last. A failed fact is returned as an error, not as false.
CallResult<bool> isCheckCell(Backend& backend, const ObjectRef& ref, ObjectFacts& facts) {
    auto role = facts.role();
    if (role.failed()) return role.error();
    if (role.value() != ATSPI_ROLE_TABLE_CELL) return false;
    auto states = facts.states();
    if (states.failed()) return states.error();
    if (states.value().has(ATSPI_STATE_CHECKABLE)) return true;
    auto name = facts.name();
    if (name.failed()) return name.error();
    // A cell with a name that is not marked checkable is ruled out here, even if it has a toggle
    // action.
    if (!name.value().empty()) return false;
    auto actions = facts.has(kAction);
    if (actions.failed()) return actions.error();
    if (!actions.value()) return false;
    // Every action's name, description and key binding, in one call.
    auto reply = backend.bus->call(ref, kAction, "GetActions", nullptr, "(a(sss))");
    // NotSupported counts as having no toggle action; other errors, such as a timeout, reach the
    // caller.
    if (reply.failed()) return reply.error() == CallError::NotSupported ? CallResult<bool>(false) : reply.error();
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(a(sss))", &iter);
    const gchar *actionName = nullptr, *description = nullptr, *keys = nullptr;
    bool toggles = false;
    // The "&s" strings are borrowed from the reply, so stopping at the first match leaves none to
    // free.
    while (!toggles && g_variant_iter_loop(iter, "(&s&s&s)", &actionName, &description, &keys))
        toggles = actionName && g_ascii_strcasecmp(actionName, "toggle") == 0;
    g_variant_iter_free(iter);
    return toggles;
}

}  // namespace platform::atspi
