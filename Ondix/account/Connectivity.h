// The connectivity test that runs before every request to the service.
#pragma once

#include <cstdint>

// 0 connected to the internet, 1 not connected, 2 a local network only, 3 the test failed. Only 0
// counts as online.
int CheckInternetConnection();

// Milliseconds since the machine started.
std::uint64_t MachineUptimeMilliseconds();
