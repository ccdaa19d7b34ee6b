// The text-recognition page: the engine (the platform's recognition or tesseract), its language,
// the download of missing tesseract language data through the updater, and recognition for
// reading under the pointer and at the keyboard focus.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "settings/OndixSettingsPage.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxStaticText;

class OndixOCRPage : public OndixSettingsPage {
public:
    explicit OndixOCRPage(wxWindow* parent);
    ~OndixOCRPage() override;

    void LoadSettings() override;

    // The language code handed to the updater: letters, digits, "_", "+" and "-", 1 to 32 of them.
    static bool IsValidLanguageCode(const wxString& code);

    std::vector<wxString> engineNames;
    wxChoice* engineChoice = nullptr;
    wxChoice* languageChoice = nullptr;
    wxButton* downloadButton = nullptr;
    wxCheckBox* ocrForMouseCheck = nullptr;
    wxCheckBox* ocrForFocusCheck = nullptr;
    wxStaticText* lockDownNotice = nullptr;
    wxBoxSizer* languageRow = nullptr;

    // The entries of the language list shown: what each stands for.
    struct Language {
        wxString shown;
        wxString code;                     // "LanguageTag" or "code"
        std::vector<std::string> files;    // tesseract: the full paths of its data files
    };
    std::vector<Language> languages;

private:
    void OnOcrChoice(wxCommandEvent& event);
    void OnOcrForMouseCheck(wxCommandEvent& event);
    void OnOcrForFocusCheck(wxCommandEvent& event);
    void OnDownloadLanguage(wxCommandEvent& event);
    // The stored language of `engine`, or the default of the user-interface language (not stored).
    wxString StoredOrDefaultLanguage(int engine) const;
};
