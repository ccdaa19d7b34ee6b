// Audio ducking: declares the program's speech as priority audio according to /Audio/duckingMode,
// so that other programs' audio is lowered while it speaks (mode 1) or all the time (mode 2).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <wx/arrstr.h>

class AudioDuckingHelper {
public:
    // The process's one ducking object, made on the first call with the application's top window
    // (none when there is no application or no top window yet: such an object declares nothing).
    static AudioDuckingHelper* GetInstance();

    explicit AudioDuckingHelper(std::uintptr_t window) : mainWindow(window) {}
    AudioDuckingHelper(const AudioDuckingHelper&) = delete;
    AudioDuckingHelper& operator=(const AudioDuckingHelper&) = delete;

    // Declares the state of a mode: 1 duck while the program plays audio, 2 duck all the time,
    // anything else no ducking. Called from the GUI thread and the keyboard-hook thread.
    void Apply(std::int32_t mode);

    // The window the declarations are made for; the shut-down clears it after declaring mode 0,
    // so that later calls declare nothing.
    std::atomic<std::uintptr_t> mainWindow;
    std::mutex lock;  // around every declaration
};

// The translated names of the modes 0, 1 and 2, in mode order.
wxArrayString GetDuckingModeLabels();
