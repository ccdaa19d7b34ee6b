// The name a page tab reads by where its own name tells nothing:
//  - a tab whose name the other tabs of its list share (GTK 4 names each tab "Tab" and holds its
//    label inside it): the labels it holds;
//  - a nameless tab without a page of its own shown in one of two rows of tabs (a dialog with more
//    tabs than fit in one row shows the first row's nameless tab while the page shown is one of the
//    other row's): the name of the tab chosen in the other row.
#pragma once

#include <string>

#include "platform/real/atspi/atspi_object.h"

namespace platform::atspi {

// The name `tab` (a page tab named `ownName`) reads by; `ownName` where the rules above do not apply.
CallResult<std::wstring> tabNameOf(Backend& backend, const ObjectRef& tab, const std::wstring& ownName);

}  // namespace platform::atspi
