#include "platform/real/atspi/atspi_read_memo.h"

#include <cstring>
#include <unordered_map>

#include "platform/automation/read_scope.h"

namespace platform::atspi::readmemo {

namespace {

// Reads whose answer holds for the length of a reading. States are left out: a toolkit marks the
// object focused a moment after it tells the gain, and the handlers' focus test must see it. Text
// contents and the caret are left out too: they are what typing changes.
bool readOnly(const char* interfaceName, const char* method, GVariant* params) {
    static const struct {
        const char* interfaceName;
        const char* method;
    } kReads[] = {
        {"org.a11y.atspi.Accessible", "GetRole"},
        {"org.a11y.atspi.Accessible", "GetInterfaces"},
        {"org.a11y.atspi.Accessible", "GetLocalizedRoleName"},
        {"org.a11y.atspi.Accessible", "GetChildAtIndex"},
        {"org.a11y.atspi.Accessible", "GetIndexInParent"},
        {"org.a11y.atspi.Accessible", "GetChildren"},
        {"org.a11y.atspi.Accessible", "GetAttributes"},
        {"org.a11y.atspi.Accessible", "GetRelationSet"},
        {"org.a11y.atspi.Component", "GetExtents"},
        {"org.a11y.atspi.Selection", "GetSelectedChild"},
        {"org.a11y.atspi.Action", "GetKeyBinding"},
    };
    if (std::strcmp(interfaceName, "org.freedesktop.DBus.Properties") == 0 && std::strcmp(method, "Get") == 0) {
        // The Accessible interface's properties: name, description, parent, child count.
        const gchar* of = nullptr;
        if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) return false;
        g_variant_get_child(params, 0, "&s", &of);
        return of && std::strcmp(of, "org.a11y.atspi.Accessible") == 0;
    }
    for (const auto& read : kReads)
        if (std::strcmp(interfaceName, read.interfaceName) == 0 && std::strcmp(method, read.method) == 0) return true;
    return false;
}

constexpr std::size_t kMostKept = 4096;  // answers of one scope; past it the oldest reads are asked again

struct Kept {
    CallError error = CallError::Failed;
    GVariant* value = nullptr;  // a reference of the memo's; null for a kept failure
};

struct Memo {
    std::uint64_t scope = 0;
    std::unordered_map<std::string, Kept> answers;

    void clear() {
        for (auto& entry : answers)
            if (entry.second.value) g_variant_unref(entry.second.value);
        answers.clear();
        scope = 0;
    }
    ~Memo() { clear(); }
};

Memo& threadMemo() {
    thread_local Memo memo;
    return memo;
}

}  // namespace

std::string keyOf(const ObjectRef& object, const char* interfaceName, const char* method, GVariant* params) {
    if (ReadScope::current() == 0 || !interfaceName || !method || !readOnly(interfaceName, method, params)) return {};
    std::string key = object.bus + '\n' + object.path + '\n' + interfaceName + '\n' + method;
    if (params) {
        gchar* printed = g_variant_print(params, FALSE);
        key += '\n';
        key += printed;
        g_free(printed);
    }
    return key;
}

std::optional<CallResult<VariantPtr>> find(const std::string& key) {
    Memo& memo = threadMemo();
    if (key.empty() || memo.scope == 0 || memo.scope != ReadScope::current()) return std::nullopt;
    auto it = memo.answers.find(key);
    if (it == memo.answers.end()) return std::nullopt;
    if (!it->second.value) return CallResult<VariantPtr>(it->second.error);
    return CallResult<VariantPtr>(VariantPtr(g_variant_ref(it->second.value)));
}

void keep(const std::string& key, const CallResult<VariantPtr>& answer) {
    const std::uint64_t scope = ReadScope::current();
    if (key.empty() || scope == 0) return;
    if (answer.failed() && answer.error() != CallError::NotSupported) return;
    Memo& memo = threadMemo();
    if (memo.scope != scope) {
        memo.clear();
        memo.scope = scope;
        // The replies go with the scope, not with the thread's next one.
        ReadScope::atEnd([] { threadMemo().clear(); });
    }
    if (memo.answers.size() >= kMostKept) return;
    Kept kept;
    if (answer.ok()) {
        kept.value = g_variant_ref(answer.value().get());
    } else {
        kept.error = answer.error();
    }
    auto [it, added] = memo.answers.emplace(key, kept);
    if (!added && kept.value) g_variant_unref(kept.value);
}

}  // namespace platform::atspi::readmemo
