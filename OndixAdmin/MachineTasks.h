// OndixAdmin's one-shot tasks: the settings copy for the sign-in screen and the machine's
// sign-in-screen list. Each returns the process's exit code: 1 when it succeeded, 2 otherwise.
#pragma once

#include <string>

// Reads the copy from standard input (at most a settings file's size) and writes it to Ondix.ini in
// the open program folder with `octalMode` ("644", "0640", ...), never more open than that.
int RunSettingsCopyTask(int programFolder, const std::string& octalMode);

// Adds the program to the machine's list of assistive technologies, or removes it, and reads the
// list back: 1 when it now holds (or no longer holds) the program.
int RunSignInScreenTask(bool on);
