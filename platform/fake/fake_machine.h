// Fake machine: scripted connectivity, uptime and volume identifier; counts the connectivity tests.
// The defaults are an online machine that has been up for an hour.
#pragma once

#include <mutex>

#include "platform/core/machine.h"

namespace platform {

class FakeMachine : public Machine {
public:
    int connectivity() override;
    std::uint64_t uptimeMilliseconds() override;
    std::string rootVolumeId() override;

    void setConnectivity(int answer);
    void setUptimeMilliseconds(std::uint64_t uptime);
    void setRootVolumeId(const std::string& id);
    int connectivityTests() const;

private:
    mutable std::mutex mutex_;
    int connectivity_ = kConnectedToInternet;
    std::uint64_t uptime_ = 3600 * 1000;
    std::string volumeId_ = "FAKE-VOLUME-0001";
    int tests_ = 0;
};

}  // namespace platform
