// The program's small question dialog: a picture, a message, OK and, with wxCANCEL in the flags, a
// Cancel button. OK runs the stored result callback and nothing else; Cancel, Esc, Ctrl+W and the
// close box only hide it. Built once, hidden, and shown modelessly as often as needed.
// OndixErrorDialog adds SetMessage: the program's single message box.
#pragma once

#include <functional>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxStaticBitmap;
class wxStaticText;

using DialogResultCallback = std::function<void()>;

class OndixDialog : public wxDialog {
public:
    // The parent is not used: the dialog is always a top-level window of its own.
    OndixDialog(wxWindow* parent, const wxString& message, const wxString& title, long flags);
    ~OndixDialog() override;

    // The pictures the constructor loads, for decoding ahead (ResourceImages.h).
    static std::vector<wxString> ImageNames();

    // The message as shown.
    wxString GetMessageText() const;

    wxStaticBitmap* iconView = nullptr;
    wxStaticText* messageText = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;  // only with wxCANCEL
    DialogResultCallback resultCallback;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

protected:
    void FitToContent();
};

class OndixErrorDialog : public OndixDialog {
public:
    OndixErrorDialog(wxWindow* parent, const wxString& message, const wxString& title, long flags);

    // Replaces the message and the picture (information or error). Does not show the dialog.
    void SetMessage(const wxString& text, bool information);
    bool showsInformation = false;
};
