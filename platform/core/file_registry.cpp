// The registry kept in files, one per root. The file is UTF-8 text in a small form of its own:
//
//   [Software\Ondix]
//   "deviceId"="{0A1B...}"
//   "quendrix_ondix_v1"=dword:00000003
//
// A key line holds the key's path; each value line a quoted name, "=", and either a quoted text
// (backslash escapes \\ \" \n \r) or "dword:" and eight hexadecimal digits. Lines of any other
// form (comments) mean nothing to it and are kept as they stand when the file is rewritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/file_replace.h"
#include "platform/core/owner_lock.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/utf8.h"

namespace platform {

namespace {

// The longest a writer of the machine's file waits for another to finish.
constexpr auto kMachineLockWait = std::chrono::seconds(30);

struct StoredValue {
    std::wstring name;
    bool isText = true;
    std::wstring text;
    std::uint32_t number = 0;
};

struct StoredKey {
    std::wstring path;
    std::vector<StoredValue> values;
};

using StoredRoot = std::vector<StoredKey>;

std::wstring folded(const std::wstring& s) {
    std::wstring out(s);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// "\Software\\Ondix\" -> "Software\Ondix": no leading, trailing or doubled separators.
std::wstring normalisedPath(const std::wstring& path) {
    std::wstring out;
    for (wchar_t c : path) {
        if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

bool keyCovers(const std::wstring& storedPath, const std::wstring& wanted) {
    const std::wstring s = folded(storedPath), w = folded(wanted);
    if (w.empty()) return true;  // the root itself
    return s == w || (s.size() > w.size() && s.compare(0, w.size(), w) == 0 && s[w.size()] == L'\\');
}

StoredKey* findKey(StoredRoot& root, const std::wstring& path) {
    const std::wstring wanted = folded(path);
    for (auto& key : root)
        if (folded(key.path) == wanted) return &key;
    return nullptr;
}

StoredValue* findValue(StoredKey& key, const std::wstring& name) {
    const std::wstring wanted = folded(name);
    for (auto& value : key.values)
        if (folded(value.name) == wanted) return &value;
    return nullptr;
}

std::wstring quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'\\': out += L"\\\\"; break;
            case L'"': out += L"\\\""; break;
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            default: out += c;
        }
    }
    return out + L"\"";
}

// Reads a quoted text starting at `pos` (at the opening quote); moves `pos` past the closing one.
bool unquote(const std::wstring& line, size_t& pos, std::wstring& out) {
    if (pos >= line.size() || line[pos] != L'"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        wchar_t c = line[pos];
        if (c == L'"') {
            ++pos;
            return true;
        }
        if (c == L'\\' && pos + 1 < line.size()) {
            c = line[++pos];
            out += c == L'n' ? L'\n' : c == L'r' ? L'\r' : c;
        } else {
            out += c;
        }
    }
    return false;
}

// One line of the file: a key line, a key line that names no key (the values after it belong to
// none), a value line, or anything else (a comment, a blank line).
struct ParsedLine {
    enum class Kind { Other, Key, NoKey, Value } kind = Kind::Other;
    std::wstring path;
    StoredValue value;
};

ParsedLine parseLine(std::wstring line) {
    ParsedLine parsed;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty()) return parsed;
    if (line[0] == L'[') {
        auto close = line.rfind(L']');
        if (close == std::wstring::npos || close == 0) {
            parsed.kind = ParsedLine::Kind::NoKey;
            return parsed;
        }
        parsed.kind = ParsedLine::Kind::Key;
        parsed.path = normalisedPath(line.substr(1, close - 1));
        return parsed;
    }
    if (line[0] != L'"') return parsed;
    size_t pos = 0;
    StoredValue& value = parsed.value;
    if (!unquote(line, pos, value.name) || pos >= line.size() || line[pos] != L'=') return parsed;
    ++pos;
    if (line.compare(pos, 6, L"dword:") == 0) {
        std::wstring digits = line.substr(pos + 6);
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return std::iswxdigit(c); }))
            return parsed;
        value.isText = false;
        value.number = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    } else if (!unquote(line, pos, value.text)) {
        return parsed;
    }
    parsed.kind = ParsedLine::Kind::Value;
    return parsed;
}

