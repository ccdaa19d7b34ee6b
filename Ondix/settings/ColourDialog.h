// The settings pages' colour dialog, at the pages' own font size: a palette of basic colours, the
// colour the dialog opened with first, then red, green and blue as numbers, a swatch of the
// colour, OK and Cancel. Every control is reached with Tab and named for assistive technology.
// GUI thread only.
#pragma once

#include <vector>

#include <wx/colour.h>
#include <wx/dialog.h>

class wxButton;
class wxStaticBitmap;
class wxSpinCtrl;

class ColourDialog : public wxDialog {
public:
    ColourDialog(wxWindow* owner, const wxColour& initial);

    // The colour the dialog shows now (opaque).
    wxColour Colour() const;
    // Shows `colour` in the swatch and the three numbers.
    void SetColour(const wxColour& colour);

    std::vector<wxButton*> paletteButtons;  // the opening colour first
    wxSpinCtrl* redSpin = nullptr;
    wxSpinCtrl* greenSpin = nullptr;
    wxSpinCtrl* blueSpin = nullptr;
    wxStaticBitmap* swatch = nullptr;

private:
    void OnNumberChanged();
};
