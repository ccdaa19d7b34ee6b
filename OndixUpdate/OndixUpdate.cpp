// The updater program.
#include <wx/wx.h>

class OndixUpdateApp : public wxApp {
public:
    bool OnInit() override { return false; }
};

wxIMPLEMENT_APP(OndixUpdateApp);
