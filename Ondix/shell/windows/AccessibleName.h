// Names for assistive technology of controls whose visible text does not name them (image buttons,
// choices and text fields beside a caption): the name is handed to the accessibility object of the
// underlying widget, through the accessibility toolkit the GUI toolkit has loaded already (nothing
// happens where there is none). GUI thread only.
#pragma once

#include <wx/string.h>

class wxWindow;

void SetAccessibleName(wxWindow* window, const wxString& name);

// The name of a control without a label of its own: its caption, and the group it sits in when
// there is one ("group: caption").
wxString CaptionInGroup(const wxString& group, const wxString& caption);
