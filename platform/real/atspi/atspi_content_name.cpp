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
    auto labels = readLabelChildren(backend, button, kMaxParts);
    if (labels.failed()) return labels.error();
    std::wstring text;
    for (const ObjectRef& label : labels.value()) {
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

}  // namespace platform::atspi
