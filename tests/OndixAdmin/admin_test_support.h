// What the OndixAdmin tests share: the service's item manifest, requests and the answers read back.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "base/InstallProtocol.h"
#include "platform/core/processes.h"
#include "service_standin.h"
#include "test_support.h"

namespace admintest {

inline const char* const kMdt = "2024-03-01T09:30:00+0900";
inline const std::time_t kMdtSeconds = 1709253000;
inline const std::time_t kOldTime = 1600000000;  // 2020: older than kMdt

// A list entry (manifest item or language file) with the time kMdt; `extra` adds fields (", ...").
inline std::string Item(const std::string& path, const std::string& name, std::size_t size,
                        const std::string& extra = "", const std::string& mdt = kMdt) {
    return R"({"path": ")" + path + R"(", "name": ")" + name + R"(", "mdt": ")" + mdt + R"(", "size": )" +
           std::to_string(size) + extra + "}";
}

// The service's item manifest, which OndixAdmin downloads itself.
inline void ServiceManifest(const testsupport::ServiceStandIn& service, const std::vector<std::string>& items) {
    std::string text = R"({"items": [)";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    service.putFile("ondix_win/items.json", text + "]}");
}

inline InstallRequest Request(const std::string& path, const std::string& name,
                              InstallRequest::List list = InstallRequest::List::Items) {
    InstallRequest request;
    request.list = list;
    request.path = path;
    request.name = name;
    request.userAgent = "Ondix-Windows/1.0.0.1; 6.1.0; Desktop";
    return request;
}

// Its answers up to and including one of kind `last` (or its end), as their lines.
inline std::vector<std::string> AnswersUpTo(platform::ChildProcess& admin, InstallAnswer::Kind last) {
    std::vector<std::string> lines;
    std::string line;
    while (admin.readLine(line, testsupport::scaledBound(std::chrono::seconds(60)), kInstallLineMax) ==
           platform::ChildProcess::ReadStatus::Line) {
        lines.push_back(line);
        const auto answer = DecodeInstallAnswer(line);
        if (!answer || answer->kind == last) break;
    }
    return lines;
}

// The "getFile" requests of that file the stand-in has answered.
inline int FileRequests(const testsupport::ServiceStandIn& service, const std::string& filePath) {
    int count = 0;
    for (const auto& r : service.log())
        if (r.request == "getFile" && r.field("file_path") == filePath) ++count;
    return count;
}

}  // namespace admintest
