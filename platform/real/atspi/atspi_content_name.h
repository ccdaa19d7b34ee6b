// The text a button shows, for a button the toolkit gives no name: GTK 4 names a button by its label
// only when the label was set as the button's own (gtk_button_set_label); a button that holds a
// label widget of its own (a version number, a choice) has no name, and the label above it is not
// its name. Its name is its label children's text, in their order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// Whether a nameless object of this role is named by the labels it holds.
bool isNamedByContentRole(std::uint32_t role);

// The names of the labels among the button's first children, joined by a space; empty when it holds
// none. Two batches of calls.
CallResult<std::wstring> contentNameOf(Backend& backend, const ObjectRef& button);

}  // namespace platform::atspi
