// The fixture of the controller's tests: the test environment, the controller built on demand and
// closed when the test ends.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "features_test_env.h"

class ScreenFeatureController;

namespace featurestest {

// A test of the controller: the environment, the controller built on demand and closed at the end.
class ControllerTestBase : public ::testing::Test {
protected:
    explicit ControllerTestBase(bool withSpeech = false) : env(withSpeech) {}

    // Builds the controller and waits until the WinEvent thread has switched the stored features
    // on (it queues the panel refresh as its last start-up step).
    ScreenFeatureController& Start();
    void Close();
    void TearDown() override;
    // A number setting, or `absent` when it is not stored.
    int StoredOr(const std::string& key, int absent);

    FeaturesTestEnv env;
    ScreenFeatureController* controller = nullptr;
    bool closed = false;
};

}  // namespace featurestest
