/*
 * Builds the text-recognition page, where the user picks an engine and a language and can fetch
 * missing language data. The constructor leaves both lists empty; LoadSettings fills them from the
 * stored engine and decides whether the download button shows. For the two known engines it keeps
 * `languages` in the same order as the language list, so a list position is also an index into
 * that vector. Changing either choice stores the value and runs LoadSettings again, as does a
 * successful download, which runs the updater as a separate process.
 */
#include "settings/pages/OndixOCRPage.h"

#include <regex>
#include <sys/stat.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "OndixApp.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "settings/ProgramRun.h"
#include "settings/SettingsLockDown.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/AccessibleName.h"
#include "shell/windows/UpdaterProcess.h"

namespace {

// These numbers are at once the stored engine setting, the position in engineNames and the
// argument for GetOcrLanguages, so they have to change together.
constexpr int kPlatformEngine = 0;
constexpr int kTesseractEngine = 1;

// Returns an empty string when the value is not an object, or the field is absent or not a string,
// because reading it directly would throw. Callers can pass entries of the list unchecked.
wxString TextField(const web::json::value& object, const char* name) {
    if (!object.is_object() || !object.has_string_field(name)) return wxString();
    return wxString::FromUTF8(object.at(name).as_string());
}

// Tests presence only; the size and content of the file are not looked at.
bool FileExists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// ISO 639-2 codes of the user-interface languages the program ships, and a few neighbours.
wxString ThreeLetterCode(const wxString& twoLetter) {
    // Chinese is the exception to the three-letter form: "zh" gives "chi_sim".
    static const std::pair<const char*, const char*> codes[] = {
        {"en", "eng"}, {"es", "spa"}, {"ko", "kor"}, {"vi", "vie"}, {"de", "deu"}, {"fr", "fra"},
        {"it", "ita"}, {"ja", "jpn"}, {"pt", "por"}, {"ru", "rus"}, {"zh", "chi_sim"}};
    for (const auto& [two, three] : codes)
        if (twoLetter == two) return three;
    // A language outside the table gives an empty code, which matches no list entry, so nothing is
    // preselected.
    return wxString();
}

// Without an application object the message is dropped silently.
void ShowMessage(const wxString& text, bool information) {
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(text, information);
}

}  // namespace

