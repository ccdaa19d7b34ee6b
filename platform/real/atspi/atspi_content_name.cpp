// The text a button shows as its name.
#include "platform/real/atspi/atspi_content_name.h"

#include <atspi/atspi-constants.h>

namespace platform::atspi {

namespace {

constexpr std::int32_t kMaxParts = 4;  // a button holds an image and a label or two, no more

}  // namespace

bool isNamedByContentRole(std::uint32_t role) {
    return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON;
}

CallResult<std::wstring> contentNameOf(Backend& backend, const ObjectRef& button) {
    auto count = readChildCount(backend, button);
    if (count.failed()) return count.error();
    if (count.value() <= 0 || count.value() > kMaxParts) return std::wstring();
    auto children = readFirstChildren(backend, button, count.value());
    if (children.failed()) return children.error();
    std::vector<Bus::Call> calls;
    for (const ObjectRef& child : children.value()) calls.push_back({child, kAccessible, "GetRole", nullptr, "(u)"});
    auto roles = backend.bus->callAll(std::move(calls));
    std::wstring text;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].failed()) {
            if (roles[i].error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        guint32 role = 0;
        g_variant_get(roles[i].value().get(), "(u)", &role);
        if (role != ATSPI_ROLE_LABEL) continue;
        auto name = readString(backend, children.value()[i], "Name");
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

}  // namespace platform::atspi
