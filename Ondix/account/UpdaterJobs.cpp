// OndixAccount: the updater's two jobs, the item update and the language data. Each selects its
// files on the calling thread (the updater's GUI thread), completes at once when there is nothing
// to fetch, and otherwise installs the files one after another on a thread of its own, each with
// at most 3 requests (a new connectivity test before each). The files are fetched and put in place
// by OndixAdmin (InstallerProcess.h), elevated where the program folder is not ours to write; the
// steps here read its answers and decide how the job goes on.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/Connectivity.h"
#include "base/FileInstall.h"
#include "account/InstallerProcess.h"
#include "account/LanguageList.h"
#include "account/OndixAccount.h"
#include "platform/core/paths.h"

struct UpdaterJobState {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    InstallerProcess* installer = nullptr;  // the running job's OndixAdmin (its thread only)
};

// The answer under way for one file: where the requests go, what was asked, the head that came
// back, and (item job) what the progress reports need.
struct FileResponse {
    InstallerProcess* installer = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    InstallRequest request;
    int status = 0;
    std::optional<std::uint64_t> contentLength;
    int overall = 0;                                // item job: percent of files installed
    std::function<void(int, int)> progress;         // item job; empty for the language job
};

namespace {

constexpr int kAttemptsPerFile = 3;

void CallSafely(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
    }
}

int OverallPercent(int completed, std::size_t count) {
    return static_cast<int>(static_cast<float>(completed) / static_cast<float>(count) * 100.0f);
}

// The entry by its list, path and name: OndixAdmin takes its size, time and digest from the list
// it has itself, choosing the manifest's entry as we did (with the gesture model items or not).
InstallRequest RequestFor(const ManifestItem& file, bool languageData, const wxString& userAgent) {
    InstallRequest request;
    request.list = languageData ? InstallRequest::List::Languages : InstallRequest::List::Items;
    request.path = file.path;
    request.name = file.name;
    request.userAgent = userAgent.utf8_string();
    request.cameraAI = file.cameraAI;
    return request;
}

}  // namespace

