#include "ConfigStore.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/intl.h>
#include <wx/log.h>

#include "ConfigDocument.h"
#include "ConfigValueConversion.h"
#include "LoadedConfigFile.h"
#include "UserFolders.h"
#include "platform/core/file_replace.h"
#include "platform/core/paths.h"
#include "platform/core/sync.h"

std::atomic<bool> logonDesktopMode{false};

bool IsLogonDesktopMode() { return logonDesktopMode.load(); }

namespace {

const char* const kFileName = "Ondix.ini";

// What the configuration lock guards: the settings file as last read, and whether the user was
// told that a save failed since the last save that succeeded.
struct ConfigLockAndFile {
    platform::CriticalSection lock;
    LoadedConfigFile file;
    bool saveFailureTold = false;
};

std::mutex lockSlotMutex;
std::shared_ptr<ConfigLockAndFile> configLock;

std::shared_ptr<ConfigLockAndFile> currentConfigLock() {
    std::lock_guard<std::mutex> guard(lockSlotMutex);
    return configLock;
}

// Holds the configuration lock for one primitive call. Not held when there is no lock, or when
// the lock was deleted while this call waited for it.
class HeldConfigLock {
public:
    HeldConfigLock() : lock_(currentConfigLock()) {
        if (!lock_) return;
        lock_->lock.enter();
        if (currentConfigLock() != lock_) {
            lock_->lock.leave();
            lock_.reset();
        }
    }
    ~HeldConfigLock() {
        if (lock_) lock_->lock.leave();
    }
    HeldConfigLock(const HeldConfigLock&) = delete;
    HeldConfigLock& operator=(const HeldConfigLock&) = delete;
    explicit operator bool() const { return lock_ != nullptr; }
    LoadedConfigFile& file() { return lock_->file; }
    bool& saveFailureTold() { return lock_->saveFailureTold; }

private:
    std::shared_ptr<ConfigLockAndFile> lock_;
};

std::string userConfigFolder() {
    std::string data = platform::paths()->localAppDataFolder();
    return data.empty() ? std::string() : data + "/Ondix";
}

std::string configFolder() {
    return logonDesktopMode.load() ? platform::paths()->programFolder() : userConfigFolder();
}

std::string configFile(const std::string& folder) { return folder + "/" + kFileName; }

void logNotice(const std::string& file, const std::wstring& notice) {
    wxLogVerbose("%s: %s", wxString::FromUTF8(file), wxString(notice));
}

std::mutex reporterMutex;
ConfigSaveFailureReporter& saveFailureReporter() {
    static auto* reporter = new ConfigSaveFailureReporter;  // writes may still fail at process exit
    return *reporter;
}

// What the user is told about the settings file, once the locks are left: the report may show a
// window, which must not hold up the other callers.
struct ConfigProblem {
    std::string file;
    wxString what;      // the translated message
    std::string cause;  // for the toolkit's log; may name the file written beside the settings file
};

std::optional<ConfigProblem> refusalOf(const std::string& file, LoadedConfigFile& loaded) {
    if (!loaded.TakeNewlyRefused()) return std::nullopt;
    if (loaded.Refusal() == ConfigFileRefusal::TooLarge)
        return ConfigProblem{file, _("설정파일너무큼"), "settings file larger than " + std::to_string(kConfigFileMaxBytes) + " bytes"};
    return ConfigProblem{file, _("설정파일텍스트아님"), "settings file is no text"};
}

void report(const ConfigProblem& problem) {
    if (!problem.cause.empty()) wxLogVerbose("%s", wxString::FromUTF8(problem.cause));
    const wxString message = problem.what + "\n" + wxString::FromUTF8(problem.file);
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
    std::optional<ConfigProblem> problem;
    {
        HeldConfigLock held;
        if (!held) return Lookup::NoFile;
        const std::string folder = configFolder();
        if (folder.empty()) return Lookup::NoFile;
        const std::string file = configFile(folder);
        LoadedConfigFile& loaded = held.file();
        switch (loaded.Refresh(file, [&](const std::wstring& n) { logNotice(file, n); })) {
            case LoadedConfigFile::State::NoFile: return Lookup::NoFile;
            case LoadedConfigFile::State::Unreadable: return Lookup::Unreadable;
            case LoadedConfigFile::State::Loaded:
            case LoadedConfigFile::State::Refused: break;
        }
        problem = refusalOf(file, loaded);
        const std::wstring k = key.ToStdWstring();
        stored = loaded.Document().value(k);
        if (!stored) isGroup = loaded.Document().hasGroup(k);
    }
    if (problem) report(*problem);
    if (stored) {
        value = ExpandConfigEnvVars(*stored);
        return Lookup::Entry;
    }
    return isGroup ? Lookup::GroupOnly : Lookup::Absent;
}

std::optional<ConfigProblem> saveEntry(const wxString& key, const std::wstring& text) {
    HeldConfigLock held;
    if (!held) return std::nullopt;
    const std::string folder = configFolder();
    if (folder.empty()) return std::nullopt;
    MakeUserFolders(folder);  // a failure shows below
    const std::string file = configFile(folder);
    platform::InterProcessLock otherProcesses(file + ".lock");

    auto notice = [&](const std::wstring& n) { logNotice(file, n); };
    // A failed save is told once: the saves after it (every setting the user changes) would
    // otherwise bring the same box back each time, until one succeeds.
    auto failure = [&](const std::string& cause) -> std::optional<ConfigProblem> {
        if (held.saveFailureTold()) {
            wxLogVerbose("%s", wxString::FromUTF8(cause));
            return std::nullopt;
        }
        held.saveFailureTold() = true;
        return ConfigProblem{file, _("설정파일저장실패"), cause};
    };
    LoadedConfigFile& loaded = held.file();
    switch (loaded.Refresh(file, notice)) {
        case LoadedConfigFile::State::NoFile: {
            // A settings file that exists but is no regular file is left alone.
            struct stat st{};
            if (::stat(file.c_str(), &st) == 0) return failure("cannot read '" + file + "'");
            break;
        }
        case LoadedConfigFile::State::Unreadable:
            // Rewriting a file that cannot be read from an empty configuration would lose every
            // other setting.
            return failure("cannot read '" + file + "'");
        case LoadedConfigFile::State::Refused:
            // Never written: the setting holds for this session only.
            loaded.Document().setValue(key.ToStdWstring(), text, notice);
            return refusalOf(file, loaded);
        case LoadedConfigFile::State::Loaded: break;
    }
    loaded.Document().setValue(key.ToStdWstring(), text, notice);
    std::string error;
    std::string bytes = loaded.Encoded();
    if (!platform::replaceFileContents(file, bytes, &error)) {
        loaded.Forget();
        return failure(error);
    }
    loaded.Saved(file, std::move(bytes));
    held.saveFailureTold() = false;
    return std::nullopt;
}

void writeEntry(const wxString& key, const std::wstring& text) {
    if (const std::optional<ConfigProblem> problem = saveEntry(key, text)) report(*problem);
}

}  // namespace

void LoadConfigFile() {
    HeldConfigLock held;
    if (!held) return;
    const std::string folder = configFolder();
    if (folder.empty()) return;
    const std::string file = configFile(folder);
    held.file().Refresh(file, [&](const std::wstring& n) { logNotice(file, n); });
}

void CreateConfigLock() {
    std::lock_guard<std::mutex> guard(lockSlotMutex);
    if (!configLock) configLock = std::make_shared<ConfigLockAndFile>();
}

void DeleteConfigLock() {
    std::shared_ptr<ConfigLockAndFile> old;
    {
        std::lock_guard<std::mutex> guard(lockSlotMutex);
        old = std::move(configLock);
    }
    if (!old) return;
    // Wait for a call that holds it; calls that still wait for it see it gone and do nothing.
    old->lock.enter();
    old->lock.leave();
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
