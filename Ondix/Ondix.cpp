// The main program: application object and entry.
#include <wx/wx.h>

class OndixApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Ondix", wxDefaultPosition, wxSize(800, 600));
        frame->Centre();
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(OndixApp);
