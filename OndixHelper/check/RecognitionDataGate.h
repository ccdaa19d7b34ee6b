// Language data is loaded by tesseract in the recognising process only once it is known not to end
// that process: a damaged file can trip an assertion inside tesseract's loading, which no caller
// can catch. Each file is read once; its bytes are tried in OndixCheck (a process of its own, in a
// session of its own, with a memory limit, ending with its parent) on a thread of its own, and
// tesseract then loads those very bytes from memory, never the file again. The verdict is kept by
// path and the SHA-256 of the bytes, in memory and in the user's cache folder ($XDG_CACHE_HOME/Ondix,
// else ~/.cache/Ondix), so the same bytes are tried once, and any change is tried again whatever
// the file's size and time. The verdict file is read and written only on the check's thread, and
// used only when it is a regular file.
//
// The host program may export three functions (looked up by name in the process):
//   int OndixRecognitionCheckMayWait(void)         0 on a thread that must not wait for a verdict
//   void OndixRecognitionDataDamaged(const char*)  told the language of data found damaged
//   void OndixRecognitionCheckMissing(void)        told that OndixCheck could not be run
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OndixHelper/check/CheckJobs.h"

namespace ondixcheck {

// The most address space the check of a language file may take; with the bytes on its input, these
// are held twice more (the input read whole, the engine's copy).
inline constexpr std::uint64_t kRecognitionCheckMemoryLimit = std::uint64_t(1) << 30;
inline constexpr std::uint64_t kRecognitionInputCheckMemoryLimit =
    kRecognitionCheckMemoryLimit + 2 * std::uint64_t(kRecognitionDataMaxBytes);

// The checked bytes of the language files of a language string, by file name ("eng.traineddata").
using CheckedLanguageFiles = std::map<std::string, std::shared_ptr<const std::string>>;

// The bytes of every language file that `languages` ("kor+eng") names in `dataFolder`, each read
// once and loaded in OndixCheck; a file that does not exist is left out (tesseract then fails
// cleanly by itself). Entries starting with "~" (left out by tesseract) are not read. Null when a
// file is damaged (ends the check or does not load), OndixCheck cannot be run, a name holds a path,
// or a verdict is not known yet and the host says this thread may not wait for it (the check goes
// on meanwhile). A damaged file is noted on the standard error and told to the host; a check that
// ran out of time is "not known": nothing is told, and the file is tried again at the next call.
// OndixCheck is looked for in `checkFolder`.
std::shared_ptr<const CheckedLanguageFiles> CheckedRecognitionData(const std::string& dataFolder,
                                                                   const std::string& languages,
                                                                   const std::string& checkFolder);

// Whether CheckedRecognitionData gives the files.
bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder);

// While one lives, ReadCheckedFile on its thread serves `files`: give it to tesseract's Init (the
// data folder as its path, data size 0) so that it loads the checked bytes and no other file.
class ServingCheckedFiles {
public:
    explicit ServingCheckedFiles(const CheckedLanguageFiles& files);
    ~ServingCheckedFiles();
    ServingCheckedFiles(const ServingCheckedFiles&) = delete;
    ServingCheckedFiles& operator=(const ServingCheckedFiles&) = delete;

private:
    const CheckedLanguageFiles* previous_;
};

// Tesseract's reader of files: the checked bytes of the file of that name, false for any other.
bool ReadCheckedFile(const char* path, std::vector<char>* data);

// The file of one language in `dataFolder`.
std::string RecognitionDataFile(const std::string& dataFolder, const std::string& language);

// The file that keeps the verdicts: in $XDG_CACHE_HOME (when absolute), else $HOME/.cache; empty
// when neither is known.
std::string RecognitionVerdictFile();

// For tests: the longest a check may take (2 minutes unless set).
void SetRecognitionCheckTime(std::chrono::milliseconds time);

}  // namespace ondixcheck
