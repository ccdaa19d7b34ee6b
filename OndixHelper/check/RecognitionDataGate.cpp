#include "OndixHelper/check/RecognitionDataGate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "OndixHelper/check/CheckProgram.h"

namespace ondixcheck {

namespace {

// Loading the largest language files takes a few seconds on a busy machine.
constexpr std::chrono::seconds kCheckTime{120};
// The verdict file keeps the newest verdicts, and is read only up to this size.
constexpr std::size_t kKeptVerdicts = 200;
constexpr std::size_t kVerdictFileMaxBytes = 256 * 1024;

struct FileState {
    long long size = -1;
    long long modifiedNs = -1;
    bool operator==(const FileState& o) const { return size == o.size && modifiedNs == o.modifiedNs; }
};

enum class Verdict { Checking, Safe, Damaged };

struct Known {
    FileState state;
    Verdict verdict = Verdict::Checking;
};

// Kept to the process's end, never destroyed: a check's detached thread may still use them while
// the process ends.
std::mutex& verdictsMutex = *new std::mutex;
std::condition_variable& verdictsChanged = *new std::condition_variable;
std::map<std::string, Known>& Verdicts() {
    static auto* verdicts = new std::map<std::string, Known>;  // used to the process's end
    return *verdicts;
}

// The host program's answers (RecognitionDataGate.h); without a host every thread may wait.
bool HostAllowsWait() {
    using MayWaitFn = int (*)();
    static const auto mayWait = reinterpret_cast<MayWaitFn>(::dlsym(RTLD_DEFAULT, "OndixRecognitionCheckMayWait"));
    return mayWait == nullptr || mayWait() != 0;
}

void TellHostDamaged(const std::string& language) {
    using DamagedFn = void (*)(const char*);
    static const auto damaged = reinterpret_cast<DamagedFn>(::dlsym(RTLD_DEFAULT, "OndixRecognitionDataDamaged"));
    if (damaged) damaged(language.c_str());
}

std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    struct stat info{};
    std::string text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::size_t>(info.st_size) <= kVerdictFileMaxBytes) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, &text[done], text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return text;
}

// The verdict file's lines: "safe|damaged <size> <modified ns> <path>", oldest first.
struct StoredLine {
    bool safe = false;
    FileState state;
    std::string path;
};

