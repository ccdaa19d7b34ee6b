/*
 * Helpers for tests that need translated text or a picture of a window. The first replaces the
 * process-wide translations and loads one language's catalog, and the second lets a window paint,
 * then has an external program crop its rectangle out of the X root window.
 */
#include "largertext_test_support.h"

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/translation.h>
#include <wx/window.h>

#include "test_support.h"

namespace largertexttest {

bool UseCatalog(const std::string& language) {
    // wxTranslations::Set takes ownership and deletes the previous object, so a test may call this
    // again to change language.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(testsupport::binDir() + "/locale");
    translations->SetLanguage(language);
    return translations->AddCatalog("Ondix");
}

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    if (!window) return std::string();
    // Let the window paint: the toolkit draws on its frame clock, so give it a few frames.
    window->Refresh();
    // Thirty rounds of 10 ms give the window at least 300 ms.
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    window->Update();
    const wxRect rect = window->GetScreenRect();
    const std::string folder = testsupport::binDir() + "/../largertext-screens";
    testsupport::makeDirs(folder);
    const std::string path = folder + "/" + name + ".png";
    // The geometry is width x height + x + y: 660 by 210 at (100, 50) gives "660x210+100+50".
    const std::string crop = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                             std::to_string(rect.x) + "+" + std::to_string(rect.y);
    const testsupport::ProcessResult result =
        testsupport::runProcess({"import", "-window", "root", "-crop", crop, "+repage", path});
    return result.exitCode == 0 ? path : std::string();
}

}  // namespace largertexttest
