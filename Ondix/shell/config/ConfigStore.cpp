#include "ConfigStore.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/intl.h>
#include <wx/log.h>

#include "ConfigDocument.h"
#include "ConfigTextEncoding.h"
#include "ConfigValueConversion.h"
#include "UserFolders.h"
#include "platform/core/file_replace.h"
#include "platform/core/paths.h"
#include "platform/core/sync.h"

std::atomic<bool> logonDesktopMode{false};

bool IsLogonDesktopMode() { return logonDesktopMode.load(); }

namespace {

const char* const kFileName = "Ondix.ini";

std::mutex lockSlotMutex;
std::shared_ptr<platform::CriticalSection> configLock;

std::shared_ptr<platform::CriticalSection> currentConfigLock() {
    std::lock_guard<std::mutex> guard(lockSlotMutex);
    return configLock;
}

// Holds the configuration lock for one primitive call. Not held when there is no lock, or when
// the lock was deleted while this call waited for it.
class HeldConfigLock {
public:
    HeldConfigLock() : lock_(currentConfigLock()) {
        if (!lock_) return;
        lock_->enter();
        if (currentConfigLock() != lock_) {
            lock_->leave();
            lock_.reset();
        }
    }
    ~HeldConfigLock() {
        if (lock_) lock_->leave();
    }
    HeldConfigLock(const HeldConfigLock&) = delete;
    HeldConfigLock& operator=(const HeldConfigLock&) = delete;
    explicit operator bool() const { return lock_ != nullptr; }

private:
    std::shared_ptr<platform::CriticalSection> lock_;
};

std::string userConfigFolder() {
    std::string data = platform::paths()->localAppDataFolder();
    return data.empty() ? std::string() : data + "/Ondix";
}

std::string configFolder() {
    return logonDesktopMode.load() ? platform::paths()->programFolder() : userConfigFolder();
}

std::string configFile(const std::string& folder) { return folder + "/" + kFileName; }

bool isDirectory(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void logNotice(const std::string& file, const std::wstring& notice) {
    wxLogVerbose("%s: %s", wxString::FromUTF8(file), wxString(notice));
}

std::mutex reporterMutex;
ConfigSaveFailureReporter& saveFailureReporter() {
    static auto* reporter = new ConfigSaveFailureReporter;  // writes may still fail at process exit
    return *reporter;
}

// The user learns that the settings file could not be saved; the cause, which may name the file
// written beside it, goes to the toolkit's log for whoever looks there.
void reportSaveFailure(const std::string& file, const std::string& cause) {
    wxLogVerbose("%s", wxString::FromUTF8(cause));
    const wxString message = _("설정파일저장실패") + "\n" + wxString::FromUTF8(file);
    ConfigSaveFailureReporter reporter;
    {
        std::lock_guard<std::mutex> guard(reporterMutex);
        reporter = saveFailureReporter();
    }
    if (reporter) reporter(message);
    else wxLogError("%s", message);
}

// What a reader finds for a key.
enum class Lookup {
    NoFile,      // no lock, no folder or no file: the default, false
    Unreadable,  // the output stays, false
    Absent,      // the key names neither group nor entry: the output stays, false
    GroupOnly,   // the default, true
    Entry,       // the value, true
};

Lookup lookUp(const wxString& key, std::wstring& value) {
    std::optional<std::wstring> stored;
    bool isGroup = false;
    {
        HeldConfigLock held;
        if (!held) return Lookup::NoFile;
        const std::string folder = configFolder();
        if (!isDirectory(folder)) return Lookup::NoFile;
        const std::string file = configFile(folder);
        if (!isRegularFile(file)) return Lookup::NoFile;
        std::string bytes;
        if (!platform::readFileContents(file, bytes)) return Lookup::Unreadable;
        ConfigDocument document;
        document.parse(DecodeConfigText(bytes), [&](const std::wstring& n) { logNotice(file, n); });
        const std::wstring k = key.ToStdWstring();
        stored = document.value(k);
        if (!stored) isGroup = document.hasGroup(k);
    }
    if (stored) {
        value = ExpandConfigEnvVars(*stored);
        return Lookup::Entry;
    }
    return isGroup ? Lookup::GroupOnly : Lookup::Absent;
}

// A write that could not be saved: the settings file and what failed.
struct SaveFailure {
    std::string file;
    std::string cause;
};

std::optional<SaveFailure> saveEntry(const wxString& key, const std::wstring& text) {
    HeldConfigLock held;
    if (!held) return std::nullopt;
    const std::string folder = configFolder();
    if (folder.empty()) return std::nullopt;
    MakeUserFolders(folder);  // a failure shows below
    const std::string file = configFile(folder);
    platform::InterProcessLock otherProcesses(file + ".lock");

    ConfigDocument document;
    auto notice = [&](const std::wstring& n) { logNotice(file, n); };
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0) {
        std::string bytes;
        // A settings file that exists but cannot be read is left alone: rewriting it from an
        // empty configuration would lose every other setting.
        if (!S_ISREG(st.st_mode) || !platform::readFileContents(file, bytes))
            return SaveFailure{file, "cannot read '" + file + "'"};
        document.parse(DecodeConfigText(bytes), notice);
    }
    document.setValue(key.ToStdWstring(), text, notice);
    std::string error;
    if (!platform::replaceFileContents(file, EncodeConfigText(document.text(L"\r\n")), &error))
        return SaveFailure{file, error};
    return std::nullopt;
}

// Reported once the locks are left: the report may show a window, which must not hold up the
// other writers.
void writeEntry(const wxString& key, const std::wstring& text) {
    if (const std::optional<SaveFailure> failure = saveEntry(key, text))
        reportSaveFailure(failure->file, failure->cause);
}

}  // namespace

