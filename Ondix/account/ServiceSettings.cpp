/*
 * Fills the service settings from one machine-wide registry key, read anew on each call; a missing
 * key leaves the settings as constructed, and a missing value reads as an empty text.
 */
#include "account/ServiceSettings.h"

#include <wx/string.h>

#include "platform/core/registry.h"

namespace {

const wchar_t* const kServiceKey = L"Software\\Ondix";

std::string ReadText(platform::RegistryKey& key, const wchar_t* name) {
    const auto value = key.readString(name);
    return value ? wxString(*value).utf8_string() : std::string();
}

}  // namespace

ServiceSettings ReadServiceSettings() {
    ServiceSettings settings;
    auto key = platform::registry()->openKey(platform::RegistryRoot::LocalMachine, kServiceKey,
                                             platform::RegistryAccess::Read);
    if (!key) return settings;
    std::string address = ReadText(*key, L"serviceAddress");
    while (!address.empty() && address.back() == '/') address.pop_back();
    // The passphrase and the session token travel only over TLS.
    static const std::string kScheme = "https://";
    if (address.size() > kScheme.size() && wxString::FromUTF8(address).Lower().StartsWith(kScheme))
        settings.baseAddress = address;
    settings.apiKey = ReadText(*key, L"api_key");
    settings.guestAccount = ReadText(*key, L"guestAccount");
    return settings;
}
