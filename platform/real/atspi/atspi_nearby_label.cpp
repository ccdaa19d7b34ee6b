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
constexpr std::int32_t kMaxParts = 3;      // the parts of one control in a box of their own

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

// A box that holds no more than a control's few parts and has no name of its own.
CallResult<bool> namelessBoxOfParts(Backend& backend, const ObjectRef& box) {
    auto role = readRole(backend, box);
    if (role.failed()) return role.error();
    if (role.value() != ATSPI_ROLE_FILLER && role.value() != ATSPI_ROLE_PANEL) return false;
    auto count = readChildCount(backend, box);
    if (count.failed()) return count.error();
    if (count.value() > kMaxParts) return false;
    auto name = readString(backend, box, "Name");
    if (name.failed()) return name.error();
    return name.value().empty();
}

// The label beside `placed` among its siblings (in `parent`); a label that names by a label-for
// relation anything but `placed` or `control` is passed over. Empty when none stands there.
CallResult<std::wstring> labelBeside(Backend& backend, const ObjectRef& parent, const ObjectRef& placed,
                                     const ObjectRef& control) {
    auto siblingLabels = readLabelChildren(backend, parent, kMaxSiblings);
    if (siblingLabels.failed()) return siblingLabels.error();
    std::vector<ObjectRef> labels{placed};  // the placed object's own extents first
    for (const ObjectRef& label : siblingLabels.value())
        if (label != placed) labels.push_back(label);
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
        if (!targets.empty() && std::find(targets.begin(), targets.end(), control) == targets.end() &&
            std::find(targets.begin(), targets.end(), placed) == targets.end())
            continue;
        return readString(backend, candidate.label, "Name");
    }
    return std::wstring();
}

}  // namespace

CallResult<std::wstring> nearbyLabelOf(Backend& backend, const ObjectRef& control) {
    auto parent = readParent(backend, control);
    if (parent.failed()) return parent.error();
    if (parent.value().isNull()) return std::wstring();
    auto own = labelBeside(backend, parent.value(), control, control);
    if (own.failed() || !own.value().empty()) return own;
    // A part of a control built of a few (a combo box's entry and its button in a box of their
    // own, as LibreOffice builds them): the label stands beside that box, and may name it.
    auto box = namelessBoxOfParts(backend, parent.value());
    if (box.failed()) return box.error();
    if (!box.value()) return std::wstring();
    auto outer = readParent(backend, parent.value());
    if (outer.failed()) return outer.error();
    if (outer.value().isNull()) return std::wstring();
    return labelBeside(backend, outer.value(), parent.value(), control);
}

}  // namespace platform::atspi
