// What the program asks of the machine itself: whether it reaches the internet, how long it has
// been running, and the identifier of its system volume.
//
// The real back end looks at the network interfaces and the routing table (an up, non-loopback
// interface with a default route is the internet; up interfaces without one are a local network),
// reads the boot-time clock, and names the root file system's volume by its UUID. The variable
// ONDIX_TEST_CONNECTIVITY (0 to 3) gives the real back end a connectivity answer for tests of the
// real binaries; elevated starts do not carry it. The fake returns scripted values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Answers of Machine::connectivity(); only Internet counts as online.
enum Connectivity : int {
    kConnectedToInternet = 0,
    kNotConnected = 1,
    kLocalNetworkOnly = 2,
    kConnectivityTestFailed = 3,
};

class Machine {
public:
    virtual ~Machine() = default;

    // One of the Connectivity answers.
    virtual int connectivity() = 0;
    // Milliseconds since the machine started (no wrap).
    virtual std::uint64_t uptimeMilliseconds() = 0;
    // The root file system's volume identifier; empty when it cannot be read.
    virtual std::string rootVolumeId() = 0;
};

// The running kernel's version numbers ("6.1.0-18-amd64" gives 6, 1, 0); zeros where unreadable.
// Read with uname(2): asking a shell for them cost two process starts at every program start.
void systemVersion(int& major, int& minor, int& micro);

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Machine> machine();
void setMachine(std::shared_ptr<Machine> backend);

// The real back end.
std::shared_ptr<Machine> makeSystemMachine();

}  // namespace platform
