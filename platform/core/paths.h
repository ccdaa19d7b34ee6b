// Where the program and the user's files live, the computer's name and new GUIDs.
//
// The real back end reads the running executable from /proc, the user's folders from the XDG
// variables (read afresh on every call, so a test can point them at a temporary folder) and the
// name from gethostname. The fake returns scripted values and deterministic GUIDs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A GUID in its usual four fields (the registry form prints them in this order).
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

// The registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, 38 characters.
std::string formatGuid(const Guid& guid);

class Paths {
public:
    virtual ~Paths() = default;

    // Full path of the running executable; empty when it cannot be read.
    virtual std::string executablePath() = 0;
    // The folder holding the running executable, without a trailing separator.
    virtual std::string programFolder() = 0;
    // The user's local application-data folder: $XDG_DATA_HOME, by default ~/.local/share.
    virtual std::string localAppDataFolder() = 0;
    // The user's configuration folder: $XDG_CONFIG_HOME, by default ~/.config.
    virtual std::string configFolder() = 0;
    // The user's pictures folder: XDG_PICTURES_DIR of the user-dirs file, by default ~/Pictures.
    virtual std::string picturesFolder() = 0;
    // The computer's name; empty when it cannot be read.
    virtual std::string computerName() = 0;
    // A new random GUID (version 4).
    virtual Guid newGuid() = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Paths> paths();
void setPaths(std::shared_ptr<Paths> backend);

// The real back end.
std::shared_ptr<Paths> makeSystemPaths();

}  // namespace platform
