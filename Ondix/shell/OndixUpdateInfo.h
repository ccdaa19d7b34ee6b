// The update question: offers the newer installer that was downloaded. OK runs the stored result
// callback; Cancel and the close box only hide it. Built once, hidden, with the main frame as parent.
#pragma once

#include <wx/dialog.h>

#include "shell/OndixDialog.h"  // DialogResultCallback

class wxStaticText;

class OndixUpdateInfo : public wxDialog {
public:
    explicit OndixUpdateInfo(wxWindow* parent);
    ~OndixUpdateInfo() override;

    // The version on offer, as shown.
    void SetVersionText(const wxString& version);

    wxStaticText* versionText = nullptr;
    DialogResultCallback resultCallback;
};
