// OndixAccount: the item manifest download ("getFile" "ondix_win/items.json") into items.temp and
// its replacement of items.json. The whole download and the replacement hold manifestMutex, so two
// downloads (start-up and the settings window) never share items.temp. items.json is replaced only
// by a complete download that reads as a manifest (an object with an "items" array); anything else
// leaves it as it was, silently.
#include <unistd.h>

#include <cstdio>

#include <cpprest/json.h>

#include "account/Connectivity.h"
#include "base/DownloadedFiles.h"
#include "account/ItemManifest.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"

namespace {

bool ReadsAsManifest(const std::string& path) {
    const web::json::value manifest = ReadJsonList(path);
    return manifest.is_object() && manifest.has_array_field("items");
}

}  // namespace

void OndixAccount::DownloadItemList(AccountCompletion completion) {
    if (CheckInternetConnection() != 0) return;
    RequestItemList(completion);
}

void OndixAccount::RequestItemList(const AccountCompletion& completion) {
    bool replaced = false;
    {
        std::lock_guard<std::mutex> lock(manifestMutex);
        if (!MakeUserDataFolder()) return;
        const std::string temp = UserDataFolder() + "/items.temp";
        ::unlink(temp.c_str());
        DownloadRequest request;
        request.name = "getFile";
        request.fields = {ServiceField::Text("file_path", kItemManifestServicePath)};
        request.userAgent = userAgent.Get().utf8_string();
        request.maxBytes = kManifestMaxBytes;  // more than a manifest may hold is not received
        const DownloadResult result = DownloadToFile(request, temp);
        if (result.status == 200 && result.contentLength && result.bodyWritten)
            replaced = OnItemListDownloaded(temp, *result.contentLength);
    }
    if (replaced && completion) {
        try {
            completion();
        } catch (...) {
        }
    }
}

bool OndixAccount::OnItemListDownloaded(const std::string& temp, std::uint64_t length) {
    if (RegularFileSize(temp) != length || !ReadsAsManifest(temp)) return false;
    return std::rename(temp.c_str(), ItemManifestPath().c_str()) == 0;
}
