// What the hot-keys and the mouse gestures do to the foreground window: step its size, maximise it
// on a monitor, centre it on the pointer, zoom it with the wheel. Each reads the window and the
// screen through the platform and asks the window manager for the change; a window that refuses
// simply keeps its place. Run from the hooks' action workers and the follow timer, never inside
// a hook procedure.
#pragma once

#include "platform/screen/screen.h"
#include "platform/screen/windows.h"

// The foreground window when it is neither maximised nor minimised; 0 otherwise.
platform::WindowHandle NormalForegroundWindow();

// Makes the foreground window `dw` pixels wider and `dh` taller (negative: narrower, shorter), its
// top-left corner fixed, at least 1 pixel and at most reaching the right (bottom) edge of its
// monitor. Nothing for a maximised or minimised window or when the window or its monitor cannot be
// read.
void StepForegroundWindowSize(int dw, int dh);

// Maximises a window on `monitor` (restored, moved to the monitor's top-left corner, maximised);
// with no monitor, maximises it where it is.
void MaximizeOnMonitor(platform::WindowHandle window, const platform::Monitor* monitor);

// Restores a window and moves it so that its centre is at `point` (size kept).
void CenterWindowOnPoint(platform::WindowHandle window, platform::Point point);

// One wheel step on a window that is neither maximised nor minimised: `grow` makes it a tenth
// larger (only when it then still lies inside its monitor), otherwise a tenth smaller; then it is
// centred on the pointer. Nothing when the window or its monitor cannot be read.
void WheelResizeWindow(platform::WindowHandle window, bool grow);

// Moves the foreground window (neither maximised nor minimised) so that its centre is at the
// pointer.
void MoveForegroundWindowToPointer();
