/*
 * Answers questions about the machine from values a test has set, all under one lock, so a test
 * may change an answer while another thread asks.
 */
#include "platform/fake/fake_machine.h"

namespace platform {

int FakeMachine::connectivity() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted whatever the scripted answer is, so offline results show up in connectivityTests()
    // too.
    ++tests_;
    return connectivity_;
}

std::uint64_t FakeMachine::uptimeMilliseconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uptime_;
}

std::string FakeMachine::rootVolumeId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return volumeId_;
}

void FakeMachine::setConnectivity(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectivity_ = answer;
}

void FakeMachine::setUptimeMilliseconds(std::uint64_t uptime) {
    std::lock_guard<std::mutex> lock(mutex_);
    uptime_ = uptime;
}

void FakeMachine::setRootVolumeId(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumeId_ = id;
}

int FakeMachine::connectivityTests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tests_;
}

}  // namespace platform
