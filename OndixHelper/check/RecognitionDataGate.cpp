#include "OndixHelper/check/RecognitionDataGate.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "OndixHelper/check/CheckProgram.h"

namespace ondixcheck {

namespace {

// Loading the largest language files takes a few seconds on a busy machine.
constexpr std::chrono::seconds kCheckTime{120};

struct FileState {
    long long size = -1;
    long long modifiedNs = -1;
    bool operator==(const FileState& o) const { return size == o.size && modifiedNs == o.modifiedNs; }
};

struct Verdict {
    FileState state;
    bool safe = false;
};

std::mutex verdictsMutex;
std::map<std::string, Verdict>& Verdicts() {
    static auto* verdicts = new std::map<std::string, Verdict>;  // used to the process's end
    return *verdicts;
}

bool FileSafe(const std::string& dataFolder, const std::string& language, const std::string& checkFolder) {
    const std::string path = RecognitionDataFile(dataFolder, language);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;  // tesseract fails cleanly
    const FileState state{static_cast<long long>(info.st_size),
                          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
    // Held while a file is tried: a second recognition on the same data waits for the outcome
    // instead of trying it again.
    std::lock_guard<std::mutex> lock(verdictsMutex);
    auto found = Verdicts().find(path);
    if (found != Verdicts().end() && found->second.state == state) return found->second.safe;
    const CheckResult result = RunCheck(checkFolder, {"recognition-data", dataFolder, language}, kCheckTime);
    const bool safe = result.status == CheckResult::Status::Exited;
    if (result.status == CheckResult::Status::NotRun)
        std::fprintf(stderr, "Ondix: the recognition data %s cannot be checked (no %s in %s); it is not loaded.\n",
                     path.c_str(), kCheckProgramName, checkFolder.c_str());
    else if (!safe)
        std::fprintf(stderr, "Ondix: the recognition data %s is damaged (loading it ends the process); it is not loaded.\n",
                     path.c_str());
    // A check that could not run is not kept: the next recognition tries again.
    if (result.status != CheckResult::Status::NotRun) Verdicts()[path] = Verdict{state, safe};
    return safe;
}

}  // namespace

std::string RecognitionDataFile(const std::string& dataFolder, const std::string& language) {
    std::string folder = dataFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + language + ".traineddata";
}

bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder) {
    std::size_t start = 0;
    while (start <= languages.size()) {
        std::size_t plus = languages.find('+', start);
        if (plus == std::string::npos) plus = languages.size();
        const std::string language = languages.substr(start, plus - start);
        if (!language.empty() && language[0] != '~') {
            // A name with a path in it would lead outside the folder: not tried, not loaded.
            if (language.find('/') != std::string::npos) return false;
            if (!FileSafe(dataFolder, language, checkFolder)) return false;
        }
        start = plus + 1;
    }
    return true;
}

}  // namespace ondixcheck
