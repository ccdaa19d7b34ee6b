/*
 * Hands out scripted locations and identifiers without looking at the disk or the environment.
 * Setters replace stored strings and getters return copies, all under one lock, so a test may
 * change a folder while other threads ask. Only the program folder and unqueued GUIDs are worked
 * out on the spot.
 */
#include "platform/fake/fake_paths.h"

namespace platform {

std::string FakePaths::executablePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    return executable_;
}

std::string FakePaths::programFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    // /opt/a/tool gives /opt/a, /tool gives / rather than an empty string, and a bare tool gives
    // an empty string.
    auto slash = executable_.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : executable_.substr(0, slash);
}

std::string FakePaths::localAppDataFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return localAppData_;
}

std::string FakePaths::configFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

std::string FakePaths::picturesFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
}

std::string FakePaths::computerName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return computerName_;
}

Guid FakePaths::newGuid() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued GUIDs count as well, so after one queued GUID the first generated one carries 2 in
    // data1, not 1.
    ++guidsMade_;
    if (!queued_.empty()) {
        Guid g = queued_.front();
        queued_.pop_front();
        return g;
    }
    Guid g;
    g.data1 = static_cast<std::uint32_t>(guidsMade_);
    // The version 4 and variant marks of a random GUID; only data1 tells generated ones apart.
    g.data3 = 0x4000;
    g.data4[0] = 0x80;
    return g;
}

void FakePaths::setConfigFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = path;
}

void FakePaths::setExecutablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    executable_ = path;
}

void FakePaths::setLocalAppDataFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    localAppData_ = path;
}

void FakePaths::setPicturesFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_ = path;
}

void FakePaths::setComputerName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    computerName_ = name;
}

void FakePaths::queueGuid(const Guid& guid) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(guid);
}

int FakePaths::guidsMade() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return guidsMade_;
}

}  // namespace platform
