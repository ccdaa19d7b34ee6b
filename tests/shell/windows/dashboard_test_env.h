// Helpers of the dashboard and dialog tests: each test runs in a process of its own with an
// OndixApp as the toolkit's application (tests/shell/app/app_gui_main.cpp), the fake platform back ends
// and a settings folder of its own.
#pragma once

#include <memory>
#include <string>

#include <wx/string.h>

#include "OndixApp.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_processes.h"
#include "test_support.h"
#include "tests/shell/app/app_gui_support.h"

class wxTopLevelWindow;
class wxWebView;
class wxWindow;

namespace dashtest {

// The application's window tests' helpers (tests/shell/app/app_gui_support.h).
using apptest::App;
using apptest::Pump;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Trace;

// The translations of one language ("en", "es", "ko", "vi") from the built catalogs, or none
// (the message ids themselves) with an empty code.
void UseCatalog(const std::string& language);

// Shown and mapped: waits until the toolkit has finished showing the window.
bool ShowAndWait(wxTopLevelWindow* window);

// Clicks a button as the toolkit does (a button event from the control).
void Click(wxWindow* button);
// A key as the dialogs' char hook sees it.
void PressKey(wxWindow* window, int keyCode, bool control = false, bool shift = false);

// The text of the page a web view shows (empty while it has none).
wxString PageText(wxWebView* view);

// Fake paths with a settings folder of the test's own, the configuration lock, fake processes.
class Environment {
public:
    Environment();
    void WriteSetting(const std::string& group, const std::string& key, const std::string& value);

    testsupport::TempDir dir{"ondix-dashboard"};
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    std::shared_ptr<platform::FakeProcesses> processes = std::make_shared<platform::FakeProcesses>();
};

}  // namespace dashtest
