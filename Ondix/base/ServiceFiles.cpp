/*
 * Turns what a manifest says about a file into a time, an installed path and a service path. The
 * two path builders differ: SafeJoin checks each part, ServicePathOf only concatenates.
 */
#include "base/ServiceFiles.h"

#include <cctype>

namespace {

bool IsSafeSegment(const std::string& segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment)
        if (!std::isalnum(c) && c != ' ' && c != '.' && c != '_' && c != '+' && c != '-') return false;
    return true;
}

}  // namespace

std::optional<std::time_t> ParseMdt(const std::string& text) {
    struct tm fields{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S%z", &fields);
    if (!end || *end != '\0') return std::nullopt;
    // Taken before timegm, which may rewrite the fields. For 09:30:00+0900 it is 32400, so 09:30
    // read as UTC becomes 00:30 UTC.
    const long offset = fields.tm_gmtoff;
    return ::timegm(&fields) - offset;
}

std::optional<std::string> SafeJoin(const std::string& programFolder, const std::string& path,
                                    const std::string& name) {
    if (programFolder.empty() || !IsSafeSegment(name)) return std::nullopt;
    if (!path.empty()) {
        if (path[0] != '/') return std::nullopt;
        std::size_t start = 1;
        while (true) {
            const std::size_t slash = path.find('/', start);
            // An empty segment fails too, so "/a//b" and "/a/" are refused.
            if (!IsSafeSegment(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
                return std::nullopt;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    return programFolder + path + "/" + name;
}

std::string ServicePathOf(const std::string& path, const std::string& name) { return "ondix_win" + path + "/" + name; }
