/*
 * Starts OndixAdmin at the first request and then talks to it line by line. Send writes a request,
 * and Next hands back the answers to it one at a time, so a caller goes on calling Next until the
 * answer that settles the attempt. The two share ended_: once it is set, both return at once and
 * the program is not started a second time.
 */
#include "account/InstallerProcess.h"

#include <chrono>

namespace {
// How often a wait for an answer looks at the cancel flag.
constexpr auto kCancelCheck = std::chrono::milliseconds(100);
}  // namespace

std::string AdminProgramPath(const std::string& programFolder) { return programFolder + "/OndixAdmin"; }

InstallerProcess::InstallerProcess(std::string programFolder) : programFolder_(std::move(programFolder)) {}

InstallerProcess::~InstallerProcess() {
    if (child_) child_->wait();
}

bool InstallerProcess::Send(const InstallRequest& request) {
    if (ended_) return false;
    if (!child_) {
        const bool elevated = platform::needsElevationToWrite(programFolder_);
        child_ = platform::processes()->startWithPipes(AdminProgramPath(programFolder_), {"install"}, elevated);
        if (!child_) {
            ended_ = true;
            return false;
        }
    }
    if (child_->write(EncodeInstallRequest(request))) return true;
    ended_ = true;
    return false;
}

std::optional<InstallAnswer> InstallerProcess::Next(const std::atomic<bool>* cancel) {
    if (ended_ || !child_) return std::nullopt;
    bool cancelled = false;
    for (;;) {
        // The flag is looked at before each read, so with no line arriving it is noticed after
        // about 100 ms. Closing the input happens once; the loop then drops whatever still comes
        // and returns only at Ended.
        if (!cancelled && cancel && cancel->load()) {
            cancelled = true;
            child_->closeInput();
        }
        std::string line;
        switch (child_->readLine(line, kCancelCheck, kInstallLineMax)) {
            case platform::ChildProcess::ReadStatus::TimedOut: continue;
            case platform::ChildProcess::ReadStatus::Ended:
                ended_ = true;
                child_->wait();
                return std::nullopt;
            case platform::ChildProcess::ReadStatus::Line:
                if (cancelled) continue;  // read on to its end
                if (auto answer = DecodeInstallAnswer(line)) return answer;
                // Anything else is not OndixAdmin speaking: it is left to end.
                cancelled = true;
                child_->closeInput();
                continue;
        }
    }
}
