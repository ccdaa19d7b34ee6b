#include "shell/config/SettingsCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "shell/config/ConfigTextEncoding.h"

namespace {

const wchar_t* const kAccountEntries[] = {L"token", L"features", L"displayName"};

bool SameNameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return i == a.size() && !b[i];
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The entry name of a root line ("name=value", "!name=value"), or empty for any other line.
std::wstring EntryName(const std::wstring& line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    std::size_t q = p;
    while (q < line.size() && line[q] != L'=') {
        if (line[q] == L'\\' && q + 1 < line.size()) ++q;
        ++q;
    }
    if (q == line.size()) return std::wstring();
    std::wstring name = line.substr(p, q - p);
    while (!name.empty() && IsBlank(name.back())) name.pop_back();
    if (!name.empty() && name[0] == L'!') name.erase(0, 1);
    return name;
}

bool IsGroupLine(const std::wstring& line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    return p < line.size() && line[p] == L'[';
}

bool ReadOwnedRegularFile(const std::string& path, unsigned owner, std::string& bytes, mode_t& mode) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner;
    if (ok) {
        mode = st.st_mode & 0777;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

bool WriteReplacing(const std::string& target, const std::string& bytes, mode_t mode) {
    const std::string temporary = target + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;  // exactly this mode, whatever the umask
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

std::wstring WithoutAccountEntries(const std::wstring& text) {
    std::wstring out;
    bool inRoot = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        std::size_t next = end;
        if (end == std::wstring::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == L'\r' && next < text.size() && text[next] == L'\n') ++next;
        }
        const std::wstring line = text.substr(start, end - start);
        if (inRoot && IsGroupLine(line)) inRoot = false;
        bool drop = false;
        if (inRoot) {
            const std::wstring name = EntryName(line);
            for (const wchar_t* entry : kAccountEntries)
                if (!name.empty() && SameNameIgnoringCase(name, entry)) drop = true;
        }
        if (!drop) out.append(text, start, next - start);
        start = next;
    }
    return out;
}

unsigned InvokingUser() {
    if (::geteuid() == 0) {
        if (const char* asker = std::getenv("PKEXEC_UID")) {
            char* end = nullptr;
            unsigned long uid = std::strtoul(asker, &end, 10);
            if (end && end != asker && *end == '\0') return static_cast<unsigned>(uid);
        }
    }
    return ::geteuid();
}

bool CopySettingsForSignInScreen(const std::string& sourceFile, const std::string& targetFile) {
    std::string bytes;
    mode_t sourceMode = 0;
    if (!ReadOwnedRegularFile(sourceFile, InvokingUser(), bytes, sourceMode)) return false;
    const std::string copy = EncodeConfigText(WithoutAccountEntries(DecodeConfigText(bytes)));
    // Readable by whom the source is readable; writable by the owner alone.
    const mode_t mode = (sourceMode & 0644) | 0600;
    return WriteReplacing(targetFile, copy, mode);
}
