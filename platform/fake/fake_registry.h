// Fake registry: keys and values in memory (paths and names matched without regard to case, as
// the real one does), scriptable refusals per key, and a record of every call.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/registry.h"

namespace platform {

class FakeRegistry : public Registry, public std::enable_shared_from_this<FakeRegistry> {
public:
    struct Call {
        std::string operation;  // keyExists, createKey, openRead, openWrite, hasValue, readString,
                                // readDword, writeString, writeDword, deleteValue
        RegistryRoot root;
        std::wstring path;
        std::wstring name;      // the value name, for value operations
        bool operator==(const Call& o) const {
            return operation == o.operation && root == o.root && path == o.path && name == o.name;
        }
    };

    bool keyExists(RegistryRoot root, const std::wstring& path) override;
    bool createKey(RegistryRoot root, const std::wstring& path) override;
    std::unique_ptr<RegistryKey> openKey(RegistryRoot root, const std::wstring& path,
                                         RegistryAccess access) override;

    // Scripting: refuse opening a key (for reading or writing), creating it, or writing through
    // an open handle of it (the open itself succeeds then).
    void refuseOpen(RegistryRoot root, const std::wstring& path, RegistryAccess access);
    void refuseCreate(RegistryRoot root, const std::wstring& path);
    void refuseWrites(RegistryRoot root, const std::wstring& path);

    // Direct access, not recorded.
    void addKey(RegistryRoot root, const std::wstring& path);
    void setString(RegistryRoot root, const std::wstring& path, const std::wstring& name,
                   const std::wstring& value);
    void setDword(RegistryRoot root, const std::wstring& path, const std::wstring& name,
                  std::uint32_t value);
    bool hasKey(RegistryRoot root, const std::wstring& path) const;
    std::optional<std::wstring> stringValue(RegistryRoot root, const std::wstring& path,
                                            const std::wstring& name) const;
    std::optional<std::uint32_t> dwordValue(RegistryRoot root, const std::wstring& path,
                                            const std::wstring& name) const;

    std::vector<Call> calls() const;
    void clearCalls();

    // Used by the key handles.
    struct Value {
        std::wstring name;
        bool isText = true;
        std::wstring text;
        std::uint32_t number = 0;
    };
    std::optional<Value> valueOf(RegistryRoot root, const std::wstring& path, const std::wstring& name,
                                 const char* operation);
    bool store(RegistryRoot root, const std::wstring& path, const Value& value, const char* operation);
    bool erase(RegistryRoot root, const std::wstring& path, const std::wstring& name);

private:
    using KeyId = std::pair<RegistryRoot, std::wstring>;  // path folded to lower case
    struct Key {
        std::map<std::wstring, Value> values;  // by folded name
    };
    static KeyId idOf(RegistryRoot root, const std::wstring& path);
    bool existsLocked(const KeyId& id) const;
    void record(const char* operation, RegistryRoot root, const std::wstring& path,
                const std::wstring& name = {});

    mutable std::mutex mutex_;
    std::map<KeyId, Key> keys_;
    std::set<std::pair<KeyId, RegistryAccess>> refusedOpens_;
    std::set<KeyId> refusedCreates_;
    std::set<KeyId> refusedWrites_;
    std::vector<Call> calls_;
};

}  // namespace platform
