// Fake paths: every folder and the computer name are scripted; GUIDs come from a counter
// ({00000001-0000-4000-8000-000000000000}, then 2, ...) unless a test queues its own.
#pragma once

#include <deque>
#include <mutex>

#include "platform/core/paths.h"

namespace platform {

class FakePaths : public Paths {
public:
    std::string executablePath() override;
    std::string programFolder() override;
    std::string localAppDataFolder() override;
    std::string configFolder() override;
    std::string picturesFolder() override;
    std::string computerName() override;
    Guid newGuid() override;

    // The program folder follows the executable path. The defaults name folders that do not
    // exist, so nothing is written anywhere until a test chooses a folder.
    void setExecutablePath(const std::string& path);
    void setLocalAppDataFolder(const std::string& path);
    void setConfigFolder(const std::string& path);
    void setPicturesFolder(const std::string& path);
    void setComputerName(const std::string& name);
    void queueGuid(const Guid& guid);
    int guidsMade() const;

private:
    mutable std::mutex mutex_;
    std::string executable_ = "/nonexistent/ondix-fake/bin/Ondix";
    std::string localAppData_ = "/nonexistent/ondix-fake/home/.local/share";
    std::string pictures_ = "/nonexistent/ondix-fake/home/Pictures";
    std::string config_ = "/nonexistent/ondix-fake/home/.config";
    std::string computerName_ = "fake-computer";
    std::deque<Guid> queued_;
    int guidsMade_ = 0;
};

}  // namespace platform
