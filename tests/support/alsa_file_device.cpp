/*
 * Builds a temporary home, points HOME at it and holds that environment until destruction.
 * AlsaFileDevice first writes an .asoundrc there whose devices write to files, while NoAudioDevice
 * leaves the home without one.
 */
#include "alsa_file_device.h"

namespace testsupport {

namespace {

// HOME points at the temporary folder; the JACK client is told not to start a server of its own.
std::vector<std::unique_ptr<ScopedEnv>> AudioEnvironment(const std::string& home) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    env.push_back(std::make_unique<ScopedEnv>("HOME", home));
    env.push_back(std::make_unique<ScopedEnv>("ALSA_CONFIG_PATH", std::nullopt));
    env.push_back(std::make_unique<ScopedEnv>("JACK_NO_START_SERVER", "1"));
    return env;
}

std::string FileDevice(const std::string& name, const std::string& path) {
    // The null slave discards the samples once the file plugin has written them, so no sound card
    // is needed.
    return "pcm." + name + " { type file; slave.pcm \"null\"; file \"" + path + "\"; format \"raw\" }\n";
}

}  // namespace

AlsaFileDevice::AlsaFileDevice(const std::vector<std::string>& extraDevices) : home_("ondix-audio") {
    // The "!" makes ALSA replace an existing default definition instead of merging with it.
    std::string config = FileDevice("!default", file("default"));
    for (const std::string& name : extraDevices) config += FileDevice(name, file(name));
    writeFile(home_ / ".asoundrc", config);
    env_ = AudioEnvironment(home_.path());
}

// A vector promises no order for destroying its elements, hence the loop; home_ goes after it.
AlsaFileDevice::~AlsaFileDevice() {
    while (!env_.empty()) env_.pop_back();  // restore in reverse order
}

std::string AlsaFileDevice::file(const std::string& device) const { return home_ / (device + ".raw"); }

std::string AlsaFileDevice::played(const std::string& device) const { return readFile(file(device)); }

NoAudioDevice::NoAudioDevice() : home_("ondix-noaudio") { env_ = AudioEnvironment(home_.path()); }

NoAudioDevice::~NoAudioDevice() {
    while (!env_.empty()) env_.pop_back();
}

}  // namespace testsupport
