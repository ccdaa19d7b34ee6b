#include "OndixHelper/check/RecognitionDataGate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/RecognitionVerdicts.h"

namespace ondixcheck {

namespace {

// Loading the largest language files takes a few seconds on a busy machine.
std::atomic<long long> checkTimeMs{120 * 1000};

std::chrono::milliseconds CheckTime() { return std::chrono::milliseconds(checkTimeMs.load()); }

enum class Verdict { Checking, Safe, Damaged };

struct Known {
    std::string digest;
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

thread_local const CheckedLanguageFiles* served = nullptr;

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

void TellHostCheckMissing() {
    using MissingFn = void (*)();
    static const auto missing = reinterpret_cast<MissingFn>(::dlsym(RTLD_DEFAULT, "OndixRecognitionCheckMissing"));
    if (missing) missing();
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// What reading a language file found.
enum class Found { Bytes, Missing, TooLarge };

// The file's bytes, read once. Opened without waiting: what is no regular file is taken as missing.
Found ReadDataFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Found::Missing;
    struct stat info{};
    Found found = Found::Missing;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        found = Found::Bytes;
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                found = Found::Missing;
                break;
            }
            if (n == 0) break;
            if (bytes.size() + static_cast<std::size_t>(n) > kRecognitionDataMaxBytes) {
                found = Found::TooLarge;
                break;
            }
            bytes.append(block, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return found;
}

// The bytes in a memory file, read from its start: the check's input.
int InputOf(const std::string& bytes) {
    const int fd = ::memfd_create("recognition-data", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What became of a check.
enum class Outcome { Safe, Damaged, CheckMissing, NotKnown };

Outcome CheckBytes(const std::string& path, const std::shared_ptr<const std::string>& bytes,
                   const std::string& checkFolder) {
    const int input = InputOf(*bytes);
    if (input < 0) return Outcome::NotKnown;
    CheckCommand command;
    command.folder = checkFolder;
    command.args = {"recognition-data-input"};
    command.inputFd = input;
    command.memoryLimit = kRecognitionInputCheckMemoryLimit;
    const CheckResult result = RunCheck(command, CheckTime());
    ::close(input);
    if (result.status == CheckResult::Status::NotRun) {
        std::fprintf(stderr, "Ondix: the recognition data %s cannot be checked (no %s in %s); it is not loaded.\n",
                     path.c_str(), kCheckProgramName, checkFolder.c_str());
        return Outcome::CheckMissing;
    }
    if (result.overran) {
        std::fprintf(stderr, "Ondix: the check of the recognition data %s ran out of time; it is tried again later.\n",
                     path.c_str());
        return Outcome::NotKnown;
    }
    if (result.exitedWith(kCheckPassed)) return Outcome::Safe;
    std::fprintf(stderr, "Ondix: the recognition data %s is damaged (it does not load); it is not loaded.\n",
                 path.c_str());
    return Outcome::Damaged;
}

// Finds the verdict on these bytes on a thread of its own: kept in the verdict file, else from a
// check. It is noted (unless the file was read with other bytes meanwhile) and every waiter woken;
// a verdict not known is forgotten, so the next call tries again.
void FindVerdictInBackground(const std::string& path, const std::string& digest,
                             const std::shared_ptr<const std::string>& bytes, const std::string& language,
                             const std::string& checkFolder) {
    std::thread([=] {
        const std::string file = RecognitionVerdictFile();
        const std::optional<bool> stored = StoredVerdict(file, path, digest);
        const Outcome outcome = stored ? (*stored ? Outcome::Safe : Outcome::Damaged) : CheckBytes(path, bytes, checkFolder);
        if (!stored && (outcome == Outcome::Safe || outcome == Outcome::Damaged))
            StoreVerdict(file, path, digest, outcome == Outcome::Safe);
        {
            std::lock_guard<std::mutex> lock(verdictsMutex);
            auto found = Verdicts().find(path);
            if (found != Verdicts().end() && found->second.digest == digest &&
                found->second.verdict == Verdict::Checking) {
                if (outcome == Outcome::Safe || outcome == Outcome::Damaged)
                    found->second.verdict = outcome == Outcome::Safe ? Verdict::Safe : Verdict::Damaged;
                else
                    Verdicts().erase(found);
            }
        }
        verdictsChanged.notify_all();
        if (outcome == Outcome::Damaged) TellHostDamaged(language);
        if (outcome == Outcome::CheckMissing) TellHostCheckMissing();
    }).detach();
}

// The verdict on the bytes a language file holds now (read into `bytes`): known, or (once) asked
// of the background; waited for when the host allows it. Nothing when the file does not exist.
std::optional<Verdict> FileVerdict(const std::string& dataFolder, const std::string& language,
                                   const std::string& checkFolder, std::shared_ptr<const std::string>& bytes) {
    const std::string path = RecognitionDataFile(dataFolder, language);
    auto read = std::make_shared<std::string>();
    const Found found = ReadDataFile(path, *read);
    if (found == Found::Missing) return std::nullopt;  // tesseract fails cleanly without it
    if (found == Found::TooLarge) return Verdict::Damaged;
    bytes = read;
    const std::string digest = Sha256Hex(*read);
    if (digest.empty()) return Verdict::Checking;
    std::unique_lock<std::mutex> lock(verdictsMutex);
    auto& verdicts = Verdicts();
    auto known = verdicts.find(path);
    if (known == verdicts.end() || known->second.digest != digest) {
        verdicts[path] = Known{digest, Verdict::Checking};
        FindVerdictInBackground(path, digest, bytes, language, checkFolder);
    }
    const auto current = [&]() -> Verdict {
        auto it = verdicts.find(path);
        if (it == verdicts.end() || it->second.digest != digest) return Verdict::Checking;  // not known, or replaced
        return it->second.verdict;
    };
    const auto decided = [&] {
        auto it = verdicts.find(path);
        return it == verdicts.end() || it->second.digest != digest || it->second.verdict != Verdict::Checking;
    };
    if (!decided() && HostAllowsWait()) verdictsChanged.wait_for(lock, CheckTime() + std::chrono::seconds(10), decided);
    const Verdict verdict = current();
    lock.unlock();
    if (verdict == Verdict::Damaged) TellHostDamaged(language);
    return verdict;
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

std::shared_ptr<const CheckedLanguageFiles> CheckedRecognitionData(const std::string& dataFolder,
                                                                   const std::string& languages,
                                                                   const std::string& checkFolder) {
    auto files = std::make_shared<CheckedLanguageFiles>();
    bool safe = true;
    std::size_t start = 0;
    while (start <= languages.size()) {
        std::size_t plus = languages.find('+', start);
        if (plus == std::string::npos) plus = languages.size();
        const std::string language = languages.substr(start, plus - start);
        if (!language.empty() && language[0] != '~') {
            // A name with a path in it would lead outside the folder: not tried, not loaded.
            if (language.find('/') != std::string::npos) return nullptr;
            // Every file's check starts now, also when an earlier one is not known yet.
            std::shared_ptr<const std::string> bytes;
            const std::optional<Verdict> verdict = FileVerdict(dataFolder, language, checkFolder, bytes);
            if (verdict && *verdict != Verdict::Safe) safe = false;
            if (verdict == Verdict::Safe) (*files)[language + ".traineddata"] = bytes;
        }
        start = plus + 1;
    }
    if (!safe) return nullptr;
    return files;
}

bool RecognitionDataIsSafe(const std::string& dataFolder, const std::string& languages,
                           const std::string& checkFolder) {
    return CheckedRecognitionData(dataFolder, languages, checkFolder) != nullptr;
}

ServingCheckedFiles::ServingCheckedFiles(const CheckedLanguageFiles& files) : previous_(served) { served = &files; }
ServingCheckedFiles::~ServingCheckedFiles() { served = previous_; }

bool ReadCheckedFile(const char* path, std::vector<char>* data) {
    if (!served || !path || !data) return false;
    const char* slash = std::strrchr(path, '/');
    const auto found = served->find(slash ? slash + 1 : path);
    if (found == served->end()) return false;
    data->assign(found->second->begin(), found->second->end());
    return true;
}

void SetRecognitionCheckTime(std::chrono::milliseconds time) { checkTimeMs = time.count(); }

}  // namespace ondixcheck
