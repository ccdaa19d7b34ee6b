// The text an object shows as its name.
#include "platform/real/atspi/atspi_content_name.h"

#include <atspi/atspi-constants.h>

#include <vector>


namespace platform::atspi {

namespace {

constexpr std::int32_t kMaxParts = 4;    // a button's box holds an image and a label or two, no more
constexpr int kMaxLevels = 3;            // the button's box, a box in it, the label
constexpr std::int32_t kMaxAlertParts = 8;  // an alert's message, its icon, its buttons' box
constexpr std::int32_t kMaxAlertChars = 500;

bool isAlertRole(std::uint32_t role) { return role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_NOTIFICATION; }

// Boxes that only lay out what they hold.
bool isBoxRole(std::uint32_t role) { return role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER; }

// The labels among the children of `containers` (at most `limit` children each), in their order, and
// the boxes among them, for the next level down.
struct Level {
    std::vector<ObjectRef> labels;
    std::vector<ObjectRef> boxes;
};
CallResult<Level> readLevel(Backend& backend, const std::vector<ObjectRef>& containers, std::int32_t limit) {
    std::vector<ObjectRef> children;
    for (const ObjectRef& container : containers) {
        auto count = readChildCount(backend, container);
        if (count.failed()) {
            if (count.error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        if (count.value() <= 0 || count.value() > limit) continue;
        auto first = readFirstChildren(backend, container, count.value());
        if (first.failed()) {
            if (first.error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        children.insert(children.end(), first.value().begin(), first.value().end());
    }
    std::vector<Bus::Call> calls;
    for (const ObjectRef& child : children) calls.push_back({child, kAccessible, "GetRole", nullptr, "(u)"});
    auto roles = backend.bus->callAll(std::move(calls));
    Level level;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].failed()) {
            if (roles[i].error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        guint32 role = 0;
        g_variant_get(roles[i].value().get(), "(u)", &role);
        if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC) level.labels.push_back(children[i]);
        else if (isBoxRole(role)) level.boxes.push_back(children[i]);
    }
    return level;
}

CallResult<std::wstring> namesOf(Backend& backend, const std::vector<ObjectRef>& labels) {
    std::wstring text;
    for (const ObjectRef& label : labels) {
        auto name = readString(backend, label, "Name");
        if (name.failed()) {
            if (name.error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        if (name.value().empty()) continue;
        if (!text.empty()) text += L" ";
        text += name.value();
    }
    return text;
}

// An alert's own text (a web page's alert holds its message as its text), trimmed; empty without one.
CallResult<std::wstring> ownTextOf(Backend& backend, const ObjectRef& object) {
    ObjectFacts facts(backend, object);
    auto has = facts.has(kText);
    if (has.failed()) return has.error();
    if (!has.value()) return std::wstring();
    auto text = backend.bus->call(object, kText, "GetText", g_variant_new("(ii)", 0, kMaxAlertChars), "(s)");
    if (text.failed()) return text.error();
    const gchar* value = nullptr;
    g_variant_get(text.value().get(), "(&s)", &value);
    std::wstring out;
    // Embedded objects (U+FFFC) stand for children, which are not text.
    for (wchar_t c : wide(value)) out += c == L'\xFFFC' ? L' ' : c;
    const auto first = out.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return std::wstring();
    return out.substr(first, out.find_last_not_of(L" \t\r\n") - first + 1);
}

}  // namespace

bool isNamedByContentRole(std::uint32_t role) {
    return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON || isAlertRole(role);
}

CallResult<std::wstring> contentNameOf(Backend& backend, const ObjectRef& object) {
    auto role = readRole(backend, object);
    if (role.failed()) return role.error();
    const bool alert = isAlertRole(role.value());
    if (alert) {
        // An alert window's message is read with the window, as a dialog's texts are.
        auto parent = readParent(backend, object);
        if (parent.failed()) return parent.error();
        if (parent.value().isNull()) return std::wstring();
        auto parentRole = readRole(backend, parent.value());
        if (parentRole.failed()) return parentRole.error();
        if (parentRole.value() == ATSPI_ROLE_APPLICATION) return std::wstring();
        auto own = ownTextOf(backend, object);
        if (own.failed() && own.error() == CallError::Timeout) return CallError::Timeout;
        if (own.ok() && !own.value().empty()) return own;
    }
    std::vector<ObjectRef> containers{object};
    for (int depth = 0; depth < kMaxLevels && !containers.empty(); ++depth) {
        auto level = readLevel(backend, containers, alert ? kMaxAlertParts : kMaxParts);
        if (level.failed()) return level.error();
        if (!level.value().labels.empty()) return namesOf(backend, level.value().labels);
        containers = std::move(level.value().boxes);
    }
    return std::wstring();
}

}  // namespace platform::atspi
