// Pieces shared by the program's dialogs (sign-in, registration, release notes, update question).
#pragma once

#include <wx/string.h>

class wxBoxSizer;
class wxButton;
class wxDialog;
class wxKeyEvent;
class wxTextCtrl;
class wxWindow;

// Image handlers, the dialog font ("Arial", 18 pt, bold), the application icon, and a new fit
// and layout each time the dialog is shown.
void PrepareDialog(wxDialog* dialog);

// A label (16 px left and right) and a field below it, stretched to the full width with 16 px on
// every side; returns the field. `style` is 0 or wxTE_PASSWORD.
wxTextCtrl* AddLabelledField(wxDialog* dialog, wxBoxSizer* column, const wxString& label, long style);

// A button with the given (translated) text and the window name "button".
wxButton* NewDialogButton(wxWindow* parent, const wxString& text);

// The dialog's client size and minimum client size become its layout's minimum size.
void FitDialogToLayout(wxDialog* dialog);

// Esc, or W with Ctrl held (other modifiers are not looked at).
bool IsCloseKey(const wxKeyEvent& event);
