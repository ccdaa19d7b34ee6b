#include "MachineTasks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/AssistiveTechnologyList.h"
#include "base/SettingsCopyFile.h"
#include "platform/core/file_replace.h"

namespace {

constexpr int kDone = 1;
constexpr int kFailed = 2;

// All of standard input, when it holds at most `maxBytes` (reading stops at the first byte more).
bool ReadInput(std::size_t maxBytes, std::string& bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) return false;
    }
}

bool ParseMode(const std::string& text, mode_t& mode) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("01234567") != std::string::npos) return false;
    mode = static_cast<mode_t>(std::stoul(text, nullptr, 8));
    return mode <= 0777;
}

}  // namespace

int RunSettingsCopyTask(int programFolder, const std::string& octalMode) {
    mode_t mode = 0;
    std::string bytes;
    if (!ParseMode(octalMode, mode) || !ReadInput(kSettingsCopyMaxBytes, bytes)) return kFailed;
    // Under the tasks' lock (OndixAdmin.cpp): no other task writes the folder meanwhile, so the
    // temporary file an earlier, killed copy left behind may go now.
    return platform::replaceFileContentsAt(programFolder, kSettingsCopyName, kSettingsCopyTemporaryName, bytes,
                                           SettingsCopyMode(mode))
               ? kDone
               : kFailed;
}

int RunSignInScreenTask(bool on) {
    SetListedAsAssistiveTechnology(platform::RegistryRoot::LocalMachine, on);
    if (IsListedAsAssistiveTechnology(platform::RegistryRoot::LocalMachine) == on) return kDone;
    std::fprintf(stderr,
                 "OndixAdmin: the machine's list in registry.ini could not be changed (the file lacks the list's "
                 "key or is not root's alone, or another writer kept its lock); nothing was done.\n");
    return kFailed;
}
