// The camera window and what the shell uses of the camera magnifier. The camera magnifier comes
// with its own subsystem; until then the window says that it is not available yet.
#pragma once

#include <atomic>
#include <cstdint>

#include "camera/capture/CaptureGraph.h"
#include "camera/gestures/GestureBridge.h"
#include "shell/windows/OndixFrame.h"

class wxButton;

class OndixViewer : public OndixFrame {
public:
    // The camera window, created hidden on the first call; the close handler forgets it.
    static OndixViewer* GetInstance();
    // The window when it exists, else null.
    static OndixViewer* Existing();

    // Reads the camera options into the window and sets its buttons.
    void RefreshButtons();
    // When its error dialog is hidden, shows the no-camera message with the error code.
    void ShowCameraError();
    // Offers the gesture-model download when "/Camera/AI" is on and the manifest needs an update.
    void OfferAiModelUpdate();

    std::int32_t cameraError = 0;     // 0 started; the renderer's error; -1 no capture; -2 no renderer
    std::atomic<bool> ready{false};   // construction finished
    std::atomic<bool> closing{false}; // the close handler runs

private:
    OndixViewer();
    void OnCloseEvent(wxCloseEvent& event);
    wxButton* closeButton = nullptr;
};

