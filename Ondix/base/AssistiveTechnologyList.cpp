/*
 * Checks, adds or removes one fixed name in a comma-separated registry value under the
 * Accessibility key of a chosen root. Reading splits the text into names and compares whole
 * entries. Changing it splits, edits the vector and joins it again, so the other entries keep
 * their order and commas inside names are escaped again on the way out.
 */
#include "base/AssistiveTechnologyList.h"

#include <algorithm>

const wchar_t* const kAssistiveTechnologyName = L"quendrix_ondix_v1";

namespace {

using platform::RegistryAccess;
using platform::RegistryRoot;

const wchar_t* const kAccessibilityKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
const wchar_t* const kConfigurationValue = L"Configuration";

}  // namespace

std::vector<std::wstring> SplitAssistiveTechnologyList(const std::wstring& text) {
    std::vector<std::wstring> names;
    if (text.empty()) return names;
    std::wstring current;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L',') {
            current += text[i];
        } else if (i > 0 && text[i - 1] == L'\\') {
            // The backslash was appended on the previous pass, so current is not empty here and
            // its last character is that backslash. The text a\,b,c thus gives "a,b" and "c".
            current.back() = L',';
        } else {
            names.push_back(current);
            current.clear();
        }
    }
    // No comma ends the last name, so it is added here; "a," gives "a" and an empty name.
    names.push_back(current);
    return names;
}

std::wstring JoinAssistiveTechnologyList(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += L',';
        for (wchar_t c : names[i]) {
            // Without the backslash, a name such as "a,b" would be read back as two.
            if (c == L',') text += L'\\';
            text += c;
        }
    }
    return text;
}

bool IsListedAsAssistiveTechnology(RegistryRoot root) {
    auto registry = platform::registry();
    if (!registry->keyExists(root, kAccessibilityKey)) return false;
    auto key = registry->openKey(root, kAccessibilityKey, RegistryAccess::Read);
    if (!key) return false;
    auto text = key->readString(kConfigurationValue);
    if (!text) return false;
    auto names = SplitAssistiveTechnologyList(*text);
    return std::find(names.begin(), names.end(), kAssistiveTechnologyName) != names.end();
}

void SetListedAsAssistiveTechnology(RegistryRoot root, bool on) {
    auto registry = platform::registry();
    if (!registry->keyExists(root, kAccessibilityKey)) {
        // The user's key may be made; the machine's is left to the system.
        if (root != RegistryRoot::CurrentUser || !registry->createKey(root, kAccessibilityKey)) return;
    }
    auto key = registry->openKey(root, kAccessibilityKey, RegistryAccess::Write);
    if (!key) return;
    std::vector<std::wstring> names;
    if (auto text = key->readString(kConfigurationValue)) names = SplitAssistiveTechnologyList(*text);
    const bool listed = std::find(names.begin(), names.end(), kAssistiveTechnologyName) != names.end();
    // Adding a name already listed leaves the list as it is, so repeated calls make no duplicates.
    if (on && !listed) names.push_back(kAssistiveTechnologyName);
    // Every copy goes: a list that named the program twice would otherwise still hold it.
    if (!on) names.erase(std::remove(names.begin(), names.end(), kAssistiveTechnologyName), names.end());
    key->writeString(kConfigurationValue, JoinAssistiveTechnologyList(names));
}
