/*
 * Puts a notice and a close button on a new panel in the given frame; a click goes to the frame's
 * OnCloseButton, which closes that frame.
 */
#include "shell/windows/NotAvailableNotice.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "shell/windows/OndixFrame.h"

wxButton* FillWithNotAvailableNotice(OndixFrame* frame, const wxString& notice) {
    auto* panel = new wxPanel(frame);
    auto* text = new wxStaticText(panel, wxID_ANY, notice);
    auto* closeButton = new wxButton(panel, wxID_ANY, _("닫기"));
    closeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnCloseButton, frame);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Equal stretch here and at the end keeps the pair centred vertically.
    column->AddStretchSpacer();
    column->Add(text, 0, wxALIGN_CENTER | wxALL, 16);
    column->Add(closeButton, 0, wxALIGN_CENTER | wxALL, 16);
    column->AddStretchSpacer();
    panel->SetSizer(column);
    return closeButton;
}
