// What the window tests of the larger-text window and the screen panel share.
#pragma once

#include <string>

class wxWindow;

namespace largertexttest {

// Uses the program's catalog of a language ("en", "ko", ...) from the program folder.
bool UseCatalog(const std::string& language);

// Saves what the screen shows of a window as <build folder>/largertext-screens/<name>.png and
// returns the file's path (empty when it could not be taken).
std::string SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace largertexttest
