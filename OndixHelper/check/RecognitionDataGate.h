// Language data is loaded by tesseract in the recognising process only once it is known not to end
// that process: a damaged file can trip an assertion inside tesseract's loading, which no caller
// can catch. Each file is tried in OndixCheck (a process of its own, with a memory limit, ending
// with its parent) on a thread of its own, and the verdict kept by path, size and modification
// time, in memory and in the user's cache folder ($XDG_CACHE_HOME/Ondix, else ~/.cache/Ondix), so a
// file is tried once, and again only when it was replaced.
//
// The host program may export two functions (looked up by name in the process):
//   int OndixRecognitionCheckMayWait(void)         0 on a thread that must not wait for a verdict
//   void OndixRecognitionDataDamaged(const char*)  told the language of data found damaged
#pragma once

#include <cstdint>
#include <string>

namespace ondixcheck {

// The most address space the check of a language file may take.
inline constexpr std::uint64_t kRecognitionCheckMemoryLimit = std::uint64_t(1) << 30;

// True when every language file that `languages` ("kor+eng") names in `dataFolder` may be loaded
// here: it loads in OndixCheck, or it does not exist (tesseract then fails cleanly by itself).
// Entries starting with "~" (left out by tesseract) are not tried. False when a file is damaged
// (ends the check or does not load), the check cannot be run, a name holds a path, or a verdict is
// not known yet and the host says this thread may not wait for it (the check goes on meanwhile).
// A damaged file is noted on the standard error and told to the host. OndixCheck is looked for in
// `checkFolder`.
bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder);

// The file of one language in `dataFolder`.
std::string RecognitionDataFile(const std::string& dataFolder, const std::string& language);

// The file that keeps the verdicts: in $XDG_CACHE_HOME (when absolute), else $HOME/.cache; empty
// when neither is known.
std::string RecognitionVerdictFile();

}  // namespace ondixcheck
