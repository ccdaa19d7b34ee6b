// The label beside a control.
#include "platform/real/atspi/atspi_nearby_label.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <optional>

namespace platform::atspi {

namespace {

constexpr std::int32_t kMaxSiblings = 64;  // a box with more children is no form's row
constexpr double kSlack = 4;               // pixels a label may reach into the control's side
constexpr double kMaxLeftGap = 300;        // how far left of the control a label on its line may end
constexpr double kMaxAboveGap = 40;        // how far above the control a label over it may end

struct Candidate {
    ObjectRef label;
    int order;        // 0: on the control's line, 1: above it
    double distance;  // between the label's and the control's near sides
};

// Where a label stands to the control: on its line to its left, or above it; nothing elsewhere.
std::optional<Candidate> placeOf(const ObjectRef& label, const RectD& l, const RectD& c) {
    if (l.width <= 0 || l.height <= 0) return std::nullopt;
    const double lRight = l.left + l.width, lBottom = l.top + l.height;
    const double cRight = c.left + c.width, cBottom = c.top + c.height;
    if (l.top < cBottom && lBottom > c.top && lRight <= c.left + kSlack && c.left - lRight <= kMaxLeftGap)
        return Candidate{label, 0, c.left - lRight};
    if (l.left < cRight && lRight > c.left && lBottom <= c.top + kSlack && c.top - lBottom <= kMaxAboveGap)
        return Candidate{label, 1, c.top - lBottom};
    return std::nullopt;
}

}  // namespace

CallResult<std::wstring> nearbyLabelOf(Backend& backend, const ObjectRef& control) {
    auto parent = readParent(backend, control);
    if (parent.failed()) return parent.error();
    if (parent.value().isNull()) return std::wstring();
    auto count = readChildCount(backend, parent.value());
    if (count.failed()) return count.error();
    if (count.value() > kMaxSiblings) return std::wstring();
    auto siblings = readFirstChildren(backend, parent.value(), count.value());
    if (siblings.failed()) return siblings.error();
    std::vector<Bus::Call> roleCalls;
    for (const ObjectRef& sibling : siblings.value()) roleCalls.push_back({sibling, kAccessible, "GetRole", nullptr, "(u)"});
    auto roles = backend.bus->callAll(std::move(roleCalls));
    std::vector<ObjectRef> labels{control};  // the control's own extents first
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].failed()) {
            if (roles[i].error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        guint32 role = 0;
        g_variant_get(roles[i].value().get(), "(u)", &role);
        if (role == ATSPI_ROLE_LABEL && siblings.value()[i] != control) labels.push_back(siblings.value()[i]);
    }
    if (labels.size() < 2) return std::wstring();
    auto extents = readExtentsOf(backend, labels);
    if (extents[0].failed()) return extents[0].error();
    std::vector<Candidate> candidates;
    for (std::size_t i = 1; i < labels.size(); ++i)
        if (extents[i].ok())
            if (auto place = placeOf(labels[i], extents[i].value(), extents[0].value())) candidates.push_back(*place);
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.order != b.order ? a.order < b.order : a.distance < b.distance;
    });
    for (const Candidate& candidate : candidates) {
        auto claims = readRelationTargets(backend, candidate.label, ATSPI_RELATION_LABEL_FOR);
        if (claims.failed()) return claims.error();
        const auto& targets = claims.value();
        if (!targets.empty() && std::find(targets.begin(), targets.end(), control) == targets.end()) continue;
        return readString(backend, candidate.label, "Name");
    }
    return std::wstring();
}

}  // namespace platform::atspi
