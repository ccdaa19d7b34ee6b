// The word being spoken and the three callbacks that go with every text given to the speech engine.
#pragma once

#include <cstdint>
#include <functional>

// A word of the spoken text: offsets of its first character and just behind it, counted in characters
// of the text given to OndixSpeech::Speak.
struct paRange {
    int64_t start = 0;
    int64_t end = 0;
};

// The queued audio has run out.
using SpeechEndCallback = std::function<void()>;
// A word is being heard. Runs on the audio thread with the engine's lock held: it must neither stop
// nor queue speech.
using SpeechRangeCallback = std::function<void(paRange)>;
// Speech was stopped (not silently). Runs on the thread that stopped it.
using SpeechStopCallback = std::function<void()>;
