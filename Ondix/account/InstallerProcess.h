// The updater's side of OndixAdmin, the program that writes the service's files into the program
// folder (see InstallProtocol.h). It is started once per job, at the first request: as a plain
// child where we may write the program folder ourselves, else elevated, so that one job asks for
// the administrator's password once. Nothing of ours reaches it but the requests.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/InstallProtocol.h"
#include "platform/core/processes.h"

// <program folder>/OndixAdmin.
std::string AdminProgramPath(const std::string& programFolder);

class InstallerProcess {
public:
    explicit InstallerProcess(std::string programFolder);
    // Ends its input, which ends it, and waits for it.
    ~InstallerProcess();
    InstallerProcess(const InstallerProcess&) = delete;
    InstallerProcess& operator=(const InstallerProcess&) = delete;

    // Sends one request, starting the program first when it does not run yet. False when it
    // cannot be started, was refused elevation or has ended: no request reaches it any more.
    bool Send(const InstallRequest& request);
    // Its next answer. Nothing once it has ended, or when `cancel` was set meanwhile (its input is
    // then ended, so it abandons its transfer and ends; this waits for that).
    std::optional<InstallAnswer> Next(const std::atomic<bool>* cancel);

private:
    std::string programFolder_;
    std::unique_ptr<platform::ChildProcess> child_;
    bool ended_ = false;
};
