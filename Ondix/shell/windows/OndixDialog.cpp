/*
 * Builds a dialog from a picture, a message and its buttons, and keeps its size in step with the
 * text. A size event of the message wraps it when it is too wide and fits the dialog again;
 * showing the dialog repeats the fit. OK leaves everything to resultCallback, while Cancel and the
 * close keys end a modal run or close a modeless dialog. OndixErrorDialog reuses the same controls
 * and exchanges their content.
 */
#include "shell/windows/OndixDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "shell/windows/DialogParts.h"
#include "shell/windows/OndixFrame.h"
#include "shell/windows/ResourceImages.h"

namespace {

const wxSize kPictureSize(60, 60);

// The dialog pictures ("question", "info", "error") at 60 x 60: they are stored at 120 x 120, and
// the build's half-size copies are these pictures already scaled.
wxBitmap Picture(const wxString& name) {
    // A 120 x 120 picture has a 60 x 60 half and is returned at once. A 100 x 100 one would give
    // 50 x 50, so the full picture is scaled instead, which keeps more detail than enlarging the
    // half.
    const wxBitmap half = LoadHalfSizeBitmap(name);
    if (!half.IsOk() || half.GetSize() == kPictureSize) return half;
    return ScaleImage(LoadResourceImage(name), kPictureSize);
}

// Texts wider than this are wrapped, so that the dialog stays readable on the screen.
constexpr int kWrapWidth = 800;

}  // namespace

// Only the constructor's picture; "info" and "error" are first loaded by SetMessage.
std::vector<wxString> OndixDialog::ImageNames() { return {"question"}; }

OndixDialog::OndixDialog(wxWindow* /*parent*/, const wxString& message, const wxString& title, long flags)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, "dialog") {
    // Comes before the first Picture call, since wxWidgets decodes an image format only once its
    // handler is registered.
    InstallImageHandlers();
    // The heaviest weight: GTK's style sheets take 900 at most (1000 leaves the font unset).
    SetFont(wxFont(18, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_HEAVY, false, "Arial"));
    wxIcon icon = LoadAppIcon();
    if (icon.IsOk()) SetIcon(icon);

    iconView = new wxStaticBitmap(this, wxID_ANY, Picture("question"), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticBitmap");
    messageText = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    // The id is wxID_ANY, not wxID_OK, so wxDialog's built-in OK handling does not close the
    // dialog; only OnOK runs.
    okButton = new wxButton(this, wxID_ANY, _("OK"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    okButton->Bind(wxEVT_BUTTON, &OndixDialog::OnOK, this);
    // Without wxCANCEL, cancelButton stays null, so code that uses it must check first, as the
    // layout below does.
    if (flags & wxCANCEL) {
        cancelButton = new wxButton(this, wxID_ANY, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");
        cancelButton->Bind(wxEVT_BUTTON, &OndixDialog::OnCancel, this);
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(iconView, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    top->AddSpacer(8);
    top->Add(messageText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(okButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    if (cancelButton) {
        buttons->AddSpacer(16);
        buttons->Add(cancelButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    }
    buttons->AddStretchSpacer();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, 16);
    column->Add(buttons, 0, wxEXPAND | wxALL, 16);
    SetSizer(column);
    FitToContent();

    // Bound on the label, so OnSize gets the size of the text, not of the dialog.
    messageText->Bind(wxEVT_SIZE, &OndixDialog::OnSize, this);
    // The char hook sees a key before the focused button does, so the close keys work wherever the
    // focus is.
    Bind(wxEVT_CHAR_HOOK, &OndixDialog::OnKeyDown, this);
    // The text's final size is known once the window exists on the screen: lay out again then.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            FitToContent();
            Layout();
        }
        event.Skip();
    });
    okButton->SetFocus();
    okButton->SetDefault();
}

OndixDialog::~OndixDialog() { resultCallback = nullptr; }

// Undoes the escaping of SetLabelText: "A & B" is stored as "A && B" and comes back as "A & B".
wxString OndixDialog::GetMessageText() const { return messageText->GetLabelText(); }

void OndixDialog::FitToContent() { FitDialogToLayout(this); }

// Neither hides the dialog nor ends a modal run; the callback has to do that. With no callback
// set, OK has no effect.
void OndixDialog::OnOK(wxCommandEvent& event) {
    if (resultCallback) {
        DialogResultCallback callback = resultCallback;  // the callback may replace itself
        callback();
    }
}

void OndixDialog::OnCancel(wxCommandEvent& event) {
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Close();
}

// A modal run ended by key returns 0, not the wxID_CANCEL of the Cancel button. Other keys are
// skipped on, so Tab and Enter keep working.
void OndixDialog::OnKeyDown(wxKeyEvent& event) {
    if (IsCloseKey(event)) {
        if (IsModal())
            EndModal(0);
        else
            Close();
        return;
    }
    event.Skip();
}

void OndixDialog::OnSize(wxSizeEvent& event) {
    // Wrapping changes the text's size again, which comes back here below the limit.
    if (event.GetSize().x > kWrapWidth) messageText->Wrap(kWrapWidth);
    FitToContent();
    event.Skip();
}

OndixErrorDialog::OndixErrorDialog(wxWindow* parent, const wxString& message, const wxString& title, long flags)
    : OndixDialog(parent, message, title, flags) {}

// The fit comes last because it needs the new text's size; a message wider than the limit is
// wrapped by OnSize.
void OndixErrorDialog::SetMessage(const wxString& text, bool information) {
    showsInformation = information;
    iconView->SetBitmap(Picture(information ? "info" : "error"));
    iconView->Refresh(true);
    iconView->Layout();
    messageText->SetLabelText(text);
    messageText->Refresh(true);
    messageText->Layout();
    GetSizer()->Layout();
    Layout();
    FitToContent();
}
