// The updater program: "--update" replaces the manifest's outdated items and starts the main
// program again; "--tesseract-lang=<code>" installs one recognition language's data. Exit codes:
// 255 (-1) for a refused start (no or another first argument, a second updater of the same user),
// 0 after an update run, and in language mode 0 when every file was installed, else 1.
//
// It runs as the user who started it, with the user's window, translations and files; the files go
// into the program folder through OndixAdmin, which alone is elevated, and only where the program
// folder is not the user's to write (see account/InstallerProcess.h).
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>

#include "MainProgram.h"
#include "OndixUpdateMain.h"
#include "base/DownloadedFiles.h"
#include "account/OndixAccount.h"
#include "platform/core/machine.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "shell/app/StepTrace.h"
#include "shell/config/ConfigStore.h"

namespace {

const char kLanguagePrefix[] = "--tesseract-lang=";

}  // namespace

class OndixUpdate : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;

    wxSingleInstanceChecker* instanceChecker = nullptr;
    wxLocale* uiLocale = nullptr;
    OndixUpdateMain* mainWindow = nullptr;

private:
    void SetUpTranslations();
};

bool OndixUpdate::OnInit() {
    CreateConfigLock();  // before anything reads the settings
    if (argc < 2) return false;
    const wxString first = argv[1];
    const bool updateMode = first == "--update";
    const bool languageMode = !updateMode && first.StartsWith(kLanguagePrefix);
    if (!updateMode && !languageMode) return false;
    if (languageMode) GetAccount();

    const std::string programFolder = platform::paths()->programFolder();
    if (::chdir(programFolder.c_str()) != 0) wxLogInfo("The program folder cannot be entered.");
    wxInitAllImageHandlers();

    // One updater per user: the lock lives in the user's data folder.
    const std::string lockFolder = UserDataFolder();
    const wxString lockName = wxString::Format("OndixUpdate-%u", static_cast<unsigned>(::getuid()));
    if (lockFolder.empty() || !MakeUserDataFolder()) return false;
    // A lock that is not the user's own (left by an earlier version that ran as root) belongs to no
    // updater of this user's, and would refuse every start: it goes.
    const std::string lockFile = lockFolder + "/" + lockName.utf8_string();
    struct stat lockInfo{};
    if (::lstat(lockFile.c_str(), &lockInfo) == 0 && (!S_ISREG(lockInfo.st_mode) || lockInfo.st_uid != ::getuid()))
        ::unlink(lockFile.c_str());
    instanceChecker = new wxSingleInstanceChecker;
    // A lock that cannot be made (a data folder the user may not write) ends the start as a second
    // instance does, without the toolkit's untranslated box, which would hold the process.
    bool alone = false;
    {
        wxLogNull quiet;
        alone = instanceChecker->Create(lockName, wxString::FromUTF8(lockFolder)) && !instanceChecker->IsAnotherRunning();
    }
    if (!alone) {
        TraceStep("updater second instance");
        delete instanceChecker;
        instanceChecker = nullptr;
        return false;
    }
    // The lock goes with the process, also when it ends without its destructors.
    ReleaseAtProcessEnd(instanceChecker);

    SetUpTranslations();
    mainWindow = new OndixUpdateMain(_("Ondix업데이트"), wxSize(400, 160));
    mainWindow->SetWindowStyle(wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP | wxCLIP_CHILDREN);
    mainWindow->programFolder = programFolder;
    mainWindow->Centre(wxBOTH);
    mainWindow->Raise();
    mainWindow->Show();
    mainWindow->SetFocus();
    SetTopWindow(mainWindow);

    mainWindow->updateMode = updateMode;
    mainWindow->languageMode = languageMode;
    if (languageMode) mainWindow->languageCode = first.Mid(std::strlen(kLanguagePrefix));
    TraceStep(updateMode ? "updater start update" : "updater start language");
    // A job with nothing to do ends here, and with it the process.
    mainWindow->StartWork();
    return true;
}

int OndixUpdate::OnRun() {
    const int code = wxApp::OnRun();
    EndUpdaterProcess(code);
}

void OndixUpdate::SetUpTranslations() {
    wxLogNull quiet;
    wxLocale::AddCatalogLookupPathPrefix(wxString::FromUTF8(platform::paths()->programFolder()) + "/locale");
    uiLocale = new wxLocale;
    uiLocale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    if (!uiLocale->AddCatalog("Ondix")) {
        delete uiLocale;
        uiLocale = new wxLocale;
        uiLocale->Init(wxLANGUAGE_ENGLISH, wxLOCALE_LOAD_DEFAULT);
        uiLocale->AddCatalog("Ondix");
    }
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

wxIMPLEMENT_APP_NO_MAIN(OndixUpdate);

int main(int argc, char** argv) {
    platform::setPaths(platform::makeSystemPaths());
    platform::setProcesses(platform::makeSystemProcesses());
    platform::setMachine(platform::makeSystemMachine());
    platform::setRegistry(platform::makeSystemRegistry());
    UseUpdaterInitialiser();
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
