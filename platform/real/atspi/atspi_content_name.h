// The text an object shows, for one the toolkit gives no name:
//  - a button: GTK 4 names a button by its label only when the label was set as the button's own
//    (gtk_button_set_label); a button that holds a label widget of its own (a version number, a
//    choice), or a box holding an icon and a label, has no name, and the label above it is not its
//    name. Its name is its labels' text, in their order, found through the boxes inside it;
//  - an alert: its message, which toolkits give as its text (a web page's) or as its labels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// Whether a nameless object of this role is named by the labels it holds.
bool isNamedByContentRole(std::uint32_t role);

// The names of the labels inside the object, joined by a space: those of the first box (the object
// or one inside it, a few levels down at most) that holds any, in the order shown; empty when it holds
// none. A batch or two of calls per box. An alert that offers text is named by its text; an alert
// window is not named so (its message is read with it as a dialog's texts are).
CallResult<std::wstring> contentNameOf(Backend& backend, const ObjectRef& object);

}  // namespace platform::atspi
