/*
 * Produces a copy of a settings file with the account entries removed. The source is read and
 * decoded, its root lines are filtered by entry name, and the rest is encoded again and handed to
 * the writer with a mode derived from the source's. Filtering works on decoded text and copies
 * kept lines with their own line ends, so it does not normalise or reorder anything.
 */
#include "shell/config/SettingsCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <string>

#include "shell/config/ConfigTextEncoding.h"

namespace {

const wchar_t* const kAccountEntries[] = {L"token", L"features", L"displayName"};

bool SameNameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    // Both names must end together: "tokens" does not match "token".
    return i == a.size() && !b[i];
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The entry name of a root line ("name=value", "!name=value"), or empty for any other line.
std::wstring EntryName(const std::wstring& line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    std::size_t q = p;
    while (q < line.size() && line[q] != L'=') {
        // A backslash takes the next character with it, so an escaped "=" does not end the name:
        // a\=b=c gives the name a\=b, with the backslash kept.
        if (line[q] == L'\\' && q + 1 < line.size()) ++q;
        ++q;
    }
    if (q == line.size()) return std::wstring();
    std::wstring name = line.substr(p, q - p);
    while (!name.empty() && IsBlank(name.back())) name.pop_back();
    // Without this, a line such as "!token=x" would not match the account entries and would stay
    // in the copy.
    if (!name.empty() && name[0] == L'!') name.erase(0, 1);
    return name;
}

bool IsGroupLine(const std::wstring& line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    return p < line.size() && line[p] == L'[';
}

}  // namespace

std::wstring WithoutAccountEntries(const std::wstring& text) {
    std::wstring out;
    // Turns false at the first group line and stays so: a "token=" line inside a group is copied.
    bool inRoot = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        std::size_t next = end;
        if (end == std::wstring::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            // "\r\n" counts as one line end; for "a\r\nb" the line ends at 1 and the next starts
            // at 3.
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

bool ReadSettingsForCopy(const std::string& sourceFile, std::string& bytes, mode_t& mode) {
    std::string text;
    struct stat st{};
    if (!platform::readRegularFile(sourceFile, kSettingsCopyMaxBytes, text, &st) || st.st_uid != ::geteuid())
        return false;
    // The outputs are assigned only after the file was read and its owner matched the effective
    // user, so a failure leaves the caller's values untouched.
    bytes = EncodeConfigText(WithoutAccountEntries(DecodeConfigText(text)));
    mode = SettingsCopyMode(st.st_mode & 0777);
    return true;
}

bool CopySettingsForSignInScreen(const std::string& sourceFile, const std::string& targetFile) {
    std::string bytes;
    mode_t mode = 0;
    return ReadSettingsForCopy(sourceFile, bytes, mode) && WriteSettingsCopy(targetFile, bytes, mode);
}
