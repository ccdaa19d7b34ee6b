#include "InstallTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "ListedFiles.h"
#include "RecognitionData.h"
#include "base/FileInstall.h"
#include "base/InstallProtocol.h"

namespace {

constexpr int kDone = 1;
constexpr int kFailed = 2;
// The most a file of unknown size may have.
constexpr std::uint64_t kUnsizedMaxBytes = kRecognitionDataMaxBytes;
// The most lines that wait to be handled.
constexpr std::size_t kQueuedLinesMax = 16;

// The lines of standard input, read by a thread of their own so that its end is seen during a
// transfer (it sets `ended`). A line longer than kInstallLineMax ends the input, and so does the
// line after kInstallRequestsMax; no more than kQueuedLinesMax lines wait at a time (the reading
// stops until one is taken), so the input never takes more than a few lines' memory.
class InputLines {
public:
    explicit InputLines(std::atomic<bool>& ended) : endedFlag_(ended) {
        std::thread([this] { ReadAll(); }).detach();
    }
    // The next line; nothing once the input has ended.
    bool Next(std::string& line) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !lines_.empty() || ended_; });
        if (lines_.empty()) return false;
        line = std::move(lines_.front());
        lines_.pop_front();
        changed_.notify_all();
        return true;
    }
    // No further line is taken: a reader waiting for room gives up.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
private:
    void ReadAll() {
        std::string pending;
        char buffer[4096];
        std::size_t count = 0;
        for (bool more = true; more;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while (more && (newline = pending.find('\n')) != std::string::npos) {
                more = ++count <= kInstallRequestsMax && Push(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            if (pending.size() > kInstallLineMax) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        endedFlag_ = true;
        changed_.notify_all();
    }
    // Waits while the queue is full; false when the task stopped taking lines meanwhile.
    bool Push(std::string line) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return lines_.size() < kQueuedLinesMax || stopped_; });
        if (stopped_) return false;
        lines_.push_back(std::move(line));
        changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    bool stopped_ = false;
    std::atomic<bool>& endedFlag_;
};

