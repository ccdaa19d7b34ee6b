// The output devices the voice page offers: every audio device with a name and at least one output
// channel, in the audio library's order, each name once. Tests script the devices.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>

struct AudioDeviceEntry {
    std::wstring name;
    int outputChannels = 0;
};

using AudioDeviceSource = std::function<std::vector<AudioDeviceEntry>()>;
// Replaces the audio library's device enumeration (nullptr restores it).
void SetAudioDeviceSource(AudioDeviceSource source);

wxArrayString OutputDeviceNames();
