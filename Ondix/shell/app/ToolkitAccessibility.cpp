#include "shell/app/ToolkitAccessibility.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app/StepTrace.h"

namespace {

constexpr const char* kBridgeSwitch = "NO_AT_BRIDGE";  // "1": the toolkit leaves the bridge out
bool heldBack = false;
bool started = false;

}  // namespace

void HoldBackToolkitAccessibility() {
    if (std::getenv(kBridgeSwitch)) return;  // the user's own choice stands
    setenv(kBridgeSwitch, "1", 1);
    heldBack = true;
}

void EndToolkitAccessibilityHold() {
    if (heldBack) unsetenv(kBridgeSwitch);
}

void StartToolkitAccessibility() {
    if (!heldBack || started) return;
    started = true;
    // The bridge's library comes with the toolkit; its entry is taken by name, as the toolkit's
    // own start calls it (without arguments).
    using BridgeInit = int (*)(int*, char***);
    auto init = reinterpret_cast<BridgeInit>(dlsym(RTLD_DEFAULT, "atk_bridge_adaptor_init"));
    if (init && init(nullptr, nullptr) == 0) {
        TraceStep("toolkit accessibility started");
        return;
    }
    // Assistive programs will not find the program's windows: said, not left to be guessed.
    std::fprintf(stderr, "Ondix: the toolkit's accessibility bridge did not start (%s)\n",
                 init ? "no accessibility bus, or the bridge is switched off" : "the toolkit has no bridge");
    TraceStep("toolkit accessibility not started");
}
