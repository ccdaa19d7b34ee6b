// The font-face dialog of the settings pages: a list of the installed faces, each shown in itself,
// with OK and Cancel. Like the colour dialog, it ends as confirmed when it loses activation.
// Tests put a chooser of their own in its place. GUI thread only.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxFont;
class wxWindow;

// The face the dialog ends with: the chosen face when confirmed, `initial` when cancelled or when
// no face was selected.
wxString ChooseFontFace(wxWindow* owner, const wxString& initial);

using FontFaceChooser = std::function<wxString(wxWindow* owner, const wxString& initial)>;
// Replaces the dialog (nullptr restores it).
void SetFontFaceChooser(FontFaceChooser chooser);

// The installed faces the dialog lists: sorted, each once, none starting with '@'.
wxArrayString InstalledFaceNames();
