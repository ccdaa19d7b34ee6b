// The settings window: an OndixFrame built hidden on the first GetSettingsWindow() and kept for the
// whole run; closing it only hides it. The nine pages come with the settings subsystem; until then
// the window says that the settings are not available yet.
#pragma once

#include <atomic>

#include "shell/windows/OndixFrame.h"

class wxButton;

class OndixSettings : public OndixFrame {
public:
    OndixSettings();

    void FocusDefaultControl() override;
    // When shown: reloads the selected page's settings and lays the window out; hidden: nothing.
    void ReloadCurrentPage();
    // When shown: passes "an update is available" (1) or not (0) to the selected page.
    void ShowUpdateState(int updateAvailable);

    std::atomic<bool> ready{false};  // set once the window is built; cleared by the shut-down
    wxButton* closeButton = nullptr;
};

// The settings window, created hidden on the first call; null after DestroySettingsWindow.
OndixSettings* GetSettingsWindow();
// The window when it exists, else null; never creates it.
OndixSettings* ExistingSettingsWindow();
// The shut-down: closes (hides) the window, clears its ready flag, destroys it and forgets it.
void DestroySettingsWindow();