void CreateConfigLock() {
    std::lock_guard<std::mutex> guard(lockSlotMutex);
    if (!configLock) configLock = std::make_shared<platform::CriticalSection>();
}

void DeleteConfigLock() {
    std::shared_ptr<platform::CriticalSection> old;
    {
        std::lock_guard<std::mutex> guard(lockSlotMutex);
        old = std::move(configLock);
    }
    if (!old) return;
    // Wait for a call that holds it; calls that still wait for it see it gone and do nothing.
    old->enter();
    old->leave();
}

void SetConfigSaveFailureReporter(ConfigSaveFailureReporter reporter) {
    std::lock_guard<std::mutex> guard(reporterMutex);
    saveFailureReporter() = std::move(reporter);
}

wxString GetConfigFolder() { return wxString::FromUTF8(configFolder()); }
wxString GetConfigFilePath() { return wxString::FromUTF8(configFile(configFolder())); }
wxString GetUserConfigFolder() { return wxString::FromUTF8(userConfigFolder()); }

namespace {

// The readers' common rules; `convert` turns a found entry's text into the output.
template <class T, class Convert>
bool readEntry(const wxString& key, T& value, const T& defaultValue, Convert convert) {
    std::wstring stored;
    switch (lookUp(key, stored)) {
        case Lookup::NoFile: value = defaultValue; return false;
        case Lookup::Unreadable:
        case Lookup::Absent: return false;
        case Lookup::GroupOnly: value = defaultValue; return true;
        case Lookup::Entry: value = convert(stored); return true;
    }
    return false;
}

}  // namespace

bool ReadConfigString(const wxString& key, wxString& value, const wxString& defaultValue) {
    return readEntry(key, value, defaultValue, [](const std::wstring& s) { return wxString(s); });
}

bool ReadConfigLong(const wxString& key, std::int32_t& value, std::int32_t defaultValue) {
    return readEntry(key, value, defaultValue,
                     [&](const std::wstring& s) { return ParseConfigLong(s).value_or(defaultValue); });
}

bool ReadConfigBool(const wxString& key, bool& value) {
    return readEntry(key, value, false,
                     [](const std::wstring& s) { return ParseConfigLong(s).value_or(0) != 0; });
}

void WriteConfigString(const wxString& key, const wxString& value) {
    writeEntry(key, EscapeConfigEnvVars(value.ToStdWstring()));
}

void WriteConfigLong(const wxString& key, std::int32_t value) {
    writeEntry(key, std::to_wstring(value));
}

void WriteConfigBool(const wxString& key, bool value) { writeEntry(key, value ? L"1" : L"0"); }
