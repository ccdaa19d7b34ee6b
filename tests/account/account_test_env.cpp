/*
 * Gives the account tests an environment whose constructor points paths, machine, registry, thread
 * events and alerts at test-owned objects and whose destructor takes them out again. The recorders
 * lock a mutex around their lists, so a test can read them while requests on other threads still
 * write. A test names the service first, then creates accounts, and waits for a completion count
 * or for the in-flight count to reach zero before it checks results.
 */
#include "account_test_env.h"

#include <sstream>

#include "account/AccountAlerts.h"
#include "account/ProtectionSecret.h"
#include "base/ServiceClient.h"
#include "platform/core/machine.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigStore.h"

namespace accounttest {

void EventRecorder::QueueEvent(wxEvent* event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.push_back(event->GetId());
    }
    // wxEvtHandler::QueueEvent takes ownership of the event, so it has to be freed here once its
    // id is kept.
    delete event;
}

std::vector<int> EventRecorder::ids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
}

AccountCompletion Completions::make() {
    return [this] { ++count_; };
}

DisplayNameCallback Completions::makeNameCallback() {
    return [this](wxString name) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            names_.push_back(name);
        }
        ++count_;
    };
}

std::vector<wxString> Completions::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
}

bool Completions::waitFor(int count, std::chrono::milliseconds timeout) const {
    return testsupport::waitFor([&] { return count_.load() >= count; }, testsupport::scaledBound(timeout));
}

AccountEnvironment::AccountEnvironment()
    : dataHome_("XDG_DATA_HOME", dataDir_.path()),
      configHome_("XDG_CONFIG_HOME", dir_ / "config"),
      trust_("ONDIX_TEST_CA_FILE", std::nullopt) {
    // The member initialisers have already set the XDG variables, so the system paths are made
    // with the sandbox folders in place.
    platform::setPaths(platform::makeSystemPaths());
    platform::setMachine(machine);
    platform::setRegistry(platform::makeFileRegistry(dir_ / "user-registry.ini", machineRegistry(), true));
    logonDesktopMode = false;
    CreateConfigLock();
    SetThreadEventTarget(&events_);
    SetAccountAlertSink([this](const char* id) {
        std::lock_guard<std::mutex> lock(alertMutex_);
        alerts_.push_back(id);
    });
}

AccountEnvironment::~AccountEnvironment() {
    // Nothing of a request may outlive the objects it uses.
    WaitForRequestsToEnd();
    // The accounts are destroyed while the registry, the paths and the config lock are still
    // installed.
    accounts_.clear();
    SetAccountAlertSink(nullptr);
    SetThreadEventTarget(nullptr);
    DeleteConfigLock();
    platform::setRegistry(nullptr);
    platform::setMachine(nullptr);
    platform::setPaths(nullptr);
}

void AccountEnvironment::UseService(const testsupport::ServiceStandIn& service) {
    service.writeMachineRegistry(machineRegistry());
    ::setenv("ONDIX_TEST_CA_FILE", service.trustedAuthority().c_str(), 1);
}

OndixAccount& AccountEnvironment::NewAccount() {
    // Holding each account by pointer keeps references handed out earlier valid when the vector
    // grows.
    accounts_.push_back(std::make_unique<OndixAccount>());
    return *accounts_.back();
}

bool AccountEnvironment::WaitForRequestsToEnd(std::chrono::milliseconds timeout) {
    return testsupport::waitFor([] { return ServiceRequestsInFlight() == 0; }, testsupport::scaledBound(timeout));
}

std::vector<std::string> AccountEnvironment::alerts() const {
    std::lock_guard<std::mutex> lock(alertMutex_);
    return alerts_;
}

std::string AccountEnvironment::stored(const std::string& key) const {
    std::istringstream in(settings());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') break;  // root keys come before the first group
        // The "=" is part of the comparison, so the key "token" matches "token=abc" and gives
        // "abc", but passes over "tokenOld=1".
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

std::string AccountEnvironment::secretFile() const { return ProtectionSecretPath(); }

}  // namespace accounttest
