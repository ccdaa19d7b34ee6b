#include "reader/speech/AudioOutputGate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "OndixHelper/check/CheckProgram.h"
#include "platform/core/paths.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Size, times and inode of a file or folder; "-" when it is not there.
std::string StateOf(const std::string& path) {
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return path + ":-\n";
    return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec) + ":" + std::to_string(info.st_ino) + "\n";
}

// The entries of a folder with their states (the configuration folders' files, the device nodes).
std::string FolderState(const std::string& folder) {
    std::string state = StateOf(folder);
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names) state += StateOf(folder + "/" + name);
    }
    return state;
}

// OndixCheck's outcome for PortAudio's start; none when OndixCheck could not be run.
std::optional<AudioOutputGate::Outcome> RunAudioCheck(const std::string& folder, std::chrono::milliseconds time) {
    using Outcome = AudioOutputGate::Outcome;
    const ondixcheck::CheckResult result = ondixcheck::RunCheck(folder, {"audio-output"}, time);
    switch (result.status) {
        case ondixcheck::CheckResult::Status::NotRun:
            return std::nullopt;
        case ondixcheck::CheckResult::Status::Crashed:
            // Killed at the end of its time it ended nothing by itself: its start was only slow, or
            // waits for something that may answer later.
            return result.overran ? Outcome::NotKnown : Outcome::Broken;
        case ondixcheck::CheckResult::Status::Exited:
            break;
    }
    return result.exitCode == ondixcheck::kCheckPassed ? Outcome::Sound : Outcome::NoDevice;
}

void Say(AudioOutputGate::Outcome outcome, AudioOutputGate::Outcome before, bool checkedBefore) {
    if (checkedBefore && outcome == before) return;
    if (outcome == AudioOutputGate::Outcome::Broken)
        std::fprintf(stderr, "Ondix: the sound system cannot be started with this configuration; speech is silent.\n");
    else if (outcome == AudioOutputGate::Outcome::NotKnown)
        std::fprintf(stderr, "Ondix: the sound system did not answer in time; speech is silent until it does.\n");
}

}  // namespace

AudioOutputGate& AudioOutputGate::Shared() {
    static auto* gate = new AudioOutputGate();  // used by PortAudio's users until the process ends
    return *gate;
}

AudioOutputGate::AudioOutputGate(std::string checkFolder, std::chrono::milliseconds checkTime,
                                 std::chrono::milliseconds recheckAfter, std::chrono::milliseconds callerWait)
    : checkFolder_(std::move(checkFolder)), checkTime_(checkTime), recheckAfter_(recheckAfter), callerWait_(callerWait) {}

std::string AudioOutputGate::CheckFolder() const {
    return checkFolder_.empty() ? platform::paths()->programFolder() : checkFolder_;
}

std::string AudioOutputGate::ConfigurationState() {
    // What the sound library reads at its start: the files its variable names (a list; else its
    // own top file), the machine's and the user's files, the folders of configuration pieces those
    // include, and the sound devices there are.
    std::string state = "ALSA_CONFIG_PATH=" + Env("ALSA_CONFIG_PATH") + "\nALSA_CONFIG_DIR=" +
                        Env("ALSA_CONFIG_DIR") + "\nHOME=" + Env("HOME") + "\nXDG_CONFIG_HOME=" +
                        Env("XDG_CONFIG_HOME") + "\n";
    const std::string configPath = Env("ALSA_CONFIG_PATH");
    if (configPath.empty()) {
        state += StateOf("/usr/share/alsa/alsa.conf");
    } else {
        std::size_t start = 0;
        while (start <= configPath.size()) {
            std::size_t end = configPath.find(':', start);
            if (end == std::string::npos) end = configPath.size();
            state += StateOf(configPath.substr(start, end - start));
            start = end + 1;
        }
    }
    state += StateOf("/etc/asound.conf");
    const std::string home = Env("HOME");
    if (!home.empty()) state += StateOf(home + "/.asoundrc");
    const std::string config = Env("XDG_CONFIG_HOME");
    state += StateOf((config.empty() ? home + "/.config" : config) + "/alsa/asoundrc");
    state += FolderState("/usr/share/alsa/alsa.conf.d");
    state += FolderState("/etc/alsa/conf.d");
    state += FolderState("/dev/snd");
    return state;
}

bool AudioOutputGate::Start(const std::shared_ptr<Verdict>& verdict, const std::string& state) {
    verdict->running = true;
    verdict->waitedOut = false;
    try {
        std::thread([verdict, folder = CheckFolder(), time = checkTime_, after = recheckAfter_, state] {
            const std::optional<Outcome> outcome = RunAudioCheck(folder, time);
            std::lock_guard<std::mutex> lock(verdict->mutex);
            verdict->running = false;
            verdict->ended.notify_all();
            if (!outcome) {
                // OndixCheck is gone: PortAudio is started here, and nothing is kept.
                verdict->checked = false;
                verdict->missing = true;
                verdict->missingState = state;
                return;
            }
            verdict->missing = false;
            Say(*outcome, verdict->outcome, verdict->checked);
            verdict->outcome = *outcome;
            verdict->checked = true;
            verdict->checkedState = state;
            verdict->recheckAt = std::chrono::steady_clock::now() + after;
        }).detach();
    } catch (const std::system_error&) {
        verdict->running = false;
        return false;
    }
    return true;
}

AudioOutputGate::Outcome AudioOutputGate::Check() {
    const std::string state = ConfigurationState();
    const std::shared_ptr<Verdict> verdict = verdict_;
    std::unique_lock<std::mutex> lock(verdict->mutex);
    const auto waitUntil = std::chrono::steady_clock::now() + callerWait_;
    for (;;) {
        if (verdict->checked && state == verdict->checkedState) {
            if (verdict->outcome != Outcome::NotKnown || verdict->running ||
                std::chrono::steady_clock::now() < verdict->recheckAt)
                return verdict->outcome;
            // Made again in the background, so that speech is not held while it may run its whole time.
            if (!Start(verdict, state)) verdict->recheckAt = std::chrono::steady_clock::now() + recheckAfter_;
            return Outcome::NotKnown;
        }
        if (!verdict->running) {
            if (verdict->missing && verdict->missingState == state) {
                verdict->missing = false;  // not kept: the next call looks for OndixCheck again
                return Outcome::Sound;
            }
            if (!Start(verdict, state)) return Outcome::NotKnown;
        }
        // One caller waits for the check under way; once one waited its whole time, the others go
        // on at once until it ends.
        if (verdict->waitedOut) return Outcome::NotKnown;
        if (!verdict->ended.wait_until(lock, waitUntil, [&] { return !verdict->running; })) {
            verdict->waitedOut = true;
            return Outcome::NotKnown;
        }
    }
}
