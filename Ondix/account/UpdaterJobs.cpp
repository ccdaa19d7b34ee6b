// OndixAccount: the updater's two jobs, the item update and the language data. Each selects its
// files on the calling thread (the updater's GUI thread), completes at once when there is nothing
// to fetch, and otherwise installs the files one after another on a thread of its own, each with
// at most 3 requests (a new connectivity test before each).
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/Connectivity.h"
#include "account/FileInstall.h"
#include "account/LanguageList.h"
#include "account/OndixAccount.h"
#include "platform/core/paths.h"

struct UpdaterJobState {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
};

namespace {

constexpr int kAttemptsPerFile = 3;

FileToInstall ToInstall(const ManifestItem& item) {
    FileToInstall file;
    file.servicePath = item.ServicePath();
    file.target = item.localFile;
    file.mdt = ParseMdt(item.mdt);
    if (item.size) file.size = static_cast<std::uint64_t>(*item.size);
    file.sha256 = item.sha256;
    return file;
}

void CallSafely(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
    }
}

}  // namespace

void OndixAccount::StartUpdaterJob(std::function<void()> work) {
    if (!updaterJob) updaterJob = std::make_shared<UpdaterJobState>();
    std::shared_ptr<UpdaterJobState> job = updaterJob;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->running = true;
    }
    std::thread([job, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(job->mutex);
        job->running = false;
        job->changed.notify_all();
    }).detach();
}

void OndixAccount::CancelUpdaterJob() {
    if (updaterJob) updaterJob->cancel = true;
}

bool OndixAccount::WaitForUpdaterJob(std::chrono::milliseconds timeout) {
    if (!updaterJob) return true;
    std::unique_lock<std::mutex> lock(updaterJob->mutex);
    return updaterJob->changed.wait_for(lock, timeout, [this] { return !updaterJob->running; });
}

bool OndixAccount::DownloadListedFiles(const std::function<void(int, int)>& progress) {
    const int count = static_cast<int>(itemList.size());
    const std::atomic<bool>* cancel = &updaterJob->cancel;
    const std::string agent = userAgent.Get().utf8_string();
    for (auto position = itemList.begin(); position != itemList.end();) {
        // Each request (the first and every retry) after a fresh connectivity test.
        if (cancel->load() || CheckInternetConnection() != 0) return false;
        ++downloadAttempts;
        const int overall = static_cast<int>(static_cast<float>(completedItems) / static_cast<float>(count) * 100.0f);
        InstallOptions options;
        options.userAgent = agent;
        options.cancel = cancel;
        if (progress) {
            // The body arrives in small chunks: a report goes out when the percent moved.
            auto last = std::make_shared<std::atomic<int>>(-1);
            options.onProgress = [progress, overall, last](std::uint64_t received, std::uint64_t length) {
                const int file = FilePercent(received, length);
                if (last->exchange(file) != file) progress(overall, file);
            };
        }
        const InstallOutcome outcome = InstallServiceFile(ToInstall(*position), options);
        if (outcome == InstallOutcome::TemporaryMissing) return false;
        if (outcome == InstallOutcome::Failed) {
            if (downloadAttempts < kAttemptsPerFile) continue;
            return false;
        }
        ++position;
        ++completedItems;
        downloadAttempts = 0;
        const int done = static_cast<int>(static_cast<float>(completedItems) / static_cast<float>(count) * 100.0f);
        if (progress) progress(done, position == itemList.end() ? -1 : 0);
    }
    return true;
}

void OndixAccount::UpdateItems(std::function<void(int, int)> progress, std::function<void()> completion) {
    itemList.clear();
    completedItems = 0;
    downloadAttempts = 0;
    for (ManifestItem& item : SelectItemsToUpdate(ManifestInput())) itemList.push_back(std::move(item));
    if (itemList.empty()) {
        CallSafely(completion);
        return;
    }
    StartUpdaterJob([this, progress, completion] {
        DownloadListedFiles(progress);
        CallSafely(completion);
    });
}

void OndixAccount::InstallLanguage(const wxString& code, std::function<void(bool)> completion) {
    itemList.clear();
    completedItems = 0;
    downloadAttempts = 0;
    const std::string program = platform::paths()->programFolder();
    for (ManifestItem& file : SelectLanguageFiles(LanguageListPath(program), program, code.utf8_string()))
        itemList.push_back(std::move(file));
    if (itemList.empty()) {
        if (completion) CallSafely([&] { completion(false); });
        return;
    }
    StartUpdaterJob([this, completion] {
        const bool installed = DownloadListedFiles(nullptr);
        if (completion) CallSafely([&] { completion(installed); });
    });
}