// The file's lines, without their line feeds.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

StoredRoot decode(const std::string& bytes) {
    StoredRoot root;
    StoredKey* current = nullptr;
    for (const std::string& raw : splitLines(bytes)) {
        ParsedLine line = parseLine(fromUtf8(raw));
        if (line.kind == ParsedLine::Kind::NoKey) current = nullptr;
        if (line.kind == ParsedLine::Kind::Key) {
            current = findKey(root, line.path);
            if (!current) {
                root.push_back({line.path, {}});
                current = &root.back();
            }
        }
        if (line.kind != ParsedLine::Kind::Value || !current) continue;
        if (StoredValue* existing = findValue(*current, line.value.name)) *existing = line.value;
        else current->values.push_back(line.value);
    }
    return root;
}

std::wstring encodedValue(const StoredValue& value) {
    std::wstring text = quoted(value.name) + L"=";
    if (value.isText) return text + quoted(value.text);
    wchar_t digits[9];
    swprintf(digits, 9, L"%08x", value.number);
    return text + L"dword:" + digits;
}

const StoredValue* lookup(const StoredRoot& root, const std::wstring& path, const std::wstring& name) {
    StoredKey* key = findKey(const_cast<StoredRoot&>(root), path);
    return key ? findValue(*key, name) : nullptr;
}

bool sameValue(const StoredValue& a, const StoredValue& b) {
    return a.isText == b.isText && (a.isText ? a.text == b.text : a.number == b.number);
}

// `after` written over the file `bytes` (which decodes to `before`) changing only what changed: every
// other line (comments, blank lines, lines of other forms, unchanged values) stays as it stands. A
// changed value takes the place of its line (of its first line when it had several), a new value
// goes after the last line of its key, a new key at the end.
std::string encodeOver(const std::string& bytes, const StoredRoot& before, const StoredRoot& after) {
    struct OutLine {
        std::string text;
        std::wstring added;  // new values, after the line
    };
    std::vector<OutLine> out;
    std::vector<std::pair<std::wstring, size_t>> lastLineOfKey;  // folded path, index in `out`
    std::vector<std::pair<std::wstring, std::wstring>> written;  // folded path and name of changed values
    auto lastLine = [&](const std::wstring& path) -> size_t* {
        for (auto& entry : lastLineOfKey)
            if (entry.first == folded(path)) return &entry.second;
        return nullptr;
    };
    bool inKey = false;
    std::wstring path;
    for (const std::string& raw : splitLines(bytes)) {
        const ParsedLine line = parseLine(fromUtf8(raw));
        if (line.kind == ParsedLine::Kind::NoKey) inKey = false;
        if (line.kind == ParsedLine::Kind::Key) {
            inKey = true;
            path = line.path;
            if (size_t* last = lastLine(path)) *last = out.size();
            else lastLineOfKey.push_back({folded(path), out.size()});
        }
        if (line.kind != ParsedLine::Kind::Value || !inKey) {
            out.push_back({raw, {}});
            continue;
        }
        const StoredValue* was = lookup(before, path, line.value.name);
        const StoredValue* now = lookup(after, path, line.value.name);
        if (!now) continue;  // deleted: every line of it goes
        const std::pair<std::wstring, std::wstring> id{folded(path), folded(line.value.name)};
        if (was && sameValue(*was, *now)) {
            out.push_back({raw, {}});
        } else if (std::find(written.begin(), written.end(), id) == written.end()) {
            written.push_back(id);
            out.push_back({toUtf8(encodedValue(*now)), {}});
        } else {
            continue;
        }
        *lastLine(path) = out.size() - 1;
    }
    std::wstring newKeys;
    for (const auto& key : after) {
        size_t* last = lastLine(key.path);
        std::wstring values;
        for (const auto& value : key.values)
            if (!lookup(before, key.path, value.name) || !last) values += encodedValue(value) + L"\n";
        if (last) out[*last].added += values;
        else newKeys += L"[" + key.path + L"]\n" + values + L"\n";
    }
    std::string text;
    for (const auto& line : out) text += line.text + "\n" + toUtf8(line.added);
    return text + toUtf8(newKeys);
}

