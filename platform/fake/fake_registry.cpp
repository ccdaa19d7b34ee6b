/*
 * Keeps registry keys and values in memory, indexed by root and folded path, and serves the
 * handles that openKey() gives out. A handle holds no values of its own: its reads, writes and
 * deletes go back to valueOf(), store() and erase() with the root and path it was opened with.
 * Those methods lock mutex_ themselves, while record() and existsLocked() expect it to be held
 * already. Refusals sit in sets apart from the keys and are looked up at the moment of the call,
 * so refused writes also reach handles that are already open.
 */
#include "platform/fake/fake_registry.h"

#include <cwctype>

namespace platform {

namespace {

std::wstring folded(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
        out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

// Handle for one root and path. It shares ownership of the registry, so it stays usable after the
// caller lets go of the registry, and it keeps the path as the caller spelled it, which is what
// the call record then shows.
class FakeRegistryKey : public RegistryKey {
public:
    FakeRegistryKey(std::shared_ptr<FakeRegistry> owner, RegistryRoot root, std::wstring path,
                    RegistryAccess access)
        : owner_(std::move(owner)), root_(root), path_(std::move(path)), access_(access) {}

    bool hasValue(const std::wstring& name) override {
        return owner_->valueOf(root_, path_, name, "hasValue").has_value();
    }
    std::optional<std::wstring> readString(const std::wstring& name) override {
        auto v = owner_->valueOf(root_, path_, name, "readString");
        // A number counts as missing here rather than being converted to text. The read has been
        // recorded either way.
        if (!v || !v->isText) return std::nullopt;
        return v->text;
    }
    std::optional<std::uint32_t> readDword(const std::wstring& name) override {
        auto v = owner_->valueOf(root_, path_, name, "readDword");
        if (!v || v->isText) return std::nullopt;
        return v->number;
    }
    bool writeString(const std::wstring& name, const std::wstring& text) override {
        FakeRegistry::Value v;
        v.name = name;
        v.text = text;
        // The access test comes first, so a write through a handle opened for reading fails
        // without reaching store() and leaves no record.
        return access_ == RegistryAccess::Write && owner_->store(root_, path_, v, "writeString");
    }
    bool writeDword(const std::wstring& name, std::uint32_t number) override {
        FakeRegistry::Value v;
        v.name = name;
        v.isText = false;
        v.number = number;
        return access_ == RegistryAccess::Write && owner_->store(root_, path_, v, "writeDword");
    }
    bool deleteValue(const std::wstring& name) override {
        return access_ == RegistryAccess::Write && owner_->erase(root_, path_, name);
    }

private:
    std::shared_ptr<FakeRegistry> owner_;
    RegistryRoot root_;
    std::wstring path_;
    RegistryAccess access_;
};

}  // namespace

FakeRegistry::KeyId FakeRegistry::idOf(RegistryRoot root, const std::wstring& path) {
    return {root, folded(path)};
}

// Tells whether a key is stored, or implied by a stored key below it. With software\acme\app
// stored, software\acme exists too, but software\ac does not, because the character after the
// prefix must be a backslash. The caller holds mutex_.
bool FakeRegistry::existsLocked(const KeyId& id) const {
    // The root exists even when no key is stored.
    if (id.second.empty()) return true;
    for (const auto& [other, key] : keys_) {
        if (other.first != id.first) continue;
        const std::wstring& p = other.second;
        if (p == id.second ||
            (p.size() > id.second.size() && p.compare(0, id.second.size(), id.second) == 0 &&
             p[id.second.size()] == L'\\'))
            return true;
    }
    return false;
}

// Appends without locking, so the caller must hold mutex_. Path and name are recorded unfolded.
void FakeRegistry::record(const char* operation, RegistryRoot root, const std::wstring& path,
                          const std::wstring& name) {
    calls_.push_back({operation, root, path, name});
}

bool FakeRegistry::keyExists(RegistryRoot root, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    record("keyExists", root, path);
    return existsLocked(idOf(root, path));
}

bool FakeRegistry::createKey(RegistryRoot root, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    record("createKey", root, path);
    KeyId id = idOf(root, path);
    // Tested before existence, so a refused path fails even when the key is already there.
    if (refusedCreates_.count(id)) return false;
    // Parents need no entries, since existsLocked() derives them from this one. A key that exists
    // just as a parent gets no entry here either, and the call still succeeds.
    if (!existsLocked(id)) keys_[id];
    return true;
}

std::unique_ptr<RegistryKey> FakeRegistry::openKey(RegistryRoot root, const std::wstring& path,
                                                   RegistryAccess access) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record(access == RegistryAccess::Read ? "openRead" : "openWrite", root, path);
        KeyId id = idOf(root, path);
        // Refusals are held per access, so a key refused for writing can still be opened for
        // reading. The attempt is recorded before this test, so failed opens show up as well.
        if (refusedOpens_.count({id, access}) || !existsLocked(id)) return nullptr;
    }
    // shared_from_this() needs the registry to be owned by a shared_ptr already; otherwise it
    // throws std::bad_weak_ptr.
    return std::make_unique<FakeRegistryKey>(shared_from_this(), root, path, access);
}

