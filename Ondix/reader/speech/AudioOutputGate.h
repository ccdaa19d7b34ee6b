// Whether PortAudio may be started in this process. Its device listing can end the process with an
// assertion when the sound system's configuration is missing, empty or unusual, and nothing in the
// process can catch that. So PortAudio is first started in OndixCheck, a process of its own; the
// outcome is kept for as long as the sound configuration stays as it was (its files, the variables
// naming them, the sound devices present).
#pragma once

#include <chrono>
#include <condition_variable>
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
    // How long the first caller waits for a check under way (speech waits for it as it starts, and a
    // reading waits for speech): a check slower than that goes on in the background.
    static constexpr std::chrono::milliseconds kCallerWait{5000};

    // The process's gate; OndixCheck is looked for in the program folder.
    static AudioOutputGate& Shared();

    // The outcome for the sound configuration as it is now; OndixCheck runs (on a thread of its
    // own) only when the configuration changed since the last check. The first caller waits for
    // it at most callerWait; while it runs on past that, NotKnown is returned at once, and its
    // outcome counts as soon as it ends. Without OndixCheck (a partial program folder) PortAudio is
    // started here as before, and Sound is returned. After a check that did not end in its time,
    // NotKnown is returned at once, and the check is made again in the background once
    // kRecheckAfter has passed; its outcome is returned from then on.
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
                             std::chrono::milliseconds recheckAfter = kRecheckAfter,
                             std::chrono::milliseconds callerWait = kCallerWait);

private:
    // Shared with the check under way, which may end after the gate.
    struct Verdict {
        std::mutex mutex;
        std::condition_variable ended;
        bool checked = false;
        std::string checkedState;
        Outcome outcome = Outcome::Sound;
        std::chrono::steady_clock::time_point recheckAt{};
        bool running = false;
        bool waitedOut = false;        // a caller waited its whole time for the check under way
        std::string missingState;      // the configuration for which OndixCheck could not be run
        bool missing = false;
    };

    std::string CheckFolder() const;
    // Starts the check of `state` on a thread of its own; false when no thread could be made.
    bool Start(const std::shared_ptr<Verdict>& verdict, const std::string& state);

    std::string checkFolder_;
    std::chrono::milliseconds checkTime_;
    std::chrono::milliseconds recheckAfter_;
    std::chrono::milliseconds callerWait_;
    std::shared_ptr<Verdict> verdict_ = std::make_shared<Verdict>();
};