void makeParentFolders(const std::string& file) {
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0777);
}

// Where a registry keeps the bytes of each root.
class RootFiles {
public:
    virtual ~RootFiles() = default;
    virtual bool read(RegistryRoot root, std::string& bytes) = 0;
    virtual bool mayWrite(RegistryRoot root) = 0;
    // A locked read-modify-write: `change` gets the current bytes ("" when there are none) and
    // returns the new ones, or nothing to leave the file alone (the result is then `unchanged`).
    virtual bool rewrite(RegistryRoot root, const std::function<std::optional<std::string>(const std::string&)>& change,
                         bool unchanged) = 0;
};

// Each root in a file named by its path, read afresh at every call.
class PathRootFiles : public RootFiles {
public:
    PathRootFiles(std::function<std::string(RegistryRoot)> fileOf, std::function<bool()> machineWritable)
        : fileOf_(std::move(fileOf)), machineWritable_(std::move(machineWritable)) {}

    bool read(RegistryRoot root, std::string& bytes) override { return readFileContents(fileOf_(root), bytes); }
    bool mayWrite(RegistryRoot root) override { return root == RegistryRoot::CurrentUser || machineWritable_(); }
    bool rewrite(RegistryRoot root, const std::function<std::optional<std::string>(const std::string&)>& change,
                 bool unchanged) override {
        const std::string file = fileOf_(root);
        if (file.empty() || !mayWrite(root)) return false;
        if (root == RegistryRoot::CurrentUser) makeParentFolders(file);
        // The machine's file is written by root only, OndixAdmin among them: under the lock only its
        // owner may open (so no user can hold it), in the folder as it is now.
        std::optional<InterProcessLock> userLock;
        std::unique_ptr<OwnerOnlyLock> machineLock;
        if (root == RegistryRoot::CurrentUser) {
            userLock.emplace(file + ".lock");
        } else {
            const size_t slash = file.rfind('/');
            const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
            const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) return false;
            machineLock = std::make_unique<OwnerOnlyLock>(folder, file.substr(slash + 1) + ".lock", kMachineLockWait);
            ::close(folder);  // the lock's own descriptor keeps it
            if (!machineLock->held()) return false;
        }
        std::string bytes;
        readFileContents(file, bytes);
        const auto changed = change(bytes);
        if (!changed) return unchanged;
        return replaceFileContents(file, *changed);
    }

private:
    std::function<std::string(RegistryRoot)> fileOf_;
    std::function<bool()> machineWritable_;
};

// The machine's root in one file of an open folder, every step relative to the folder; read only
// when `trusted` accepts it, and kept once read (a change of our own reads it afresh under the lock).
class FolderRootFiles : public RootFiles {
public:
    FolderRootFiles(int folder, std::string name, std::function<bool(int, const struct stat&)> trusted)
        : folder_(folder), name_(std::move(name)), trusted_(std::move(trusted)) {}

