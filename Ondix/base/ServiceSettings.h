// Where the maker's service is and how the program introduces itself to it.
//
// The service's base address (an HTTPS origin), the client key sent as "api_key" in every request
// and the name of the guest account are settings of the machine: the values "serviceAddress",
// "api_key" and "guestAccount" under "Software\Ondix" in the machine's root of the registry store,
// which only root can write, so that no user can point the programs (the updater runs elevated)
// at another service. Without a base address, or with one that is not HTTPS, every request ends
// as when the service cannot be reached.
#pragma once

#include <string>

struct ServiceSettings {
    std::string baseAddress;   // "https://host[:port]", without a trailing "/"; empty when unusable
    std::string apiKey;
    std::string guestAccount;
};

// Read from the registry at every call (OndixAdmin's registry keeps the machine's file as it read it once).
ServiceSettings ReadServiceSettings();
