// What the reading knows of one text handed to the speech engine, shared with that text's speech
// callbacks. The engine cuts a text into chunks and reports the end whenever its queued audio runs
// out, which can also happen between two chunks of one text when synthesis lags behind playback.
// The text has been heard when its last word was heard, or, for a text of several chunks some of
// which gave no sound, when after its first heard word as many ends came as it has chunks. An end
// before any of its words was heard is either the run-out of what was spoken before it or the end
// of one of its chunks that gave no sound (the engine reports that at once); once as many of those
// came as the text has chunks, none of them gave sound, and the text is over all the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct SpokenLine {
    // Measures `text` (as given to the engine) the way the engine cuts it.
    SpokenLine(const std::wstring& text, std::int64_t readOffset);

    // A word of the text is being heard.
    void Heard(std::int64_t end);
    // The engine reported the end of its audio: true when the whole text has now been heard.
    bool EndReported();

    const std::int64_t readOffset;  // where in the line the spoken text begins
    std::int64_t chunks = 0;        // pieces the engine synthesises one by one; 0: nothing to hear
    std::int64_t lastWordEnd = 0;   // end offset of the last word mark in the text

private:
    std::atomic<std::int64_t> heardEnd_{-1};
    std::atomic<std::int64_t> ends_{0};        // ends after the first heard word
    std::atomic<std::int64_t> unheardEnds_{0}; // ends before any word was heard
};
