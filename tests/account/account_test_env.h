// What the account tests share: a sandbox for the settings, the protection secret and the registry
// (the machine root naming a service stand-in), a fake machine (online, up for an hour), and
// recorders for the alerts, the thread events and the completions.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/event.h>

#include "account/OndixAccount.h"
#include "platform/fake/fake_machine.h"
#include "service_standin.h"
#include "test_support.h"

namespace accounttest {

// The thread events queued on the main frame, recorded instead of handled.
class EventRecorder : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override;
    std::vector<int> ids() const;

private:
    mutable std::mutex mutex_;
    std::vector<int> ids_;
};

// Counts the calls of the completions it makes.
class Completions {
public:
    AccountCompletion make();
    DisplayNameCallback makeNameCallback();
    int count() const { return count_.load(); }
    std::vector<wxString> names() const;
    bool waitFor(int count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

private:
    std::atomic<int> count_{0};
    mutable std::mutex mutex_;
    std::vector<wxString> names_;
};

class AccountEnvironment {
public:
    AccountEnvironment();
    ~AccountEnvironment();

    // Names the stand-in as the service (machine root of the registry) and trusts its authority.
    void UseService(const testsupport::ServiceStandIn& service);
    // A fresh account object, initialised from what the store holds now.
    OndixAccount& NewAccount();
    // Waits until no request of any account is under way (their last step has run).
    static bool WaitForRequestsToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::vector<std::string> alerts() const;
    std::vector<int> events() const { return events_.ids(); }

    std::string settingsFile() const { return dataDir_ / "Ondix/Ondix.ini"; }
    std::string settings() const { return testsupport::readFile(settingsFile()); }
    // The text of a root key of Ondix.ini ("token", "features", "displayName"); empty when absent.
    std::string stored(const std::string& key) const;
    std::string secretFile() const;
    std::string machineRegistry() const { return dir_ / "machine-registry.ini"; }

    std::shared_ptr<platform::FakeMachine> machine = std::make_shared<platform::FakeMachine>();

private:
    testsupport::TempDir dir_{"ondix-account"};
    testsupport::TempDir dataDir_{"ondix-account-data"};
    testsupport::ScopedEnv dataHome_;
    testsupport::ScopedEnv configHome_;
    testsupport::ScopedEnv trust_;
    EventRecorder events_;
    mutable std::mutex alertMutex_;
    std::vector<std::string> alerts_;
    std::vector<std::unique_ptr<OndixAccount>> accounts_;
};

}  // namespace accounttest
