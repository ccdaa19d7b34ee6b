/*
 * Keeps, in one small text file, whether the bytes last tried for a path loaded. A lookup and a
 * store both parse the whole file afresh, so nothing is held in memory between calls. The lookup
 * trusts only the newest line of a path and only for the same digest; the store replaces that
 * path's lines and swaps in a newly written file. Errors are not reported: a file that cannot be
 * read counts as empty, and the next store that succeeds starts it anew.
 */
#include "OndixHelper/check/RecognitionVerdicts.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <sstream>

namespace ondixcheck {

namespace {

constexpr std::size_t kKeptVerdicts = 200;
// A larger file reads as empty. With 200 lines kept, that takes lines averaging more than 1310
// bytes (262144 / 200).
constexpr std::size_t kVerdictFileMaxBytes = 256 * 1024;
constexpr std::size_t kDigestLength = 64;

// The file's text when it is a regular file of a fitting size; opened without waiting (a FIFO or a
// device in its place is not read) and without following a link.
std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat info{};
    std::string text;
    // Asked of the open descriptor, not of the path, so the file that was checked is the one that
    // is read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::size_t>(info.st_size) <= kVerdictFileMaxBytes) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, &text[done], text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Cuts off the unread rest when the file shrank or a read failed, so no zero bytes reach
        // the parser.
        text.resize(done);
    }
    ::close(fd);
    return text;
}

struct StoredLine {
    bool safe = false;
    std::string digest;
    std::string path;
};

bool IsDigest(const std::string& text) {
    return text.size() == kDigestLength && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The lines of the file, oldest first; lines of another shape (of older versions too) are left out.
std::deque<StoredLine> StoredLines(const std::string& file) {
    std::deque<StoredLine> lines;
    std::istringstream in(ReadSmallFile(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string verdict;
        StoredLine stored;
        // get() takes the one space after the digest; the rest of the line is the path, so "safe
        // <digest> /a b/x" gives "/a b/x" with its space kept.
        if (!(fields >> verdict >> stored.digest) || fields.get() != ' ') continue;
        std::getline(fields, stored.path);
        if ((verdict != "safe" && verdict != "damaged") || !IsDigest(stored.digest) || stored.path.empty() ||
            stored.path[0] != '/')
            continue;
        stored.safe = verdict == "safe";
        lines.push_back(std::move(stored));
    }
    return lines;
}

bool MakeFolder(const std::string& folder) {
    // EEXIST also comes for a plain file or a link, so lstat decides; a link to a folder is
    // refused too.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info{};
        return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

}  // namespace

std::optional<bool> StoredVerdict(const std::string& file, const std::string& path, const std::string& digest) {
    if (file.empty()) return std::nullopt;
    // The last line of the path holds its verdict; one of other bytes than these tells nothing.
    const auto lines = StoredLines(file);
    const StoredLine* last = nullptr;
    for (const StoredLine& line : lines)
        if (line.path == path) last = &line;
    if (!last || last->digest != digest) return std::nullopt;
    return last->safe;
}

void StoreVerdict(const std::string& file, const std::string& path, const std::string& digest, bool safe) {
    // A newline in the path would split its entry into two lines when read back.
    if (file.empty() || path.find('\n') != std::string::npos || !IsDigest(digest)) return;
    const std::string folder = file.substr(0, file.rfind('/'));
    // mkdir makes one level only, so for "/h/.cache/Ondix/f" first "/h/.cache" and then
    // "/h/.cache/Ondix" is made.
    if (!MakeFolder(folder.substr(0, folder.rfind('/'))) || !MakeFolder(folder)) return;
    std::deque<StoredLine> lines = StoredLines(file);
    for (auto it = lines.begin(); it != lines.end();) it = it->path == path ? lines.erase(it) : it + 1;
    // Appended as the newest, so the limit drops it last: a 201st path pushes out the line stored
    // longest ago.
    lines.push_back({safe, digest, path});
    while (lines.size() > kKeptVerdicts) lines.pop_front();
    std::string text;
    for (const StoredLine& line : lines)
        text += std::string(line.safe ? "safe " : "damaged ") + line.digest + " " + line.path + "\n";
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    // close() stands first so that the descriptor is closed after a failed write as well.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace ondixcheck
