// Recognising the updater among the running processes.
#pragma once

#include <string>

// True when the base name of `imagePath` is the updater's ("OndixUpdate"), in any letter case.
bool IsUpdaterImage(const std::string& imagePath);

// True while a process whose image is the updater runs (processes whose image cannot be read,
// such as other users', are not looked at).
bool IsUpdaterRunning();
