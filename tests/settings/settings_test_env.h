// What the settings tests share: a program folder, user data and home of the test's own, the fake
// platform back ends, the application's start-up (normal or sign-in-screen mode) and small helpers
// to act on the pages as the toolkit does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "OndixApp.h"
#include "platform/fake/fake_accessibility_state.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_processes.h"
#include "settings/ColourChoice.h"
#include "settings/OndixSettings.h"

class ScreenFeatureController;
#include "test_support.h"
#include "tests/shell/app/app_gui_support.h"

class wxWindow;
class OndixSettingsPage;

namespace settingstest {

using apptest::App;
using apptest::Pump;
using apptest::PumpFor;
using apptest::PumpUntil;

class SettingsEnv {
public:
    // `language`: the system language the start-up picks its catalog from ("ko", "en", "es").
    explicit SettingsEnv(const std::string& language = "ko");

    // The application's start-up with these arguments; the settings window exists afterwards.
    void Start(const std::vector<std::string>& args = {});
    OndixSettings* Window() const { return ExistingSettingsWindow(); }
    // Shows the window as the dashboard's settings button does and waits until it is mapped.
    void ShowWindow();
    // Selects a page in the list as a click on its row does.
    void SelectPage(int index);
    template <class Page>
    Page* PageAt(int index) const {
        return dynamic_cast<Page*>(Window()->Page(index));
    }

    // The message dialog's text while it is shown (empty otherwise) and its picture.
    wxString MessageText() const;
    bool MessageIsInformation() const;

    std::string Setting(const std::string& file) const;  // the text of an Ondix.ini

    std::string language_;
    testsupport::TempDir dir{"ondix-settings"};
    testsupport::ScopedEnv home;
    testsupport::ScopedEnv configHome;
    testsupport::ScopedEnv lang, all, messages, languageList;
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    std::shared_ptr<platform::FakeDesktop> desktop = std::make_shared<platform::FakeDesktop>();
    std::shared_ptr<platform::FakeProcesses> processes = std::make_shared<platform::FakeProcesses>();
    std::shared_ptr<platform::FakeAccessibilityState> accessibility =
        std::make_shared<platform::FakeAccessibilityState>();
    std::string programFolder() const { return dir / "prog"; }
    std::string userIni() const { return dir / "data/Ondix/Ondix.ini"; }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
};

// The translations of one language ("ko", "es", "en") from the built catalogs.
void UseCatalog(const std::string& language);

// Events as the toolkit sends them from a control.
void Click(wxWindow* control);             // button
void SetCheck(wxWindow* checkBox, bool value);  // check box clicked to `value`
void Choose(wxWindow* choice, int index);  // choice entry selected
// Types text into a text field as the user would: the whole new content, one change event.
void TypeInto(wxWindow* field, const wxString& text);
void StepSpin(wxWindow* spin, int value);     // an arrow step of a spin control to `value`
void ChooseRadio(wxWindow* radio, int index);  // a radio box's item chosen

// The colour dialog replaced by `chooser` while it lives.
struct ScopedColourChooser {
    explicit ScopedColourChooser(ColourChooser chooser);
    ~ScopedColourChooser();
};

// The running feature controller, and a number as the settings file holds it (-1 when absent).
ScreenFeatureController* Controller();
std::int32_t Stored(const char* key);

}  // namespace settingstest
