#include "UserFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool MakeUserFolders(const std::string& path) {
    if (path.empty()) return false;
    if (isFolder(path)) return true;
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return false;  // "/" that is no folder
    const std::size_t slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0 && !MakeUserFolders(path.substr(0, slash))) return false;
    // Another process may make it at the same moment.
    return (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && isFolder(path);
}
