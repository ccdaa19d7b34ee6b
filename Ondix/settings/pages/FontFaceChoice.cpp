/*
 * Shows a modal list of the installed font faces and hands back the name of the picked one.
 * ChooseFontFace is the way in: it either passes the call to a replacement chooser kept in one
 * shared slot, or runs FontFaceDialog itself. The dialog takes its names from InstalledFaceNames
 * and keeps them in the order of its rows, so a row number serves as an index into that array.
 */
#include "settings/pages/FontFaceChoice.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fontenum.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include "settings/ColourChoice.h"
#include "settings/OndixSettingsPage.h"
#include "shell/windows/AccessibleName.h"

namespace {

// The face name as text of the list's markup.
wxString QuoteMarkup(const wxString& text) {
    wxString quoted;
    // A raw '&' or '<' in a face name would break the markup of its row. "A&B" becomes "A&amp;B";
    // the quotes are replaced too because the name also stands inside an attribute.
    for (const wxUniChar c : text) {
        switch (static_cast<wchar_t>(c)) {
        case '&': quoted += "&amp;"; break;
        case '<': quoted += "&lt;"; break;
        case '>': quoted += "&gt;"; break;
        case '"': quoted += "&quot;"; break;
        case '\'': quoted += "&apos;"; break;
        default: quoted += c;
        }
    }
    return quoted;
}

FontFaceChooser& Chooser() {
    // Built on the first call and shared by ChooseFontFace and SetFontFaceChooser. An empty
    // function tests false, which selects the built-in dialog.
    static FontFaceChooser chooser;
    return chooser;
}

// The list: one text column whose rows are drawn in their own face (markup of the native list, so
// screen readers still read each row's text).
class FontFaceDialog : public wxDialog {
public:
    FontFaceDialog(wxWindow* owner, const wxString& initial)
        : wxDialog(owner, wxID_ANY, _("글꼴"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        SetFont(SettingsFont(16, 700));
        faces_ = InstalledFaceNames();
        list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(480, 360),
                                       wxDV_SINGLE | wxDV_NO_HEADER);
        // The column gets a renderer of its own because markup has to be switched on there;
        // otherwise the rows would show the tags as text.
        auto* renderer = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
        renderer->EnableMarkup(true);
        list_->AppendColumn(new wxDataViewColumn(_("글꼴"), renderer, 0, 440));
        int selected = wxNOT_FOUND;
        for (std::size_t i = 0; i < faces_.size(); ++i) {
            const wxString escaped = QuoteMarkup(faces_[i]);
            wxVector<wxVariant> row;
            row.push_back(wxVariant("<span font_family=\"" + escaped + "\">" + escaped + "</span>"));
            list_->AppendItem(row);
            // The match ignores case and the first one wins. Without a match no row is selected.
            if (faces_[i].CmpNoCase(initial) == 0 && selected == wxNOT_FOUND) selected = static_cast<int>(i);
        }
        // The table's name goes on the table itself, not only on the frame around it.
        SetAccessibleName(list_, _("글꼴"));
        if (GtkWidget* table = list_->GtkGetTreeView())
            atk_object_set_name(gtk_widget_get_accessible(table), _("글꼴").utf8_str());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list_, 1, wxEXPAND | wxALL, 10);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
        SetSizerAndFit(sizer);
        if (selected != wxNOT_FOUND) {
            list_->SelectRow(selected);
            list_->EnsureVisible(list_->RowToItem(selected));
        }
        // Double-clicking a row or pressing Enter on it confirms like OK.
        list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { EndModal(wxID_OK); });
        list_->SetFocus();
        CentreOnParent();
    }

    wxString SelectedFace() const {
        // The row is -1 when nothing is selected, which gives an empty name here.
        const int row = list_->GetSelectedRow();
        return row >= 0 && row < static_cast<int>(faces_.size()) ? faces_[row] : wxString();
    }

private:
    wxArrayString faces_;
    wxDataViewListCtrl* list_ = nullptr;
};

}  // namespace

wxArrayString InstalledFaceNames() {
    wxArrayString faces;
    for (const wxString& face : wxFontEnumerator::GetFacenames())
        if (!face.empty() && !face.StartsWith("@")) faces.Add(face);
    faces.Sort([](const wxString& a, const wxString& b) { return a.CmpNoCase(b); });
    wxArrayString unique;
    // Only the last kept name is compared, so this depends on the sort above. The comparison heeds
    // case, so "Abc" and "ABC" both stay.
    for (const wxString& face : faces)
        if (unique.empty() || unique.Last() != face) unique.Add(face);
    return unique;
}

wxString ChooseFontFace(wxWindow* owner, const wxString& initial) {
    if (Chooser()) return Chooser()(owner, initial);
    // Taken before the dialog opens, because the dialog moves the focus to its list.
    wxWindow* focused = wxWindow::FindFocus();
    wxString chosen;
    {
        // The inner block destroys the dialog before the focus is given back.
        FontFaceDialog dialog(owner, initial);
        ConfirmOnDeactivation(&dialog);
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.SelectedFace();
    }
    GiveFocusBack(owner, focused);
    return chosen.empty() ? initial : chosen;
}

void SetFontFaceChooser(FontFaceChooser chooser) { Chooser() = std::move(chooser); }
