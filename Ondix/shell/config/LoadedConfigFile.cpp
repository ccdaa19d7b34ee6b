#include "LoadedConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "ConfigTextEncoding.h"

namespace {

// How long after a change a file's stamp is not trusted to show the next change: longer than a
// tick of any file system's clock.
constexpr std::int64_t kSettleNanoseconds = 1'000'000'000;

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Reads at most `maxBytes` + 1 bytes of the open file: more tells that it grew past the limit.
bool readUpTo(int fd, std::size_t maxBytes, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) return true;
    }
}

// Whether the open file, read from its start, holds just these bytes. Read in small pieces, so
// that a file of megabytes found unchanged costs no buffer of its size.
bool holdsJust(int fd, const std::string& expected) {
    char buffer[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == expected.size();
        const auto count = static_cast<std::size_t>(n);
        if (count > expected.size() - at || expected.compare(at, count, buffer, count) != 0) return false;
        at += count;
    }
}

}  // namespace

LoadedConfigFile::Stamp LoadedConfigFile::StampOf(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool LoadedConfigFile::SameStamp(const Stamp& a, const Stamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           nanoseconds(a.modified) == nanoseconds(b.modified) && nanoseconds(a.changed) == nanoseconds(b.changed);
}

LoadedConfigFile::State LoadedConfigFile::Remember(const std::string& path, const struct stat& st, State state,
                                                   const timespec& readAt) {
    if (state != State::Refused) newlyRefused_ = false;
    const Stamp stamp = StampOf(st);
    const std::int64_t settledBefore = nanoseconds(readAt) - kSettleNanoseconds;
    unsettled_ = nanoseconds(stamp.modified) >= settledBefore || nanoseconds(stamp.changed) >= settledBefore;
    stamp_ = stamp;
    path_ = path;
    state_ = state;
    return state;
}

LoadedConfigFile::State LoadedConfigFile::Refuse(const std::string& path, const struct stat& st,
                                                 ConfigFileRefusal why, const timespec& readAt) {
    if (state_ != State::Refused || path_ != path) {
        // This session's settings start from the defaults.
        document_.parse(std::wstring());
        newlyRefused_ = true;
    }
    refusal_ = why;
    return Remember(path, st, State::Refused, readAt);
}

LoadedConfigFile::State LoadedConfigFile::Refresh(const std::string& path, const ConfigDocument::NoticeSink& notice) {
    struct stat named{};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        Forget();
        return State::NoFile;
    }
    if (stamp_ && path == path_ && !unsettled_ && SameStamp(*stamp_, StampOf(named))) return state_;

    const timespec readAt = now();
    if (static_cast<unsigned long long>(named.st_size) > kConfigFileMaxBytes) {
        bytes_.reset();
        return Refuse(path, named, ConfigFileRefusal::TooLarge, readAt);
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened{};
    std::string bytes;
    const bool regular = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    // A stamp that had not settled, or a file written again as it was: the same bytes need no new
    // parse (on a file of megabytes that takes tens of milliseconds and as many megabytes of fresh
    // memory, under the lock that every settings call of every thread waits for).
    const bool same = regular && bytes_ && path == path_ &&
                      static_cast<unsigned long long>(opened.st_size) == bytes_->size() && holdsJust(fd, *bytes_);
    bool read = false;
    if (regular && !same && ::lseek(fd, 0, SEEK_SET) == 0) {
        // With room to grow: a save builds its bytes in this memory once it is replaced (Encoded).
        const std::size_t size = std::min<std::size_t>(opened.st_size, kConfigFileMaxBytes);
        bytes.reserve(size + size / 32 + 1);
        read = readUpTo(fd, kConfigFileMaxBytes, bytes);
    }
    if (fd >= 0) ::close(fd);
    if (same) return Remember(path, opened, state_, readAt);
    if (!read) {
        Forget();
        return State::Unreadable;
    }
    if (bytes.size() > kConfigFileMaxBytes) {
        bytes_.reset();
        return Refuse(path, opened, ConfigFileRefusal::TooLarge, readAt);
    }
    bytes_ = std::make_shared<std::string>(std::move(bytes));
    // Usually the bytes are the text, and the document keeps them as its own.
    std::shared_ptr<const std::string> text = bytes_;
    std::size_t start = 0;
    if (const std::optional<std::size_t> utf8 = ConfigFileUtf8TextStart(*bytes_)) {
        start = *utf8;
    } else {
        std::optional<std::string> decoded = DecodeConfigFileUtf8(*bytes_);
        if (!decoded) return Refuse(path, opened, ConfigFileRefusal::NotText, readAt);
        text = std::make_shared<const std::string>(std::move(*decoded));
    }
    if (!HasSettingsShapeUtf8(std::string_view(*text).substr(start)))
        return Refuse(path, opened, ConfigFileRefusal::NotText, readAt);
    layout_ = LayoutOfConfigFile(*bytes_, std::string_view(*text).substr(start));
    document_.parseUtf8(std::move(text), start, notice);
    return Remember(path, opened, State::Loaded, readAt);
}

void LoadedConfigFile::Saved(const std::string& path, std::string bytes) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        Forget();
        return;
    }
    std::shared_ptr<std::string> replaced = std::exchange(bytes_, std::make_shared<std::string>(std::move(bytes)));
    // The document takes its lines from what was saved: one copy of the text, not two.
    document_.adoptText(bytes_, layout_.lineEnd, layout_.head().size());
    if (replaced && replaced.use_count() == 1) spare_ = std::move(*replaced);
    Remember(path, st, State::Loaded, now());
}

std::string LoadedConfigFile::Encoded() {
    std::string bytes = std::move(spare_);
    spare_ = std::string();
    document_.utf8(layout_.lineEnd, bytes, layout_.head());
    return bytes;
}

void LoadedConfigFile::Forget() {
    document_.parse(std::wstring());
    layout_ = ConfigFileLayout{kConfigLineEnd};
    newlyRefused_ = false;
    state_ = State::NoFile;
    stamp_.reset();
    bytes_.reset();
    spare_ = std::string();
    path_.clear();
    unsettled_ = false;
}
