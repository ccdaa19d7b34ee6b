/*
 * Start sets the pointer that Close uses, so it has to come first; a test may close early, and
 * TearDown then does not close again.
 */
#include "controller_test_base.h"

#include "features/controller/ScreenFeatureController.h"
#include "shell/app/ThreadEvents.h"

namespace featurestest {

ScreenFeatureController& ControllerTestBase::Start() {
    controller = ScreenFeatureController::GetInstance();
    EXPECT_TRUE(PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }));
    return *controller;
}

void ControllerTestBase::Close() {
    controller->Close();
    closed = true;
}

void ControllerTestBase::TearDown() {
    if (controller && !closed) Close();
    // Runs what is still queued while `env` and its event target exist.
    Pump();
}

int ControllerTestBase::StoredOr(const std::string& key, int absent) {
    int value = 0;
    return env.Stored(key, value) ? value : absent;
}

}  // namespace featurestest
