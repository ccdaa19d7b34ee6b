// The label a control stands beside, for a control that has no name and names no label by a
// labelled-by relation (zenity's forms: a grid of labels and fields without relations, which GTK 3
// lists in the reverse order of their rows, so the label before a field in the list is the next
// row's). The label is found where a reader's eye finds it: among the control's siblings, the label
// that ends left of it on its line, else the one just above it; a label that names another control
// by a label-for relation belongs to that control and is passed over. A part of a control built of a
// few parts in a nameless box of their own (LibreOffice's combo boxes: an entry and a button) has
// no label beside it in that box: the label beside the box names it.
#pragma once

#include <string>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The nearby label's name; empty when none stands beside the control. A few batches of calls.
CallResult<std::wstring> nearbyLabelOf(Backend& backend, const ObjectRef& control);

}  // namespace platform::atspi
