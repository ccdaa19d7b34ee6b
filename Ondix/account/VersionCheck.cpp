// OndixAccount: the version check ("getClientVersionList") and the installer download into the
// user's data folder. An installer is offered (thread event CONDUCTOR_EVT_INSTALLER_READY with its
// path, and `verifiedInstallerPath`) only when it has the size the answer and the transfer give and,
// when the answer gives "sha256", that digest.
#include <unistd.h>

#include <cstdlib>

#include <wx/intl.h>

#include "account/AccountAlerts.h"
#include "account/AnswerFields.h"
#include "account/Connectivity.h"
#include "base/DownloadedFiles.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"
#include "shell/app/ThreadEvents.h"

namespace {

// The platform number of this client in the version list.
constexpr int kTargetPlatform = 2;

void Complete(const AccountCompletion& completion) {
    if (!completion) return;
    try {
        completion();
    } catch (...) {
    }
}

std::uint64_t ReadSize(const web::json::value& object, const char* name) {
    const web::json::value& field = object.at(name);
    if (!field.is_integer() || !field.as_number().is_uint64()) throw AnswerUnreadable();
    return field.as_number().to_uint64();
}

void Offer(OndixAccount& account, const std::string& path) {
    const wxString text = wxString::FromUTF8(path);
    account.verifiedInstallerPath.Set(text);
    QueueThreadEvent(CONDUCTOR_EVT_INSTALLER_READY, text, 0);
}

}  // namespace

void OndixAccount::CheckLatestVersion(AccountCompletion completion, bool checkOnly) {
    if (CheckInternetConnection() != 0) return;
    RequestClientVersionList(std::move(completion), checkOnly);
}

void OndixAccount::RequestClientVersionList(AccountCompletion completion, bool checkOnly) {
    const wxString token = sessionToken.Get();
    Send("getClientVersionList",
         {ServiceField::Number("target_platform", kTargetPlatform),
          ServiceField::Text("lang_code", wxString(wxGetTranslation("언어코드")).utf8_string())},
         [this, token, completion, checkOnly](const ServiceAnswer& answer) {
             HandleServiceAnswer(answer, token, [&](const web::json::value& json) {
                 OnClientVersionList(json, completion, checkOnly);
             });
         },
         false);
}

void OndixAccount::OnClientVersionList(const web::json::value& answer, const AccountCompletion& completion,
                                       bool checkOnly) {
    if (!answer.has_field("additional_data")) return;
    const web::json::value& data = ReadObject(answer, "additional_data");
    if (!data.has_field("latest_version")) {
        updateAvailable.Set(false);
        Complete(completion);
        return;
    }
    const web::json::value& latest = ReadObject(data, "latest_version");
    if (!latest.has_field("version_string") || !latest.has_field("filename") || !latest.has_field("file_size")) {
        updateAvailable.Set(false);
        Complete(completion);
        return;
    }
    const wxString version = wxString::FromUTF8(ReadText(latest, "version_string"));
    const std::string fileName = ReadText(latest, "filename");
    const std::uint64_t fileSize = ReadSize(latest, "file_size");
    if (CompareVersions(version, runningVersion.Get()) < 1) {
        updateAvailable.Set(false);
        Complete(completion);
        return;
    }
    latestVersion.Set(version);
    updateAvailable.Set(true);
    if (checkOnly) {
        Complete(completion);
        return;
    }

    // What the service names becomes a file name and an address only when it is plainly one.
    if (!latest.has_string_field("download_path")) return;
    const std::string downloadPath = latest.at("download_path").as_string();
    std::optional<std::string> digest;
    if (latest.has_field("sha256")) {
        digest = NormalisedSha256(ReadText(latest, "sha256"));
        if (!digest) return;
    }
    const std::string address = MakeDownloadUrl(downloadPath);
    const std::string folder = UserDataFolder();
    if (folder.empty() || !IsSafeInstallerName(fileName) || !IsSafeDownloadPath(downloadPath) ||
        !HasServiceOrigin(address))
        return;
    const std::string path = folder + "/" + fileName;

    // An installer already here is offered again only when it is the one the service names.
    if (RegularFileSize(path) == fileSize && digest && FileSha256Hex(path) == digest) {
        Offer(*this, path);
        return;
    }
    ::unlink(path.c_str());
    if (CheckInternetConnection() != 0) return;
    DownloadInstaller(address, folder, fileName, fileSize, digest.value_or(std::string()));
}

void OndixAccount::DownloadInstaller(const std::string& address, const std::string& folder,
                                     const std::string& fileName, std::uint64_t fileSize, const std::string& sha256) {
    if (!MakeUserDataFolder()) return;
    // The body goes to a name of its own (a leading dot, which no installer name has) and gets the
    // installer's name only once it passed the checks.
    std::string temp = folder + "/.installer-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    ::close(fd);
    DownloadRequest request;
    request.address = address;
    request.maxBytes = fileSize;  // a larger answer is not received
    const DownloadResult result = DownloadToFile(request, temp);
    if (!result.answered) {  // transport failure: silent, nothing left
        ::unlink(temp.c_str());
        return;
    }
    if (result.status != 200) {
        ::unlink(temp.c_str());
        ShowAccountAlert(wxTRANSLATE("업데이트작업실패"));
        return;
    }
    if (!result.contentLength || !result.bodyWritten) {
        ::unlink(temp.c_str());
        ShowAccountAlert(wxTRANSLATE("다운로드오류"));
        return;
    }
    OnInstallerDownloaded(temp, folder + "/" + fileName, *result.contentLength, fileSize, sha256);
}

void OndixAccount::OnInstallerDownloaded(const std::string& temp, const std::string& path, std::uint64_t length,
                                         std::uint64_t fileSize, const std::string& sha256) {
    const auto size = RegularFileSize(temp);
    const bool good = size && *size == length && *size == fileSize &&
                      (sha256.empty() || FileSha256Hex(temp) == sha256) && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!good) {
        ::unlink(temp.c_str());
        ShowAccountAlert(wxTRANSLATE("다운로드오류"));
        return;
    }
    Offer(*this, path);
}
