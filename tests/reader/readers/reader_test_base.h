// The fixture of the reader's tests: the controller with its speech engine on an ALSA file device,
// the fake desktop with the dialog, list, tree and editor applications, and a record of every text
// the readers hand to the speech engine.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "alsa_file_device.h"
#include "controller_test_base.h"
#include "platform/fake/fixtures_automation.h"

namespace readertest {

class ReaderTest : public featurestest::ControllerTestBase {
protected:
    // `deliveryThreads` above 1: the fake desktop calls the handlers on several threads at once.
    explicit ReaderTest(int deliveryThreads = 1);
    ~ReaderTest() override;

    // Starts the controller with voice and larger text on (every reading mode) and waits until the
    // focus-bound handlers sit on the element focused before the start.
    ScreenFeatureController& StartReader();
    // Moves the focus (raising the event) and waits for the next spoken reading.
    std::wstring FocusAndHear(const std::wstring& key);
    // Waits for the next spoken reading after the `count` heard so far; empty on timeout.
    std::wstring NextReading(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(10));
    std::vector<std::wstring> Spoken() const;
    std::size_t SpokenCount() const;
    // Net focus-bound property registrations per element (adds minus removals) from the call log.
    int NetPropertyRegistrations(const std::wstring& key) const;
    // What the larger-text window holds.
    std::wstring ShownText();
    std::wstring ShownSecondary();

    platform::FakeAutomation& desktop() { return *env.automation; }

    testsupport::AlsaFileDevice alsa;

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> spoken_;
};

}  // namespace readertest
