// The image-button pattern of the program's own windows: a borderless bitmap button showing its
// normal image, its focused image while the pointer is over it or it has the keyboard focus, and
// its pressed image while it is held down. Each image is a PNG resource loaded at half its stored
// size. The label is not drawn: it names the button for assistive technology. GUI thread only.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

class wxBitmapButton;
class wxWindow;

struct ImageButtonImages {
    wxString normal;
    wxString focused;  // also while hovered
    wxString pressed;
};

// `literalAmpersand`: an "&" in the label is shown as such instead of marking a mnemonic.
wxBitmapButton* CreateImageButton(wxWindow* parent, const ImageButtonImages& images, const wxColour& background,
                                  const wxString& label, bool literalAmpersand);
