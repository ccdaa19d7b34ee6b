#include "settings/pages/PageGroups.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

wxCheckBox* NewCheck(wxWindow* parent, const wxString& label) {
    return new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "check");
}

wxStaticBoxSizer* CheckGroup(wxWindow* page, const wxString& label, std::initializer_list<wxString> labels,
                             std::initializer_list<wxCheckBox**> members) {
    auto* group = new wxStaticBoxSizer(wxHORIZONTAL, page, label);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    auto member = members.begin();
    bool first = true;
    for (const wxString& text : labels) {
        if (!first) column->AddSpacer(8);
        first = false;
        **member = NewCheck(group->GetStaticBox(), text);
        column->Add(**member, 0);
        ++member;
    }
    column->AddSpacer(10);
    group->AddSpacer(10);
    group->Add(column, 1, wxEXPAND);
    group->AddSpacer(10);
    return group;
}
