/*
 * Runs the application's own start-up in a temporary folder tree with fake platform back ends,
 * then lets a test drive the settings pages. The constructor must come first: it redirects the
 * environment and installs the fakes that OnInit will meet in Start. Window, ShowWindow and
 * SelectPage work on the settings window that Start leaves behind. The free helpers change a
 * control and then deliver its event by hand, since most toolkit setters change the value without
 * telling the handlers.
 */
#include "settings_test_env.h"

#include <unistd.h>

#include <clocale>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/simplebook.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "platform/automation/accessibility_state.h"
#include "platform/core/desktop.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "features/controller/ScreenFeatureController.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/ShowSequence.h"
#include "shell/app/OndixConductor.h"
#include "settings/PageListView.h"

namespace settingstest {

namespace {
// Adds a non-fatal failure, so a toolkit assertion fails the test but lets it run on instead of
// stopping at a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

std::string LocaleOf(const std::string& language) {
    if (language == "ko") return "ko_KR.UTF-8";
    if (language == "es") return "es_ES.UTF-8";
    return "en_US.UTF-8";
}
}  // namespace

// wxTranslations::Set takes ownership of the object and deletes the one set before. Texts already
// copied into controls keep their old language, so windows have to be built after this call.
void UseCatalog(const std::string& language) {
    std::setlocale(LC_CTYPE, "C.UTF-8");  // the message ids are UTF-8 texts, as in the program
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(testsupport::binDir() + "/locale"));
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxString::FromUTF8(language));
    translations->AddCatalog("Ondix");
    wxTranslations::Set(translations);
}

// The directory member is declared ahead of the environment members, so it exists when their paths
// are built from it. LC_ALL, LC_MESSAGES and LANGUAGE outrank LANG in choosing the message
// language, so they get no value here; otherwise the developer's own shell could decide it.
SettingsEnv::SettingsEnv(const std::string& language)
    : language_(language),
      home("HOME", dir / "home"),
      configHome("XDG_CONFIG_HOME", dir / "config"),
      lang("LANG", LocaleOf(language)),
      all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt),
      languageList("LANGUAGE", std::nullopt) {
    wxSetAssertHandler(&FailOnAssert);
    // The folders come before the link, which is created inside prog and needs it to exist.
    for (const char* folder : {"prog", "data/Ondix", "home", "config"}) testsupport::makeDirs(dir / folder);
    ::symlink((testsupport::binDir() + "/locale").c_str(), (dir / "prog/locale").c_str());
    paths->setExecutablePath(dir / "prog/Ondix");
    paths->setLocalAppDataFolder(dir / "data");
    processes->setCurrent(4242, ::getuid(), dir / "prog/Ondix");
    platform::setPaths(paths);
    platform::setDesktop(desktop);
    platform::setProcesses(processes);
    platform::setAccessibilityState(accessibility);
}

void SettingsEnv::Start(const std::vector<std::string>& args) {
    arguments_ = {"Ondix"};
    arguments_.insert(arguments_.end(), args.begin(), args.end());
    pointers_.clear();
    // The pointers refer to the strings' own buffers, so they are collected only once the list is
    // complete; growing it later could move the strings. With one extra argument, argc is 2, as
    // the program name comes first.
    for (std::string& a : arguments_) pointers_.push_back(a.data());
    App()->argc = static_cast<int>(pointers_.size());
    App()->argv.Init(App()->argc, pointers_.data());
    // A fatal assertion leaves only Start, not the calling test, which continues after it.
    ASSERT_TRUE(App()->OnInit());
    // This machine may lack the system language's C locale, which makes the start-up fall back to
    // English: the test's language is put in place and the window built again with it.
    UseCatalog(language_);
    DestroySettingsWindow();
    GetSettingsWindow();
    ASSERT_NE(Window(), nullptr);
    // The dashboard of a normal start takes the screen's centre; the tests look at the settings.
    if (App()->mainFrame) App()->mainFrame->Hide();
}

void SettingsEnv::ShowWindow() {
    OndixSettings* window = Window();
    BringWindowForward(window, [window] { window->FocusDefaultControl(); }, [window] { window->ReloadCurrentPage(); });
    PumpUntil([window] { return window->IsShownOnScreen(); });
    Pump();
}

void SettingsEnv::SelectPage(int index) {
    Window()->pageList->Select(index);
    // The wait is on the book, not the list, because the page has changed only when the book has
    // followed the selection.
    PumpUntil([&] { return Window()->pageBook->GetSelection() == index; });
}

wxString SettingsEnv::MessageText() const {
    OndixErrorDialog* dialog = App()->messageDialog;
    return dialog && dialog->IsShown() ? dialog->GetMessageText() : wxString();
}

// Unlike MessageText this does not ask whether the dialog is shown, so check the text as well.
bool SettingsEnv::MessageIsInformation() const {
    return App()->messageDialog && App()->messageDialog->showsInformation;
}

std::string SettingsEnv::Setting(const std::string& file) const { return testsupport::readFile(file); }

// ProcessEvent runs the handlers before it returns, so no pumping is needed for their direct
// effects. It does not look at whether the button is enabled or visible.
void Click(wxWindow* control) {
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void SetCheck(wxWindow* control, bool value) {
    auto* check = wxDynamicCast(control, wxCheckBox);
    check->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
    event.SetEventObject(check);
    event.SetInt(value ? 1 : 0);
    check->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxWindow* control, int index) {
    auto* choice = wxDynamicCast(control, wxChoice);
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// No event is built here: a second one would run the change handlers twice.
void TypeInto(wxWindow* control, const wxString& text) {
    auto* field = wxDynamicCast(control, wxTextCtrl);
    field->SetValue(text);  // reports the change as typing does
}

void StepSpin(wxWindow* control, int value) {
    auto* spin = wxDynamicCast(control, wxSpinCtrl);
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    // Reports what the control holds after applying its range, which may differ from the value
    // asked for.
    event.SetPosition(spin->GetValue());
    spin->GetEventHandler()->ProcessEvent(event);
}

void ChooseRadio(wxWindow* control, int index) {
    auto* radio = wxDynamicCast(control, wxRadioBox);
    radio->SetSelection(index);
    wxCommandEvent event(wxEVT_RADIOBOX, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(index);
    radio->GetEventHandler()->ProcessEvent(event);
}

ScopedColourChooser::ScopedColourChooser(ColourChooser chooser) { SetColourChooser(std::move(chooser)); }
// Clears the chooser instead of restoring an earlier one, so these scopes should not be nested.
ScopedColourChooser::~ScopedColourChooser() { SetColourChooser(nullptr); }

ScreenFeatureController* Controller() { return ScreenFeatureController::Published(); }

// A stored -1 and an absent key give the same result.
std::int32_t Stored(const char* key) {
    std::int32_t value = -1;
    ReadConfigLong(key, value, -1);
    return value;
}

}  // namespace settingstest