    bool read(RegistryRoot root, std::string& bytes) override {
        if (root != RegistryRoot::LocalMachine) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!kept_) kept_ = readTrusted();
        if (!kept_) return false;
        bytes = *kept_;
        return true;
    }
    bool mayWrite(RegistryRoot root) override { return root == RegistryRoot::LocalMachine && ::geteuid() == 0; }
    bool rewrite(RegistryRoot root, const std::function<std::optional<std::string>(const std::string&)>& change,
                 bool unchanged) override {
        if (!mayWrite(root)) return false;
        OwnerOnlyLock lock(folder_, name_ + ".lock", kMachineLockWait);
        if (!lock.held()) return false;
        std::lock_guard<std::mutex> guard(mutex_);
        struct stat info{};
        const bool exists = ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const auto current = readTrusted();
        if (exists && !current) return false;  // a file it may not trust is neither read nor replaced
        kept_ = current.value_or(std::string());
        const auto changed = change(*kept_);
        if (!changed) return unchanged;
        if (!replaceFileContentsAt(folder_, name_, name_ + ".ondix.tmp", *changed)) return false;
        kept_ = *changed;
        return true;
    }

private:
    std::optional<std::string> readTrusted() {
        std::string bytes;
        if (!readRegularFileAt(folder_, name_, kMaxBytes, bytes, trusted_)) return std::nullopt;
        return bytes;
    }

    static constexpr std::size_t kMaxBytes = 4 << 20;
    int folder_;
    std::string name_;
    std::function<bool(int, const struct stat&)> trusted_;
    std::mutex mutex_;
    std::optional<std::string> kept_;
};

class FileRegistry : public Registry, public std::enable_shared_from_this<FileRegistry> {
public:
    explicit FileRegistry(std::unique_ptr<RootFiles> files) : files_(std::move(files)) {}

    bool keyExists(RegistryRoot root, const std::wstring& path) override {
        const std::wstring wanted = normalisedPath(path);
        if (wanted.empty()) return true;
        StoredRoot stored = load(root);
        return std::any_of(stored.begin(), stored.end(),
                           [&](const StoredKey& key) { return keyCovers(key.path, wanted); });
    }

    bool createKey(RegistryRoot root, const std::wstring& path) override {
        const std::wstring wanted = normalisedPath(path);
        if (!mayWrite(root)) return false;
        if (keyExists(root, wanted)) return true;
        return modify(root, [&](StoredRoot& stored) {
            if (std::any_of(stored.begin(), stored.end(),
                            [&](const StoredKey& key) { return keyCovers(key.path, wanted); }))
                return false;
            stored.push_back({wanted, {}});
            return true;
        }, /*unchangedIsSuccess=*/true);
    }

    std::unique_ptr<RegistryKey> openKey(RegistryRoot root, const std::wstring& path,
                                         RegistryAccess access) override;

    // What the key handles use.
    StoredRoot load(RegistryRoot root) {
        std::string bytes;
        if (!files_->read(root, bytes)) return {};
        return decode(bytes);
    }

    bool mayWrite(RegistryRoot root) { return files_->mayWrite(root); }

    // A locked read-modify-write of one root's file. `change` returns false when it changed
    // nothing; the file is then left alone and the result is `unchangedIsSuccess`.
    bool modify(RegistryRoot root, const std::function<bool(StoredRoot&)>& change,
                bool unchangedIsSuccess = false) {
        return files_->rewrite(
            root,
            [&](const std::string& bytes) -> std::optional<std::string> {
                const StoredRoot before = decode(bytes);
                StoredRoot stored = before;
                if (!change(stored)) return std::nullopt;
                return encodeOver(bytes, before, stored);
            },
            unchangedIsSuccess);
    }

private:
    std::unique_ptr<RootFiles> files_;
};

class FileRegistryKey : public RegistryKey {
public:
    FileRegistryKey(std::shared_ptr<FileRegistry> owner, RegistryRoot root, std::wstring path,
                    RegistryAccess access)
        : owner_(std::move(owner)), root_(root), path_(std::move(path)), access_(access) {}

    bool hasValue(const std::wstring& name) override { return read(name).has_value(); }

    std::optional<std::wstring> readString(const std::wstring& name) override {
        auto value = read(name);
        if (!value || !value->isText) return std::nullopt;
        return value->text;
    }

