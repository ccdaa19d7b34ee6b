// Whether PortAudio may be started in this process. Its device listing can end the process with an
// assertion when the sound system's configuration is missing, empty or unusual, and nothing in the
// process can catch that. So PortAudio is first started in OndixCheck, a process of its own; the
// outcome is kept for as long as the sound configuration stays as it was (its files, the variables
// naming them, the sound devices present).
#pragma once

#include <mutex>
#include <string>

class AudioOutputGate {
public:
    enum class Outcome {
        Sound,     // PortAudio starts and the default output opens
        NoDevice,  // PortAudio starts, but there is no output device to open
        Broken,    // starting PortAudio ends the process: it must not be started here
    };

    // The process's gate; OndixCheck is looked for in the program folder.
    static AudioOutputGate& Shared();

    // The outcome for the sound configuration as it is now; OndixCheck runs only when the
    // configuration changed since the last check. Without OndixCheck (a partial program folder)
    // PortAudio is started here as before, and Sound is returned.
    Outcome Check();
    // True unless the configuration as it is now is known to end a process that starts PortAudio.
    bool SafeToStart() { return Check() != Outcome::Broken; }

    // A description of the sound configuration that changes when any part of it changes.
    static std::string ConfigurationState();

    // OndixCheck in `folder` instead of the program folder (tests).
    explicit AudioOutputGate(std::string checkFolder = std::string());

private:
    std::mutex mutex_;
    std::string checkFolder_;
    bool checked_ = false;
    std::string checkedState_;
    Outcome outcome_ = Outcome::Sound;
};
