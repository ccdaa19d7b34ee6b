// CPU time of this process and of the X server the tests and benchmarks draw on, for figures of
// the CPU share a feature takes.
#pragma once

namespace testsupport {

// User and system time of this process so far, in seconds.
double ProcessCpuSeconds();
// The same of another process (0 when it cannot be read).
double ProcessCpuSeconds(long pid);
// The X server of DISPLAY when it runs on this machine (Xvfb or Xorg): its process id, else 0.
long XServerPid();

}  // namespace testsupport
