// What the hook tests under Xvfb share: the controller with its real windows and hook threads on
// the fake platform services of the screen-feature tests (each test in a process of its own), keys
// and mouse events fed through the fake hooks, and a wait until the hooks' actions have run.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "features_test_env.h"
#include "platform/screen/input_hooks.h"

namespace hookstest {

class HooksTest : public ::testing::Test {
protected:
    explicit HooksTest(bool withSpeech = false) : env(withSpeech) {}

    // Builds the controller and waits until its start is over and both hooks are in place.
    ScreenFeatureController& Start();
    void TearDown() override;

    // Feeds a key script (key_script.h) through the hooks and waits until the actions it asked for
    // have run. Returns the fate of each key: "S" kept from the other programs, "P" passed on.
    std::string Type(const std::string& script);
    // Feeds one mouse event and waits for its actions; true when it was kept from the others.
    bool Mouse(std::uint32_t message, platform::Point point = {}, int wheelDelta = 0);
    // Waits until the actions queued by both hooks have run and the GUI thread has done its part.
    void Settle();

    int StoredOr(const std::string& key, int absent);

    featurestest::FeaturesTestEnv env;
    ScreenFeatureController* controller = nullptr;

private:
    std::uint32_t clock_ = 1000;
};

}  // namespace hookstest
