// The X11 back ends of the input hooks, windows, screen and screen capture services. Each opens a
// display connection of its own (DISPLAY) when it is first used; without a display its operations
// fail as the interfaces describe.
#pragma once

#include <memory>

#include "platform/screen/input_hooks.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_capture.h"
#include "platform/screen/windows.h"

namespace platform {

std::shared_ptr<InputHooks> makeX11InputHooks();
std::shared_ptr<Windows> makeX11Windows();
std::shared_ptr<Screen> makeX11Screen();
// Without shared memory every capture is a plain image request (as on a remote display).
std::shared_ptr<ScreenCapture> makeX11ScreenCapture(bool useSharedMemory = true);

}  // namespace platform
