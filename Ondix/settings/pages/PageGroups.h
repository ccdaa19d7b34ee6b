// Small builders the settings pages share: check boxes, a group box around a column of them, and
// radio groups.
#pragma once

#include <initializer_list>

#include <wx/string.h>

class wxCheckBox;
class wxRadioBox;
class wxSizer;
class wxStaticBoxSizer;
class wxWindow;

// A check box with the window name "check".
wxCheckBox* NewCheck(wxWindow* parent, const wxString& label);

// A group box around a column of new check boxes, 10 pixels in from both sides, with 10 pixels
// above and below the column and 8 between its boxes; each new box is written to its member.
wxStaticBoxSizer* CheckGroup(wxWindow* page, const wxString& label, std::initializer_list<wxString> labels,
                             std::initializer_list<wxCheckBox**> members);

// A radio group: a box titled `label` holding one button per choice, `columns` side by side. Its
// buttons stand in the accessibility tree in their order on the screen (row by row, left to
// right), so that a screen reader meets the first choice as the first of the group.
wxRadioBox* NewRadioGroup(wxWindow* parent, const wxString& label, std::initializer_list<wxString> choices,
                          int columns);
