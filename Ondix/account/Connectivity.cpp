/*
 * Both values are asked of the platform's machine back end on each call; nothing is cached here.
 */
#include "account/Connectivity.h"

#include "platform/core/machine.h"

int CheckInternetConnection() { return platform::machine()->connectivity(); }

std::uint64_t MachineUptimeMilliseconds() { return platform::machine()->uptimeMilliseconds(); }
