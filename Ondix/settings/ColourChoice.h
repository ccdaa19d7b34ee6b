// The colour dialog of the settings pages (ColourDialog.h). A dialog that loses activation (the user clicks
// elsewhere, such as on the magnified screen) ends as confirmed with the colour it shows.
// Tests put a chooser of their own in its place. GUI thread only.
#pragma once

#include <functional>
#include <optional>

#include <wx/colour.h>

class wxDialog;
class wxWindow;

// The chosen colour (opaque), or nothing when the dialog was cancelled or could not be shown.
std::optional<wxColour> ChooseColour(wxWindow* owner, const wxColour& initial);

using ColourChooser = std::function<std::optional<wxColour>(wxWindow* owner, const wxColour& initial)>;
// Replaces the dialog (nullptr restores it).
void SetColourChooser(ColourChooser chooser);

// After a dialog of `owner` closed: `owner`'s window becomes the active window again and `focused`
// (the control that had the focus before, when it is in that window) gets the focus back, also
// where the window manager gives the focus to no window when a dialog closes.
void GiveFocusBack(wxWindow* owner, wxWindow* focused);

// Makes `dialog`, shown modally, end with wxID_OK as soon as it loses activation (not when it is
// minimised). Also for the platform's own dialogs, which tell the toolkit nothing of activation.
void ConfirmOnDeactivation(wxDialog* dialog);
