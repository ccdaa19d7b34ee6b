// The content of a window whose subsystem is not part of this build yet: a translated notice and a
// close button bound to the frame's close handler.
#pragma once

#include <wx/string.h>

class OndixFrame;
class wxButton;

// Fills `frame` with the notice and returns its close button.
wxButton* FillWithNotAvailableNotice(OndixFrame* frame, const wxString& notice);
