// Points the configuration store at a temporary folder: XDG_DATA_HOME is a fresh TempDir, the real
// paths back end is installed, the configuration lock exists and the sign-in-screen flag is
// clear. Everything is put back when the object goes, so no test touches the user's files.
#pragma once

#include <memory>
#include <string>

#include "shell/config/ConfigStore.h"
#include "platform/core/paths.h"
#include "test_support.h"

class ConfigSandbox {
public:
    ConfigSandbox() : dataHome_("XDG_DATA_HOME", dir_.path()) {
        platform::setPaths(platform::makeSystemPaths());
        logonDesktopMode = false;
        CreateConfigLock();
    }
    ~ConfigSandbox() {
        DeleteConfigLock();
        logonDesktopMode = false;
        platform::setPaths(nullptr);
    }
    ConfigSandbox(const ConfigSandbox&) = delete;
    ConfigSandbox& operator=(const ConfigSandbox&) = delete;

    const std::string& root() const { return dir_.path(); }
    std::string folder() const { return dir_ / "Ondix"; }
    std::string file() const { return folder() + "/Ondix.ini"; }

    // Writes the settings file as given (bytes, no conversion).
    void store(const std::string& bytes) const {
        testsupport::makeDirs(folder());
        testsupport::writeFile(file(), bytes);
    }
    std::string stored() const { return testsupport::readFile(file()); }

private:
    testsupport::TempDir dir_{"ondix-config"};
    testsupport::ScopedEnv dataHome_;
};
