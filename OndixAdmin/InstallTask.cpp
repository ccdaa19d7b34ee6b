#include "InstallTask.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "RecognitionData.h"
#include "account/FileInstall.h"
#include "account/InstallProtocol.h"
#include "account/ServiceFiles.h"

namespace {

constexpr int kDone = 1;
constexpr int kFailed = 2;
// The most a file of unknown size may have.
constexpr std::uint64_t kUnsizedMaxBytes = kRecognitionDataMaxBytes;
// How often a wait for the program folder looks whether the input ended.
constexpr auto kLockRetry = std::chrono::milliseconds(100);

// The lines of standard input, read by a thread of their own so that its end is seen during a
// transfer (it sets `ended`); a line longer than kInstallLineMax ends the input.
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
        return true;
    }
private:
    void ReadAll() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                Push(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            if (pending.size() > kInstallLineMax) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        endedFlag_ = true;
        changed_.notify_all();
    }
    void Push(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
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

// An exclusive lock on the program folder itself (no file is made for it), held while the task runs.
// False when the input ended while another task held it.
bool LockProgramFolder(const std::string& programFolder, const std::atomic<bool>& inputEnded, int& fd) {
    fd = ::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || inputEnded) return false;
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

void Answer(Answers& answers, InstallAnswer::Kind kind) {
    InstallAnswer answer;
    answer.kind = kind;
    answers.Send(answer);
}

// One request: the file fetched, checked and placed, each step answered.
void Install(const InstallRequest& request, const std::string& programFolder, Answers& answers,
             const std::atomic<bool>* cancel) {
    FileToInstall file;
    file.servicePath = ServicePathOf(request.path, request.name);
    file.target = *SafeJoin(programFolder, request.path, request.name);
    file.programFolder = programFolder;
    file.mdt = ParseMdt(request.mdt);
    file.size = request.size;
    file.sha256 = request.sha256;
    file.maxBytes = kUnsizedMaxBytes;
    if (request.languageData) file.contentCheck = IsRecognitionData;

    std::mutex stepMutex;
    bool headSent = false;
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
    };
    options.onProgress = [&](std::uint64_t received, std::uint64_t length) {
        std::lock_guard<std::mutex> lock(stepMutex);
        const int percent = FilePercent(received, length);
        if (!headSent || percent == lastPercent) return;  // in order, and only when it moved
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

int RunInstallTask(const std::string& programFolder) {
    // Set when the input ends or the caller went away: the transfer under way stops, and the task.
    static std::atomic<bool> cancel{false};
    auto* input = new InputLines(cancel);  // its thread may outlive the task; the process ends with it
    Answers answers(cancel);
    int folderLock = -1;
    if (!LockProgramFolder(programFolder, cancel, folderLock)) return kFailed;
    std::string line;
    while (!answers.Gone() && input->Next(line)) {
        const auto request = DecodeInstallRequest(line);
        if (!request) {
            Answer(answers, InstallAnswer::Kind::Refused);
            continue;
        }
        if (cancel) break;  // the input ended while a request still waited: it is not begun
        Install(*request, programFolder, answers, &cancel);
    }
    ::close(folderLock);
    return answers.Gone() ? kFailed : kDone;
}