std::deque<StoredLine> StoredLines(const std::string& file) {
    std::deque<StoredLine> lines;
    std::istringstream in(ReadSmallFile(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string verdict;
        StoredLine stored;
        if (!(fields >> verdict >> stored.state.size >> stored.state.modifiedNs) || fields.get() != ' ') continue;
        std::getline(fields, stored.path);
        if ((verdict != "safe" && verdict != "damaged") || stored.path.empty() || stored.path[0] != '/') continue;
        stored.safe = verdict == "safe";
        lines.push_back(std::move(stored));
    }
    return lines;
}

std::optional<Verdict> StoredVerdict(const std::string& path, const FileState& state) {
    const std::string file = RecognitionVerdictFile();
    if (file.empty()) return std::nullopt;
    std::optional<Verdict> verdict;
    for (const StoredLine& line : StoredLines(file))
        if (line.path == path) verdict = line.state == state ? std::optional<Verdict>(line.safe ? Verdict::Safe : Verdict::Damaged)
                                                             : std::nullopt;
    return verdict;
}

bool MakeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info{};
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// Kept for the next runs: written whole beside the file and renamed over it. A verdict that cannot
// be kept (no cache folder, a full disk) is tried again in a later run.
void StoreVerdict(const std::string& path, const FileState& state, bool safe) {
    const std::string file = RecognitionVerdictFile();
    if (file.empty() || path.find('\n') != std::string::npos) return;
    const std::string folder = file.substr(0, file.rfind('/'));
    if (!MakeFolder(folder.substr(0, folder.rfind('/'))) || !MakeFolder(folder)) return;
    std::deque<StoredLine> lines = StoredLines(file);
    for (auto it = lines.begin(); it != lines.end();) it = it->path == path ? lines.erase(it) : it + 1;
    lines.push_back({safe, state, path});
    while (lines.size() > kKeptVerdicts) lines.pop_front();
    std::string text;
    for (const StoredLine& line : lines)
        text += std::string(line.safe ? "safe " : "damaged ") + std::to_string(line.state.size) + " " +
                std::to_string(line.state.modifiedNs) + " " + line.path + "\n";
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

// Tries the file in OndixCheck on a thread of its own; the verdict is kept (unless the file
// changed meanwhile) and every waiter woken.
void CheckInBackground(const std::string& path, const FileState& state, const std::string& dataFolder,
                       const std::string& language, const std::string& checkFolder) {
    std::thread([=] {
        CheckCommand command;
        command.folder = checkFolder;
        command.args = {"recognition-data", dataFolder, language};
        command.memoryLimit = kRecognitionCheckMemoryLimit;
        const CheckResult result = RunCheck(command, kCheckTime);
        const bool safe = result.exitedWith(kCheckPassed);
        if (result.status == CheckResult::Status::NotRun)
            std::fprintf(stderr, "Ondix: the recognition data %s cannot be checked (no %s in %s); it is not loaded.\n",
                         path.c_str(), kCheckProgramName, checkFolder.c_str());
        else if (!safe)
            std::fprintf(stderr, "Ondix: the recognition data %s is damaged (it does not load); it is not loaded.\n",
                         path.c_str());
        {
            std::lock_guard<std::mutex> lock(verdictsMutex);
            auto found = Verdicts().find(path);
            if (found != Verdicts().end() && found->second.state == state &&
                found->second.verdict == Verdict::Checking) {
                // A check that could not run is not kept: the next recognition tries again.
                if (result.status == CheckResult::Status::NotRun) {
                    Verdicts().erase(found);
                } else {
                    found->second.verdict = safe ? Verdict::Safe : Verdict::Damaged;
                    // A check that ran out of time (a machine too busy) is not kept for later runs.
                    if (!result.overran) StoreVerdict(path, state, safe);
                }
            }
        }
        verdictsChanged.notify_all();
        if (result.status != CheckResult::Status::NotRun && !safe) TellHostDamaged(language);
    }).detach();
}

// The file's verdict: known, read from the verdict file, or (once) asked of a new check; waited
// for when the host allows it.
Verdict FileVerdict(const std::string& dataFolder, const std::string& language, const std::string& checkFolder) {
    const std::string path = RecognitionDataFile(dataFolder, language);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Verdict::Safe;  // tesseract fails cleanly
    const FileState state{static_cast<long long>(info.st_size),
                          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
    std::unique_lock<std::mutex> lock(verdictsMutex);
    auto& verdicts = Verdicts();
    auto found = verdicts.find(path);
    if (found == verdicts.end() || !(found->second.state == state)) {
        const std::optional<Verdict> stored = StoredVerdict(path, state);
        verdicts[path] = Known{state, stored ? *stored : Verdict::Checking};
        if (!stored) CheckInBackground(path, state, dataFolder, language, checkFolder);
    }
    const auto current = [&]() -> std::optional<Verdict> {
        auto it = verdicts.find(path);
        if (it == verdicts.end() || !(it->second.state == state)) return std::nullopt;  // not run, or replaced
        return it->second.verdict;
    };
    if (current() == Verdict::Checking && HostAllowsWait())
        verdictsChanged.wait_for(lock, kCheckTime + std::chrono::seconds(10),
                                 [&] { return current() != Verdict::Checking; });
    const std::optional<Verdict> verdict = current();
    lock.unlock();
    if (!verdict) return Verdict::Damaged;  // not checked: not loaded
    if (*verdict == Verdict::Damaged) TellHostDamaged(language);
    return *verdict;
}

}  // namespace

std::string RecognitionDataFile(const std::string& dataFolder, const std::string& language) {
    std::string folder = dataFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + language + ".traineddata";
}

std::string RecognitionVerdictFile() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache && cache[0] == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        folder = std::string(home) + "/.cache";
    }
    return folder + "/Ondix/recognition-data-checks";
}

bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder) {
    bool safe = true;
    std::size_t start = 0;
    while (start <= languages.size()) {
        std::size_t plus = languages.find('+', start);
        if (plus == std::string::npos) plus = languages.size();
        const std::string language = languages.substr(start, plus - start);
        if (!language.empty() && language[0] != '~') {
            // A name with a path in it would lead outside the folder: not tried, not loaded.
            if (language.find('/') != std::string::npos) return false;
            // Every file's check starts now, also when an earlier one is not known yet.
            if (FileVerdict(dataFolder, language, checkFolder) != Verdict::Safe) safe = false;
        }
        start = plus + 1;
    }
    return safe;
}

}  // namespace ondixcheck
