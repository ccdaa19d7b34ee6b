/*
 * Encodes the picture to JPEG in memory before creating the folder or file, so a failed encode
 * leaves neither behind. It then tries numbered names until an exclusive create succeeds and
 * writes all the bytes through that descriptor.
 */
#include "camera/renderer/SnapshotFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "features/common/ImageFiles.h"

std::string SnapshotFileName(const std::tm& time) {
    char name[260];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 202501.
    std::snprintf(name, sizeof name, "Ondix - %04d%02d%02d%02d%02d%02d.jpg", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return name;
}

namespace {

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may accept only part of the buffer, so each pass resumes at done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SaveSnapshotJpeg(const platform::BgraImage& image, const std::string& folder, const std::tm& time) {
    std::vector<std::uint8_t> bytes;
    if (!EncodeImageFile(image, ImageFileType::Jpeg, bytes)) return {};
    std::string base;
    if (!folder.empty()) {
        std::error_code error;
        // The result is ignored because the directory check below decides whether the folder is
        // usable.
        std::filesystem::create_directories(folder, error);
        if (std::filesystem::is_directory(folder, error)) base = folder + "/";
    }
    const std::string name = SnapshotFileName(time);
    // Drops the four characters of ".jpg" so the number can go before it.
    const std::string stem = name.substr(0, name.size() - 4);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string path = base + (attempt == 1 ? name : stem + " (" + std::to_string(attempt) + ").jpg");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // taken (a file or a link): the next number
            return {};
        }
        const bool written = WriteAll(fd, bytes);
        // Closed even after a failed write, to release the descriptor; close itself can report a
        // late write error.
        const bool closed = ::close(fd) == 0;
        if (written && closed) return path;
        ::unlink(path.c_str());
        return {};
    }
    return {};
}
