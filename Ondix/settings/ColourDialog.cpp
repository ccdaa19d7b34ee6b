/*
 * Lets the user pick a colour from palette buttons or mix one from three numbers, with a preview
 * beside them. The three spin controls hold the current colour; the preview is only drawn from it.
 * A palette button goes through SetColour, which writes the numbers and the preview, while an
 * edited number goes through OnNumberChanged, which redraws the preview from Colour(). The caller
 * reads Colour() after the modal loop has ended and before the dialog is destroyed.
 */
#include "settings/ColourDialog.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "settings/OndixSettingsPage.h"
#include "shell/windows/AccessibleName.h"

namespace {

// Strong, well-separated colours for highlights and borders.
const char* const kPalette[] = {"#000000", "#FFFFFF", "#FF0000", "#FFFF00", "#00FF00", "#00FFFF",
                                "#0000FF", "#FF00FF", "#FF8000", "#009FE3", "#800000", "#808000",
                                "#008000", "#008080", "#000080", "#800080", "#808080"};
constexpr int kSwatchWidth = 48, kSwatchHeight = 32, kPreviewSize = 120;

// The outline is drawn over the fill with a transparent brush, so a white swatch still shows its
// edge on a white background.
wxBitmap Swatch(const wxColour& colour, int width, int height) {
    wxBitmap bitmap(width, height);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, width, height);
    return bitmap;
}

wxString Name(const wxColour& colour) { return colour.GetAsString(wxC2S_HTML_SYNTAX); }

}  // namespace

ColourDialog::ColourDialog(wxWindow* owner, const wxColour& initial)
    : wxDialog(owner, wxID_ANY, _("색상"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    // Set before the controls are created, since children take over the parent's font at creation.
    SetFont(SettingsFont(16, 700));
    // Only the three channels are copied: a wxColour comparison includes alpha, so a translucent
    // red would not match the palette's #FF0000 below.
    const wxColour opening(initial.Red(), initial.Green(), initial.Blue());

    // The palette: the opening colour, then the basic colours, each a button named by its colour.
    auto* palette = new wxGridSizer(6, 8, 8);
    // An opening colour that is in the palette is not listed twice: #FF0000 gives 17 buttons,
    // #123456 gives 18, three full rows of six.
    std::vector<wxColour> colours{opening};
    for (const char* code : kPalette)
        if (wxColour(code) != opening) colours.emplace_back(code);
    for (const wxColour& colour : colours) {
        auto* button = new wxButton(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        button->SetBitmap(Swatch(colour, kSwatchWidth, kSwatchHeight));
        SetAccessibleName(button, Name(colour));
        button->SetToolTip(Name(colour));
        button->Bind(wxEVT_BUTTON, [this, colour](wxCommandEvent&) { SetColour(colour); });
        palette->Add(button);
        paletteButtons.push_back(button);
    }

    // Red, green and blue as numbers beside the swatch of the colour they make.
    auto* numbers = new wxFlexGridSizer(2, 8, 12);
    auto addNumber = [&](const wxString& caption, wxSpinCtrl*& spin) {
        numbers->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL);
        spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0, 255, 0);
        SetAccessibleName(spin, caption);
        spin->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { OnNumberChanged(); });
        spin->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnNumberChanged(); });
        numbers->Add(spin, 0, wxEXPAND);
    };
    addNumber(_("빨강"), redSpin);
    addNumber(_("초록"), greenSpin);
    addNumber(_("파랑"), blueSpin);
    swatch = new wxStaticBitmap(this, wxID_ANY, Swatch(opening, kPreviewSize, kPreviewSize));
    auto* mixRow = new wxBoxSizer(wxHORIZONTAL);
    mixRow->Add(numbers, 0, wxALIGN_CENTER_VERTICAL);
    mixRow->AddSpacer(24);
    mixRow->Add(swatch, 0, wxALIGN_CENTER_VERTICAL);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(palette, 0, wxALL, 12);
    sizer->Add(mixRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(sizer);
    // The spin controls start at 0, so without this call Colour() would return black beside a
    // preview of the opening colour.
    SetColour(opening);
    paletteButtons.front()->SetFocus();
    CentreOnParent();
}

wxColour ColourDialog::Colour() const {
    return wxColour(static_cast<unsigned char>(redSpin->GetValue()), static_cast<unsigned char>(greenSpin->GetValue()),
                    static_cast<unsigned char>(blueSpin->GetValue()));
}

void ColourDialog::SetColour(const wxColour& colour) {
    redSpin->SetValue(colour.Red());
    greenSpin->SetValue(colour.Green());
    blueSpin->SetValue(colour.Blue());
    // Drawn from the argument, so the preview is right whether or not the SetValue calls send
    // events.
    swatch->SetBitmap(Swatch(colour, kPreviewSize, kPreviewSize));
}

void ColourDialog::OnNumberChanged() { swatch->SetBitmap(Swatch(Colour(), kPreviewSize, kPreviewSize)); }
