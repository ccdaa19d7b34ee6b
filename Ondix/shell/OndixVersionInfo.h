// The release-notes dialog, shown once after the program was updated. Built once, hidden, with
// the main frame as parent.
#pragma once

#include <wx/dialog.h>

class OndixVersionInfo : public wxDialog {
public:
    explicit OndixVersionInfo(wxWindow* parent);
};
