// The desktop's autostart entry, the Linux side of "start after signing in": a desktop entry in
// $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart) that starts the program by its
// absolute path with "--ease-of-access", as the system's assistive-technology launcher would.
#pragma once

#include <string>

// The entry's file: "<config home>/autostart/Ondix.desktop"; empty when no home is known.
std::string AutostartEntryPath();

// The entry's text for the program at `programPath` (absolute); empty when the path cannot be
// written into an entry (not absolute, or it holds a line break).
std::string MakeAutostartEntry(const std::string& programPath);

// Writes the entry for the running program (on) or removes it (off). Reports nothing; a folder
// that cannot be made or a file that cannot be written leaves things as they were.
void SetAutostartEntry(bool on);
