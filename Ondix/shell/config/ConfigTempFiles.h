// The temporary files that a write of the settings file leaves behind when its process is killed
// between writing the new content and renaming it over the settings file: "Ondix.ini.<process
// id>-<number>.tmp" beside it, each a full copy of the settings.
#pragma once

#include <string>

// Removes such files from `folder` when the process that wrote each is gone: no process carries
// its id any more, or the one that does started after the file was last written (the id was given
// again). Only regular files of exactly that naming are touched. Returns how many were removed.
int RemoveStaleConfigTempFiles(const std::string& folder);
