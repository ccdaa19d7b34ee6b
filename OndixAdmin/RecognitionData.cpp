#include "RecognitionData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <vector>

#include <tesseract/baseapi.h>

namespace {

// The engine's reader of files: it reads none, so bytes that do not load are never made up for by
// a file found elsewhere on the disk.
bool ReadNoFile(const char*, std::vector<char>*) { return false; }

}  // namespace

bool IsRecognitionData(int descriptor) {
    // Opened anew for reading: the descriptor may be open for writing only.
    const int fd = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    std::string data;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<unsigned long long>(info.st_size) <= kRecognitionDataMaxBytes;
    if (ok) data.resize(static_cast<std::size_t>(info.st_size));
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::pread(fd, &data[done], data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) return false;
    // Loaded from root's own copy in memory; the engine reads no file for it.
    tesseract::TessBaseAPI engine;
    const bool loads = engine.Init(data.data(), static_cast<int>(data.size()), "check", tesseract::OEM_DEFAULT,
                                   nullptr, 0, nullptr, nullptr, false, &ReadNoFile) == 0;
    engine.End();
    return loads;
}