// Answers on standard output, whole lines from any thread. A caller that went away (its output
// broke) sets `cancel` too, so that the transfer under way stops.
class Answers {
public:
    explicit Answers(std::atomic<bool>& cancel) : cancel_(cancel) {}
    void Send(const InstallAnswer& answer) {
        const std::string line = EncodeInstallAnswer(answer);
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t done = 0;
        while (!gone_ && done < line.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                gone_ = true;
                cancel_ = true;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    }
    bool Gone() const { return gone_; }

private:
    std::mutex mutex_;
    std::atomic<bool> gone_{false};
    std::atomic<bool>& cancel_;
};

void Answer(Answers& answers, InstallAnswer::Kind kind) {
    InstallAnswer answer;
    answer.kind = kind;
    answers.Send(answer);
}

// The lists of one task, each had once (the manifest again after a download that failed).
struct Lists {
    std::optional<std::string> items;
    std::optional<std::string> languages;
    bool languagesRead = false;
    bool itemsCleared = false;
    bool languagesCleared = false;
};

// The entry a request names, from the list of its kind (of the manifest, the one the updater would
// choose); "head 0 -" when the list could not be had, "refused" when it has no such entry (both
// answered here).
std::optional<ListedFile> EntryFor(const InstallRequest& request, int programFolder, Lists& lists, Answers& answers,
                                   const std::atomic<bool>* cancel) {
    const std::optional<std::string>* list = nullptr;
    if (request.list == InstallRequest::List::Items) {
        if (!lists.items) lists.items = DownloadItemManifest(request.userAgent, cancel);
        list = &lists.items;
    } else {
        if (!lists.languagesRead) lists.languages = ReadLanguageList(programFolder);
        lists.languagesRead = true;
        list = &lists.languages;
    }
    if (!*list) {
        Answer(answers, InstallAnswer::Kind::Head);
        return std::nullopt;
    }
    // Once per list and task, before its first file: what a task that was ended during an attempt
    // left at the temporary names of the list's files goes.
    bool& cleared = request.list == InstallRequest::List::Items ? lists.itemsCleared : lists.languagesCleared;
    if (!cleared) {
        for (const auto& [path, name] : ListedPlaces(**list, request.list)) RemoveStaleTemporaries(programFolder, path, name);
        cleared = true;
    }
    const ManifestContext context = ProgramFolderContext(programFolder, request.cameraAI);
    auto entry = FindListedFile(**list, request.list, context, request.path, request.name, std::time(nullptr));
    if (!entry) Answer(answers, InstallAnswer::Kind::Refused);
    return entry;
}

// One request: the file fetched, checked and placed, each step answered.
void Install(const InstallRequest& request, const ListedFile& entry, int programFolder, Answers& answers,
             const std::atomic<bool>* cancel) {
    FileToInstall file;
    file.programFolder = programFolder;
    file.path = entry.path;
    file.name = entry.name;
    file.mdt = entry.mdt;
    file.size = entry.size;
    file.sha256 = entry.sha256;
    file.maxBytes = kUnsizedMaxBytes;
    // A language file must be recognition data that loads: an error page never takes its place.
    if (request.list == InstallRequest::List::Languages)
        file.contentCheck = [programFolder](int descriptor) { return IsRecognitionData(descriptor, programFolder); };

    std::mutex stepMutex;
    bool headSent = false;
    bool bodyComes = false;  // a head of 200 with a Content-Length: only such a body is reported
    int lastPercent = -1;
    bool bodyComplete = false;
    InstallOptions options;
    options.userAgent = request.userAgent;
    options.cancel = cancel;
    options.onHead = [&](int status, std::optional<std::uint64_t> length) {
        InstallAnswer head;
        head.kind = InstallAnswer::Kind::Head;
        head.status = status;
        head.length = length;
        std::lock_guard<std::mutex> lock(stepMutex);
        answers.Send(head);
        headSent = true;
        bodyComes = status == 200 && length;
    };
    options.onProgress = [&](std::uint64_t received, std::uint64_t length) {
        std::lock_guard<std::mutex> lock(stepMutex);
        const int percent = FilePercent(received, length);
        if (!bodyComes || percent == lastPercent) return;  // in order, and only when it moved
        lastPercent = percent;
        InstallAnswer progress;
        progress.kind = InstallAnswer::Kind::Progress;
        progress.received = received;
        progress.length = length;
        answers.Send(progress);
    };
    options.onBody = [&](bool complete) {
        InstallAnswer body;
        body.kind = InstallAnswer::Kind::Body;
        body.complete = complete;
        std::lock_guard<std::mutex> lock(stepMutex);
        bodyComplete = complete;
        answers.Send(body);
    };
    const InstallOutcome outcome = InstallServiceFile(file, options);

    std::lock_guard<std::mutex> lock(stepMutex);
    if (outcome == InstallOutcome::Refused) {
        Answer(answers, InstallAnswer::Kind::Refused);
        return;
    }
    if (!headSent) {
        InstallAnswer noAnswer;
        noAnswer.kind = InstallAnswer::Kind::Head;
        answers.Send(noAnswer);
        return;
    }
    if (!bodyComplete) return;
    InstallAnswer placed;
    placed.kind = InstallAnswer::Kind::Placed;
    placed.placement = outcome == InstallOutcome::Installed    ? InstallAnswer::Placement::Installed
                       : outcome == InstallOutcome::Failed ? InstallAnswer::Placement::Failed
                                                           : InstallAnswer::Placement::Missing;
    answers.Send(placed);
}

}  // namespace

int RunInstallTask(int programFolder) {
    // Set when the input ends or the caller went away: the transfer under way stops, and the task.
    static std::atomic<bool> cancel{false};
    auto* input = new InputLines(cancel);  // its thread may outlive the task; the process ends with it
    Answers answers(cancel);
    Lists lists;
    std::string line;
    while (!answers.Gone() && input->Next(line)) {
        const auto request = DecodeInstallRequest(line);
        if (!request) {
            Answer(answers, InstallAnswer::Kind::Refused);
            continue;
        }
        if (cancel) break;  // the input ended while a request still waited: it is not begun
        const auto entry = EntryFor(*request, programFolder, lists, answers, &cancel);
        if (entry) Install(*request, *entry, programFolder, answers, &cancel);
    }
    input->Stop();
    return answers.Gone() ? kFailed : kDone;
}
