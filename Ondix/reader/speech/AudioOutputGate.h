// Whether PortAudio may be started in this process. Its device listing can end the process with an
// assertion when the sound system's configuration is missing, empty or unusual, and nothing in the
// process can catch that. So PortAudio is first started in OndixCheck, a process of its own; the
// outcome is kept for as long as the sound configuration stays as it was (its files, the variables
// naming them, the sound devices present).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class AudioOutputGate {
public:
    enum class Outcome {
        Sound,     // PortAudio starts and the default output opens
        NoDevice,  // PortAudio starts, but there is no output device to open
        Broken,    // starting PortAudio ends the process: it must not be started here
        NotKnown,  // the check did not end in its time (a sound server or a lock that does not
                   // answer): PortAudio is not started here now, and the check is made again later
    };

    // How long a check may take, and how long after one that did not end it is made again.
    static constexpr std::chrono::milliseconds kCheckTime{20000};
    static constexpr std::chrono::milliseconds kRecheckAfter{30000};

    // The process's gate; OndixCheck is looked for in the program folder.
    static AudioOutputGate& Shared();

    // The outcome for the sound configuration as it is now; OndixCheck runs only when the
    // configuration changed since the last check. Without OndixCheck (a partial program folder)
    // PortAudio is started here as before, and Sound is returned. After a check that did not end
    // in its time, NotKnown is returned at once, and the check is made again in the background
    // once kRecheckAfter has passed; its outcome is returned from then on.
    Outcome Check();
    // True when the configuration as it is now is known to let a process start PortAudio.
    bool SafeToStart() {
        const Outcome outcome = Check();
        return outcome != Outcome::Broken && outcome != Outcome::NotKnown;
    }

    // A description of the sound configuration that changes when any part of it changes.
    static std::string ConfigurationState();

    // OndixCheck in `folder` instead of the program folder, and other times (tests).
    explicit AudioOutputGate(std::string checkFolder = std::string(),
                             std::chrono::milliseconds checkTime = kCheckTime,
                             std::chrono::milliseconds recheckAfter = kRecheckAfter);

private:
    // Shared with a check made again in the background, which may end after the gate.
    struct Verdict {
        std::mutex mutex;
        bool checked = false;
        std::string checkedState;
        Outcome outcome = Outcome::Sound;
        std::chrono::steady_clock::time_point recheckAt{};
        bool recheckRunning = false;
    };

    std::string CheckFolder() const;

    std::string checkFolder_;
    std::chrono::milliseconds checkTime_;
    std::chrono::milliseconds recheckAfter_;
    std::shared_ptr<Verdict> verdict_ = std::make_shared<Verdict>();
};
