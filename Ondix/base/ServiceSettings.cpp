/*
 * Reads the service's settings from the machine's registry into a fresh struct at each call. A key
 * that cannot be opened leaves all of them empty, and a missing value leaves just its own field
 * empty.
 */
#include "base/ServiceSettings.h"

#include <strings.h>

#include "platform/core/registry.h"
#include "platform/core/utf8.h"

namespace {

const wchar_t* const kServiceKey = L"Software\\Ondix";

std::string ReadText(platform::RegistryKey& key, const wchar_t* name) {
    const auto value = key.readString(name);
    return value ? platform::toUtf8(*value) : std::string();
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
    // The scheme matches in either case and something must follow it. An address refused here
    // leaves baseAddress empty, while the other values are still read.
    if (address.size() > kScheme.size() && ::strncasecmp(address.c_str(), kScheme.c_str(), kScheme.size()) == 0)
        settings.baseAddress = address;
    settings.apiKey = ReadText(*key, L"api_key");
    settings.guestAccount = ReadText(*key, L"guestAccount");
    return settings;
}