OndixOCRPage::OndixOCRPage(wxWindow* parent) : OndixSettingsPage(parent) {
    // The order must follow the engine numbers above: position 0 is the platform's engine, 1 is
    // tesseract.
    engineNames = {"Windows", "Tesseract"};
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // lockDownNotice stays null when settings are not locked down.
    if (IsSettingsLockedDown()) {
        lockDownNotice = CreateNoticeLine(this, _("로그인화면잠금안내"), 560);
        mainSizer->Add(lockDownNotice, 0, wxEXPAND | wxALL, 5);
    }

    auto* ocrBox = new wxStaticBoxSizer(wxVERTICAL, this, _("OCR"));
    wxWindow* box = ocrBox->GetStaticBox();
    ocrBox->AddSpacer(5);
    auto* engineRow = new wxBoxSizer(wxHORIZONTAL);
    engineRow->AddSpacer(5);
    engineRow->Add(new wxStaticText(box, wxID_ANY, _("종류")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    engineRow->AddSpacer(5);
    engineChoice = new wxChoice(box, wxID_ANY);
    engineRow->Add(engineChoice, 1, wxEXPAND);
    engineRow->AddSpacer(5);
    ocrBox->Add(engineRow, 0, wxEXPAND | wxALL, 5);
    ocrBox->AddSpacer(10);

    languageRow = new wxBoxSizer(wxHORIZONTAL);
    languageRow->AddSpacer(5);
    languageRow->Add(new wxStaticText(box, wxID_ANY, _("언어")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    languageRow->AddSpacer(5);
    languageChoice = new wxChoice(box, wxID_ANY);
    languageRow->Add(languageChoice, 1, wxEXPAND);
    downloadButton = new wxButton(box, wxID_ANY, _("다운로드"));
    downloadButton->SetToolTip(_("다운로드"));
    // Marks the button with the system's elevation symbol; this alone raises no rights.
    downloadButton->SetAuthNeeded();
    downloadButton->Hide();
    // Under lock-down the button may still be shown when data is missing, but it cannot be
    // pressed.
    downloadButton->Enable(!IsSettingsLockedDown());
    languageRow->Add(downloadButton, 0, wxLEFT, 5);
    languageRow->AddSpacer(5);
    ocrBox->Add(languageRow, 0, wxEXPAND | wxALL, 5);
    ocrBox->AddSpacer(5);
    mainSizer->Add(ocrBox, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* screenBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("스크린"));
    wxWindow* screen = screenBox->GetStaticBox();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    ocrForMouseCheck = new wxCheckBox(screen, wxID_ANY, _("마우스포인터추적에OCR기능사용"));
    column->Add(ocrForMouseCheck);
    column->AddSpacer(8);
    ocrForFocusCheck = new wxCheckBox(screen, wxID_ANY, _("키보드포커스추적에OCR기능사용"));
    column->Add(ocrForFocusCheck);
    column->AddSpacer(10);
    screenBox->AddSpacer(10);
    screenBox->Add(column, 1, wxEXPAND);
    screenBox->AddSpacer(10);
    mainSizer->Add(screenBox, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    FinishLayout(mainSizer);

    SetAccessibleName(engineChoice, CaptionInGroup(_("OCR"), _("종류")));
    SetAccessibleName(languageChoice, CaptionInGroup(_("OCR"), _("언어")));

    // One page-level handler serves both choices and tells them apart by the event's source.
    Bind(wxEVT_CHOICE, &OndixOCRPage::OnOcrChoice, this);
    ocrForMouseCheck->Bind(wxEVT_CHECKBOX, &OndixOCRPage::OnOcrForMouseCheck, this);
    ocrForFocusCheck->Bind(wxEVT_CHECKBOX, &OndixOCRPage::OnOcrForFocusCheck, this);
    downloadButton->Bind(wxEVT_BUTTON, &OndixOCRPage::OnDownloadLanguage, this);
}

OndixOCRPage::~OndixOCRPage() = default;

bool OndixOCRPage::IsValidLanguageCode(const wxString& code) {
    // The whole text must match, so "chi_sim" and "kor+eng" pass, while an empty code, a space, a
    // slash or a non-ASCII letter fails.
    static const std::regex pattern("^[A-Za-z0-9_+-]{1,32}$");
    return std::regex_match(code.utf8_string(), pattern);
}

wxString OndixOCRPage::StoredOrDefaultLanguage(int engine) const {
    // A stored language wins; the fallbacks below are only returned, so they keep following the
    // user-interface language until the user picks one.
    wxString stored = GetOcrLanguage(engine);
    if (!stored.empty()) return stored;
    OndixApp* app = OndixApp::Get();
    if (!app || !app->locale) return stored;
    // The first two letters of the locale name select the code: "ko_KR" becomes "ko", then "kor".
    if (engine == kTesseractEngine) return ThreeLetterCode(app->locale->GetCanonicalName().Left(2));
    if (engine == kPlatformEngine) return app->locale->GetSysName();
    return stored;
}

// Rebuilds everything shown from the stored settings, so handlers must store their value before
// calling it.
void OndixOCRPage::LoadSettings() {
    const std::int32_t engine = GetOcrEngine();
    engineChoice->Clear();
    for (const wxString& name : engineNames) engineChoice->Append(name);
    // A stored engine number outside the list shows as no selection instead of being passed to the
    // control.
    engineChoice->SetSelection(engine >= 0 && engine < static_cast<std::int32_t>(engineNames.size()) ? engine
                                                                                                       : wxNOT_FOUND);
    const wxString stored = StoredOrDefaultLanguage(engine);
    ScreenFeatureController* controller = ScreenFeatureController::Published();

    languageChoice->Clear();
    int selected = wxNOT_FOUND;
    if (engine == kTesseractEngine || engine == kPlatformEngine) {
        languages.clear();
        // With no controller the list is a null value, which fails the array test below and leaves
        // the language list empty.
        const web::json::value list = controller ? controller->GetOcrLanguages(engine) : web::json::value::null();
        const std::string program = platform::paths()->programFolder();
        if (list.is_array()) {
            for (const web::json::value& item : list.as_array()) {
                Language language;
                if (engine == kTesseractEngine) {
                    language.code = TextField(item, "code");
                    // Code "kor" with name "Korean" is shown as "kor - Korean".
                    language.shown = wxString::Format("%s - %s", language.code, TextField(item, "name"));
                    // The paths are joined as program folder, "path", a slash and "name". No
                    // separator is added between the first two, so one of them has to bring it.
                    if (item.is_object() && item.has_array_field("file"))
                        for (const web::json::value& file : item.at("file").as_array())
                            language.files.push_back(program + TextField(file, "path").utf8_string() + "/" +
                                                     TextField(file, "name").utf8_string());
                } else {
                    language.code = TextField(item, "LanguageTag");
                    language.shown = TextField(item, "NativeName");
                }
                // An entry without a code matches no stored language.
                if (!language.code.empty() && stored.StartsWith(language.code))
                    selected = static_cast<int>(languages.size());
                // The selected index was taken from the size before this push, so it is this
                // entry's own position. The match is by prefix: a stored "en-US" fits an entry
                // "en" as well as "en-US", and the last fitting entry stays selected.
                languages.push_back(std::move(language));
            }
        }
        // The button follows the selected entry: shown when one of its files is missing.
        bool missing = false;
        if (engine == kTesseractEngine && selected != wxNOT_FOUND)
            for (const std::string& file : languages[selected].files)
                if (!FileExists(file)) {
                    missing = true;
                    break;
                }
        // Runs on each reload, so the button disappears again once all the files of the selected
        // language exist.
        downloadButton->Show(missing);
    }
    for (const Language& language : languages) languageChoice->Append(language.shown);
    if (engine != kTesseractEngine && engine != kPlatformEngine) languageChoice->Clear();
    // Selecting from code raises no choice event, so this does not lead back into OnOcrChoice.
    if (selected != wxNOT_FOUND) languageChoice->SetSelection(selected);
    // Showing or hiding the button changes the room left for the choice beside it, so the row is
    // laid out again.
    languageRow->Layout();

    ocrForMouseCheck->SetValue(GetMonUseOcrForMouse());
    ocrForFocusCheck->SetValue(GetMonUseOcrForFocus());
    RelayoutPage();
}

void OndixOCRPage::OnOcrChoice(wxCommandEvent& event) {
    const int n = event.GetSelection();
    if (!event.GetEventObject() || n == wxNOT_FOUND) return;
    if (event.GetEventObject() == engineChoice) {
        if (n >= static_cast<int>(engineNames.size())) return;
        WriteConfigLong("/OCR/engine", n);
        // The languages differ by engine, so the list is rebuilt for the one just stored.
        LoadSettings();
    } else if (event.GetEventObject() == languageChoice) {
        if (n >= static_cast<int>(languages.size())) return;
        // The engine is read from the settings, the same source LoadSettings used to fill
        // `languages`, so the code is stored under the engine it belongs to.
        const std::int32_t engine = GetOcrEngine();
        if (engine == kPlatformEngine)
            SetOcrLanguage(kPlatformEngine, languages[n].code);
        else if (engine == kTesseractEngine)
            WriteConfigString("/OCR/Tesseract/language", languages[n].code);
        // The new language may lack data files, so the reload decides afresh whether to offer the
        // download.
        LoadSettings();
    }
}

void OndixOCRPage::OnOcrForMouseCheck(wxCommandEvent&) {
    const bool value = ocrForMouseCheck->GetValue();
    SetMonUseOcrForMouse(value);
    // The setting is already stored at this point; the live flag is changed only if a controller
    // is published.
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) controller->useOcrForMouse = value;
}

void OndixOCRPage::OnOcrForFocusCheck(wxCommandEvent&) {
    const bool value = ocrForFocusCheck->GetValue();
    SetMonUseOcrForFocus(value);
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) controller->useOcrForFocus = value;
}

void OndixOCRPage::OnDownloadLanguage(wxCommandEvent&) {
    // Repeats the lock-down test made when the button was created, so the handler does not depend
    // on the button's state.
    if (IsSettingsLockedDown()) return;
    // With nothing selected the index is -1 and the code stays empty. The check below requires at
    // least one character, so this case ends in the failure message and no process is started.
    const int selection = languageChoice->GetSelection();
    const wxString code =
        selection >= 0 && selection < static_cast<int>(languages.size()) ? languages[selection].code : wxString();
    // The code comes from a file: only a plain language code goes on the updater's command line.
    if (!IsValidLanguageCode(code)) {
        ShowMessage(_("다운로드에실패하였습니다"), false);
        return;
    }
    const std::string updater = UpdaterPath(platform::paths()->programFolder());
    const std::string argument = "--tesseract-lang=" + code.utf8_string();
    // The updater is a separate process, so pending settings are written out before it starts.
    WriteBackAllSettings();
    // The path and argument are captured by value, so the task owns its copies. Only exit code 0
    // counts as success.
    const bool success = RunBehindProgress(this, _("다운로드중"), [updater, argument] {
        return platform::processes()->startAndWait(updater, {argument}, false).exitedWith(0);
    });
    if (success) {
        ShowMessage(_("다운로드완료"), true);
        // Looks at the files again: the download button goes away because they are found, not
        // because the updater reported success.
        LoadSettings();
    } else {
        ShowMessage(_("다운로드에실패하였습니다"), false);
    }
}
