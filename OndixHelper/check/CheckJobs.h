// The jobs of OndixCheck; each returns the program's exit code (CheckProgram.h).
#pragma once

#include <cstddef>
#include <string>

namespace ondixcheck {

// The most recognition data a check reads from its input.
inline constexpr std::size_t kRecognitionDataMaxBytes = std::size_t(256) << 20;

// Starts PortAudio and opens (and closes) a stream on the default output device, as the speech
// engine does: kCheckPassed, kCheckNoAudioDevice or kCheckFailedCleanly.
int TryAudioOutput();

// Loads the language data with each engine mode the program uses: kCheckPassed when loading
// returns in each and the data loads in at least one, kCheckFailedCleanly when it loads in none.
int TryRecognitionData(const std::string& folder, const std::string& language);

// Loads the recognition data on the standard input (at most kRecognitionDataMaxBytes) from memory,
// reading no file, with each engine mode the programs use: kCheckPassed when loading returns in each
// and the data loads in at least one, kCheckFailedCleanly when it loads in none or the input is
// empty, too long or unreadable.
int TryRecognitionDataInput();

}  // namespace ondixcheck