void FakeRegistry::refuseOpen(RegistryRoot root, const std::wstring& path, RegistryAccess access) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusedOpens_.insert({idOf(root, path), access});
}

void FakeRegistry::refuseCreate(RegistryRoot root, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusedCreates_.insert(idOf(root, path));
}

void FakeRegistry::refuseWrites(RegistryRoot root, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusedWrites_.insert(idOf(root, path));
}

void FakeRegistry::addKey(RegistryRoot root, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adds an empty key if there is none and leaves an existing one with its values.
    keys_[idOf(root, path)];
}

void FakeRegistry::setString(RegistryRoot root, const std::wstring& path, const std::wstring& name,
                             const std::wstring& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Value v;
    v.name = name;
    v.text = value;
    // Creates the key if needed and replaces a value of the same folded name, whatever its type.
    // Write refusals are not consulted, so a key that refuses writes can still be filled this way.
    keys_[idOf(root, path)].values[folded(name)] = v;
}

void FakeRegistry::setDword(RegistryRoot root, const std::wstring& path, const std::wstring& name,
                            std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Value v;
    v.name = name;
    v.isText = false;
    v.number = value;
    keys_[idOf(root, path)].values[folded(name)] = v;
}

bool FakeRegistry::hasKey(RegistryRoot root, const std::wstring& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return existsLocked(idOf(root, path));
}

std::optional<std::wstring> FakeRegistry::stringValue(RegistryRoot root, const std::wstring& path,
                                                      const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = keys_.find(idOf(root, path));
    // A key that exists just as a parent has no entry, so it ends here like an absent one.
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.values.find(folded(name));
    if (value == key->second.values.end() || !value->second.isText) return std::nullopt;
    return value->second.text;
}

std::optional<std::uint32_t> FakeRegistry::dwordValue(RegistryRoot root, const std::wstring& path,
                                                      const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = keys_.find(idOf(root, path));
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.values.find(folded(name));
    if (value == key->second.values.end() || value->second.isText) return std::nullopt;
    return value->second.number;
}

std::vector<FakeRegistry::Call> FakeRegistry::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeRegistry::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::optional<FakeRegistry::Value> FakeRegistry::valueOf(RegistryRoot root, const std::wstring& path,
                                                         const std::wstring& name,
                                                         const char* operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    record(operation, root, path, name);
    auto key = keys_.find(idOf(root, path));
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.values.find(folded(name));
    if (value == key->second.values.end()) return std::nullopt;
    // Handed out as a copy, so the handle can use it after the lock is released.
    return value->second;
}

bool FakeRegistry::store(RegistryRoot root, const std::wstring& path, const Value& value,
                         const char* operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    record(operation, root, path, value.name);
    KeyId id = idOf(root, path);
    if (refusedWrites_.count(id)) return false;
    // Creates the entry if the key existed just as a parent. The index is folded, while value.name
    // keeps the caller's spelling.
    keys_[id].values[folded(value.name)] = value;
    return true;
}

bool FakeRegistry::erase(RegistryRoot root, const std::wstring& path, const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    record("deleteValue", root, path, name);
    KeyId id = idOf(root, path);
    if (refusedWrites_.count(id)) return false;
    auto key = keys_.find(id);
    if (key == keys_.end()) return false;
    // False when there was no such value. The key stays, even when its last value goes.
    return key->second.values.erase(folded(name)) > 0;
}

}  // namespace platform