void OndixAccount::StartUpdaterJob(std::function<void()> work) {
    if (!updaterJob) updaterJob = std::make_shared<UpdaterJobState>();
    std::shared_ptr<UpdaterJobState> job = updaterJob;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->running = true;
    }
    const std::string programFolder = platform::paths()->programFolder();
    std::thread([job, programFolder, work = std::move(work)] {
        {
            InstallerProcess installer(programFolder);
            job->installer = &installer;
            work();
            job->installer = nullptr;
        }  // OndixAdmin has ended here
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

// ---- what both jobs share -------------------------------------------------------------------------

OndixAccount::FileStep OndixAccount::RequestFile(FileResponse& response) {
    ++downloadAttempts;
    if (!response.installer->Send(response.request)) return FileStep::End;
    for (;;) {
        const auto answer = response.installer->Next(response.cancel);
        if (!answer) return FileStep::End;
        if (answer->kind == InstallAnswer::Kind::Refused) return FileStep::Retry;
        if (answer->kind != InstallAnswer::Kind::Head) continue;
        response.status = answer->status;
        response.contentLength = answer->length;
        // Only status 200 with a Content-Length brings a body; anything else is a failed attempt.
        return response.status == 200 && response.contentLength ? FileStep::Installed : FileStep::Retry;
    }
}

OndixAccount::FileStep OndixAccount::ReceiveBody(FileResponse& response) {
    int lastPercent = -1;
    for (;;) {
        const auto answer = response.installer->Next(response.cancel);
        if (!answer) return FileStep::End;
        if (answer->kind == InstallAnswer::Kind::Progress) {
            // The body arrives in small chunks: a report goes out when the percent moved.
            const int percent = FilePercent(answer->received, answer->length.value_or(0));
            if (response.progress && percent != lastPercent) response.progress(response.overall, percent);
            lastPercent = percent;
            continue;
        }
        if (answer->kind != InstallAnswer::Kind::Body) return FileStep::Retry;
        return answer->complete ? FileStep::Installed : FileStep::Retry;
    }
}

OndixAccount::FileStep OndixAccount::Placement(FileResponse& response) {
    const auto answer = response.installer->Next(response.cancel);
    if (!answer) return FileStep::End;
    if (answer->kind != InstallAnswer::Kind::Placed) return FileStep::Retry;
    switch (answer->placement) {
        case InstallAnswer::Placement::Installed: return FileStep::Installed;
        case InstallAnswer::Placement::Failed: return FileStep::Retry;
        case InstallAnswer::Placement::Missing: return FileStep::End;
    }
    return FileStep::End;
}

bool OndixAccount::DownloadFilesFrom(std::list<ManifestItem>::iterator position,
                                     const std::function<FileStep(std::list<ManifestItem>::iterator)>& request,
                                     const std::function<void(std::list<ManifestItem>::iterator)>& installed) {
    for (;;) {
        // Each request (the first and every retry) after a fresh connectivity test.
        if (updaterJob->cancel.load() || CheckInternetConnection() != 0) return false;
        const FileStep step = request(position);
        if (step == FileStep::End) return false;
        if (step == FileStep::Retry) {
            if (downloadAttempts < kAttemptsPerFile) continue;
            return false;
        }
        ++position;
        ++completedItems;
        downloadAttempts = 0;
        if (installed) installed(position);
        if (position == itemList.end()) return true;
    }
}

FileResponse OndixAccount::ResponseFor(const ManifestItem& file, bool languageData) {
    FileResponse response;
    response.installer = updaterJob->installer;
    response.cancel = &updaterJob->cancel;
    response.request = RequestFor(file, languageData, userAgent.Get());
    return response;
}

// ---- the item job ---------------------------------------------------------------------------------

void OndixAccount::DownloadNextItem(std::list<ManifestItem>::iterator position, std::function<void()> completion,
                                    std::function<void(int, int)> progress) {
    DownloadFilesFrom(
        position,
        [&](std::list<ManifestItem>::iterator at) { return RequestItemFile(ItemDownloadJob{at, this, progress, completion}); },
        [&](std::list<ManifestItem>::iterator next) {
            if (progress) progress(OverallPercent(completedItems, itemList.size()), next == itemList.end() ? -1 : 0);
        });
    CallSafely(completion);
}

OndixAccount::FileStep OndixAccount::RequestItemFile(const ItemDownloadJob& job) {
    FileResponse response = ResponseFor(*job.position, false);
    response.overall = OverallPercent(completedItems, itemList.size());
    response.progress = job.progress;
    const FileStep head = RequestFile(response);
    return head == FileStep::Installed ? OnItemFileResponse(response) : head;
}

OndixAccount::FileStep OndixAccount::OnItemFileResponse(FileResponse& response) {
    const FileStep body = ReceiveBody(response);
    return body == FileStep::Installed ? OnItemFileWritten(response) : body;
}

OndixAccount::FileStep OndixAccount::OnItemFileWritten(FileResponse& response) { return Placement(response); }

void OndixAccount::UpdateItems(std::function<void(int, int)> progress, std::function<void()> completion) {
    itemList.clear();
    completedItems = 0;
    downloadAttempts = 0;
    for (ManifestItem& item : SelectItemsToUpdate(ManifestInput())) itemList.push_back(std::move(item));
    if (itemList.empty()) {
        CallSafely(completion);
        return;
    }
    StartUpdaterJob([this, progress, completion] { DownloadNextItem(itemList.begin(), completion, progress); });
}

// ---- the language job -----------------------------------------------------------------------------

void OndixAccount::DownloadNextLanguageFile(std::list<ManifestItem>::iterator position,
                                            std::function<void(bool)> completion) {
    const bool installed = DownloadFilesFrom(
        position,
        [&](std::list<ManifestItem>::iterator at) { return RequestLanguageFile(LanguageDownloadJob{at, this, completion}); },
        nullptr);
    if (completion) CallSafely([&] { completion(installed); });
}

OndixAccount::FileStep OndixAccount::RequestLanguageFile(const LanguageDownloadJob& job) {
    // A language file must be recognition data that loads: an error page never takes its place.
    FileResponse response = ResponseFor(*job.position, true);
    const FileStep head = RequestFile(response);
    return head == FileStep::Installed ? OnLanguageFileResponse(response) : head;
}

OndixAccount::FileStep OndixAccount::OnLanguageFileResponse(FileResponse& response) {
    const FileStep body = ReceiveBody(response);
    return body == FileStep::Installed ? OnLanguageFileWritten(response) : body;
}

OndixAccount::FileStep OndixAccount::OnLanguageFileWritten(FileResponse& response) { return Placement(response); }

void OndixAccount::InstallLanguage(const wxString& code, std::function<void(bool)> completion) {
    itemList.clear();
    completedItems = 0;
    downloadAttempts = 0;
    const std::string program = platform::paths()->programFolder();
    for (LanguageFileEntry& file : SelectLanguageFiles(LanguageListPath(program), program, code.utf8_string()))
        itemList.push_back(std::move(file));
    if (itemList.empty()) {
        if (completion) CallSafely([&] { completion(false); });
        return;
    }
    StartUpdaterJob([this, completion] { DownloadNextLanguageFile(itemList.begin(), completion); });
}
