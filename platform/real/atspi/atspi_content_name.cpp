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

// The children of `container` and their roles (readChildRoles); a container that cannot be read
// has none here, one that does not answer in time fails.
CallResult<ChildRoles> childRolesOf(Backend& backend, const ObjectRef& container, std::int32_t limit) {
    auto children = readChildRoles(backend, container, limit);
    if (children.failed() && children.error() != CallError::Timeout) return ChildRoles{};
    return children;
}

// The labels that come first inside `container`, in the order they are shown: those of the first box
// (itself or one inside it, `levels` deep at most) that holds a label, found before any later sibling
// (an expander's title box comes before the text it shows when open).
CallResult<std::vector<ObjectRef>> firstLabels(Backend& backend, const ObjectRef& container, std::int32_t limit,
                                               int levels) {
    auto children = childRolesOf(backend, container, limit);
    if (children.failed()) return children.error();
    std::vector<ObjectRef> labels;
    for (std::size_t i = 0; i < children.value().refs.size(); ++i) {
        const std::uint32_t role = children.value().roles[i];
        if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC) {
            labels.push_back(children.value().refs[i]);
        } else if (labels.empty() && levels > 1 && isBoxRole(role)) {
            auto inner = firstLabels(backend, children.value().refs[i], limit, levels - 1);
            if (inner.failed()) return inner.error();
            if (!inner.value().empty()) return inner;
        }
    }
    return labels;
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
    auto labels = firstLabels(backend, object, alert ? kMaxAlertParts : kMaxParts, kMaxLevels);
    if (labels.failed()) return labels.error();
    return namesOf(backend, labels.value());
}

}  // namespace platform::atspi
