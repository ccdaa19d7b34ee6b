#include "settings/OndixSettingsPage.h"

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

OndixSettingsPage::OndixSettingsPage(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL, "panel") {}

OndixSettingsPage::~OndixSettingsPage() = default;

void OndixSettingsPage::UsePageFont(int points, int weight) {
    SetFont(wxFont(wxFontInfo(points).Family(wxFONTFAMILY_MODERN).FaceName("Arial").Weight(weight)));
}

void OndixSettingsPage::FinishLayout(wxSizer* sizer) {
    SetSizer(sizer);
    SetScrollRate(10, 10);
    FitInside();
}

void OndixSettingsPage::RelayoutPage() {
    Layout();
    FitInside();
    Refresh();
}

wxStaticText* CreateNoticeLine(wxWindow* parent, const wxString& text, int wrapWidth) {
    auto* line = new wxStaticText(parent, wxID_ANY, text);
    line->SetForegroundColour(wxColour("#0000ff"));
    line->Wrap(wrapWidth);
    return line;
}
