/*
 * Builds the name list afresh on each call: a scripted source, if set, supplies the devices,
 * otherwise the audio library does, and one filter serves both.
 */
#include "settings/pages/OutputDeviceList.h"

#include <set>

#include "reader/speech/SpeechAudioOutput.h"

namespace {

// Holds an empty std::function until a source is set, and that emptiness selects the library.
AudioDeviceSource& Source() {
    static AudioDeviceSource source;
    return source;
}

std::vector<AudioDeviceEntry> LibraryDevices() {
    std::vector<AudioDeviceEntry> devices;
    for (const SpeechAudioOutput::DeviceInfo& info : SpeechAudioOutput::ListDevices())
        devices.push_back({info.name, info.outputChannels});
    return devices;
}

}  // namespace

void SetAudioDeviceSource(AudioDeviceSource source) { Source() = std::move(source); }

wxArrayString OutputDeviceNames() {
    const std::vector<AudioDeviceEntry> devices = Source() ? Source()() : LibraryDevices();
    wxArrayString names;
    std::set<std::wstring> seen;
    for (const AudioDeviceEntry& device : devices) {
        // Tested before the duplicate check, so an input-only "USB" entry does not use up the name
        // for a later "USB" with outputs.
        if (device.name.empty() || device.outputChannels < 1) continue;
        if (!seen.insert(device.name).second) continue;  // exact, case-sensitive duplicate
        names.Add(wxString(device.name));
    }
    return names;
}
