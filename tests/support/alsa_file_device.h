// Audio devices for tests, made of ALSA configuration under a temporary HOME. Create one before
// PortAudio is initialised (PortAudio reads the configuration at each Pa_Initialize).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace testsupport {

// The default ALSA device, and any further named devices, become files: what is played on a device
// lands in its file, byte for byte (raw 16-bit samples, no header). The environment is restored when
// the object goes.
class AlsaFileDevice {
public:
    explicit AlsaFileDevice(const std::vector<std::string>& extraDevices = {});
    ~AlsaFileDevice();
    AlsaFileDevice(const AlsaFileDevice&) = delete;
    AlsaFileDevice& operator=(const AlsaFileDevice&) = delete;

    // The file of a device ("default" or one of the extra names) and the bytes played on it so far.
    std::string file(const std::string& device = "default") const;
    std::string played(const std::string& device = "default") const;

private:
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// A HOME without any ALSA configuration: on a machine without a sound card there is no audio device.
class NoAudioDevice {
public:
    NoAudioDevice();
    ~NoAudioDevice();

private:
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace testsupport
