// The jobs of OndixCheck; each returns the program's exit code (CheckProgram.h).
#pragma once

#include <string>

namespace ondixcheck {

// Starts PortAudio and opens (and closes) a stream on the default output device, as the speech
// engine does: kCheckPassed, kCheckNoAudioDevice or kCheckFailedCleanly.
int TryAudioOutput();

// Loads the language data with each engine mode the program uses: kCheckPassed whenever loading
// returns, whether or not the data could be used.
int TryRecognitionData(const std::string& folder, const std::string& language);

}  // namespace ondixcheck