    std::optional<std::uint32_t> readDword(const std::wstring& name) override {
        auto value = read(name);
        if (!value || value->isText) return std::nullopt;
        return value->number;
    }

    bool writeString(const std::wstring& name, const std::wstring& text) override {
        StoredValue value;
        value.name = name;
        value.text = text;
        return write(value);
    }

    bool writeDword(const std::wstring& name, std::uint32_t number) override {
        StoredValue value;
        value.name = name;
        value.isText = false;
        value.number = number;
        return write(value);
    }

    bool deleteValue(const std::wstring& name) override {
        if (access_ != RegistryAccess::Write) return false;
        return owner_->modify(root_, [&](StoredRoot& stored) {
            StoredKey* key = findKey(stored, path_);
            if (!key) return false;
            const std::wstring wanted = folded(name);
            auto it = std::find_if(key->values.begin(), key->values.end(),
                                   [&](const StoredValue& v) { return folded(v.name) == wanted; });
            if (it == key->values.end()) return false;
            key->values.erase(it);
            return true;
        });
    }

private:
    std::optional<StoredValue> read(const std::wstring& name) {
        StoredRoot stored = owner_->load(root_);
        StoredKey* key = findKey(stored, path_);
        if (!key) return std::nullopt;
        StoredValue* value = findValue(*key, name);
        if (!value) return std::nullopt;
        return *value;
    }

    bool write(const StoredValue& value) {
        if (access_ != RegistryAccess::Write) return false;
        return owner_->modify(root_, [&](StoredRoot& stored) {
            StoredKey* key = findKey(stored, path_);
            if (!key) {
                stored.push_back({path_, {}});
                key = &stored.back();
            }
            if (StoredValue* existing = findValue(*key, value.name)) {
                existing->isText = value.isText;
                existing->text = value.text;
                existing->number = value.number;
            } else {
                key->values.push_back(value);
            }
            return true;
        });
    }

    std::shared_ptr<FileRegistry> owner_;
    RegistryRoot root_;
    std::wstring path_;
    RegistryAccess access_;
};

std::unique_ptr<RegistryKey> FileRegistry::openKey(RegistryRoot root, const std::wstring& path,
                                                   RegistryAccess access) {
    const std::wstring wanted = normalisedPath(path);
    if (access == RegistryAccess::Write && !mayWrite(root)) return nullptr;
    if (!keyExists(root, wanted)) return nullptr;
    return std::make_unique<FileRegistryKey>(shared_from_this(), root, wanted, access);
}

}  // namespace

std::shared_ptr<Registry> makeSystemRegistry() {
    return std::make_shared<FileRegistry>(std::make_unique<PathRootFiles>(
        [](RegistryRoot root) -> std::string {
            auto p = paths();
            if (root == RegistryRoot::CurrentUser) {
                std::string data = p->localAppDataFolder();
                return data.empty() ? std::string() : data + "/Ondix/registry.ini";
            }
            std::string program = p->programFolder();
            return program.empty() ? std::string() : program + "/registry.ini";
        },
        [] { return ::geteuid() == 0; }));
}

std::shared_ptr<Registry> makeFileRegistry(std::string userFile, std::string machineFile,
                                           bool machineWritable) {
    return std::make_shared<FileRegistry>(std::make_unique<PathRootFiles>(
        [userFile, machineFile](RegistryRoot root) {
            return root == RegistryRoot::CurrentUser ? userFile : machineFile;
        },
        [machineWritable] { return machineWritable; }));
}

std::shared_ptr<Registry> makeFolderRegistry(int folder, std::string name,
                                             std::function<bool(int, const struct stat&)> trusted) {
    return std::make_shared<FileRegistry>(
        std::make_unique<FolderRootFiles>(folder, std::move(name), std::move(trusted)));
}

}  // namespace platform
