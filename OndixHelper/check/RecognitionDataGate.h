// Language data is loaded by tesseract in the recognising process only once it is known not to end
// that process: a damaged file can trip an assertion inside tesseract's loading, which no caller
// can catch. Each file is tried once in OndixCheck (a process of its own) and the outcome kept by
// path, size and modification time, so a replaced file is tried again.
#pragma once

#include <string>

namespace ondixcheck {

// True when every language file that `languages` ("kor+eng") names in `dataFolder` may be loaded
// here: it loads in OndixCheck without ending it, or it does not exist (tesseract then fails
// cleanly by itself). Entries starting with "~" (left out by tesseract) are not tried. False when a
// file ends the check, the check cannot be run, or a name holds a path; a damaged file is noted on
// the standard error. OndixCheck is looked for in `checkFolder`.
bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder);

// The file of one language in `dataFolder`.
std::string RecognitionDataFile(const std::string& dataFolder, const std::string& language);

}  // namespace ondixcheck
