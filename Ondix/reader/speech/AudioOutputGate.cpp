#include "reader/speech/AudioOutputGate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OndixHelper/check/CheckProgram.h"
#include "platform/core/paths.h"

namespace {

// PortAudio's start waits for a sound server that does not answer for a few seconds at most.
constexpr std::chrono::seconds kCheckTime{20};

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

}  // namespace

AudioOutputGate& AudioOutputGate::Shared() {
    static auto* gate = new AudioOutputGate();  // used by PortAudio's users until the process ends
    return *gate;
}

AudioOutputGate::AudioOutputGate(std::string checkFolder) : checkFolder_(std::move(checkFolder)) {}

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

AudioOutputGate::Outcome AudioOutputGate::Check() {
    const std::string state = ConfigurationState();
    std::lock_guard<std::mutex> lock(mutex_);
    if (checked_ && state == checkedState_) return outcome_;
    const std::string folder = checkFolder_.empty() ? platform::paths()->programFolder() : checkFolder_;
    const ondixcheck::CheckResult result = ondixcheck::RunCheck(folder, {"audio-output"}, kCheckTime);
    if (result.status == ondixcheck::CheckResult::Status::NotRun) return Outcome::Sound;  // not kept
    if (result.status == ondixcheck::CheckResult::Status::Crashed) {
        outcome_ = Outcome::Broken;
        std::fprintf(stderr, "Ondix: the sound system cannot be started with this configuration; speech is silent.\n");
    } else {
        outcome_ = result.exitCode == ondixcheck::kCheckPassed ? Outcome::Sound : Outcome::NoDevice;
    }
    checked_ = true;
    checkedState_ = state;
    return outcome_;
}
