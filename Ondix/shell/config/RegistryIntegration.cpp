/*
 * Serves account values from the configuration store and, where the store has none, from a
 * per-user registry key, writing what it finds there back through the same setters that callers
 * use. Separately, it switches sign-in and sign-in-screen registration by editing the user's or
 * the machine's assistive-technology list. Turning the screen-reader state on or off goes through
 * one process-wide record of the desktop's earlier flag, guarded by its own mutex. Registry access
 * goes through the platform layer, and keys are opened for the one operation at hand.
 */
#include "RegistryIntegration.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "base/AssistiveTechnologyList.h"
#include "AutostartEntry.h"
#include "ConfigTextEncoding.h"
#include "platform/automation/accessibility_state.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/utf8.h"

namespace {

using platform::RegistryAccess;
using platform::RegistryRoot;

const wchar_t* const kLegacyKey = L"Software\\Ondix";
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kAccessibilityTempKey = L"Software\\MICROSOFT\\Windows NT\\CurrentVersion\\AccessibilityTemp";
const size_t kDeviceNameMaxBytes = 48;

// A text value of an existing key opened for reading.
std::optional<std::wstring> readRegistryText(RegistryRoot root, const wchar_t* path, const wchar_t* name) {
    auto registry = platform::registry();
    if (!registry->keyExists(root, path)) return std::nullopt;
    auto key = registry->openKey(root, path, RegistryAccess::Read);
    if (!key) return std::nullopt;
    return key->readString(name);
}

std::optional<wxString> legacyValue(const wchar_t* name) {
    auto text = readRegistryText(RegistryRoot::CurrentUser, kLegacyKey, name);
    if (!text) return std::nullopt;
    return wxString(*text);
}

// The stored text when not empty, else the legacy value stored through `store`.
wxString readWithLegacyFallback(const wxString& key, const wchar_t* legacyName,
                                void (*store)(const wxString&)) {
    // Stored empty text counts as missing here, so the registry is asked again on each call until
    // the store holds some text. An empty legacy value is stored and returned as it is.
    wxString value;
    if (ReadConfigString(key, value, wxString()) && !value.empty()) return value;
    if (auto legacy = legacyValue(legacyName)) {
        store(*legacy);
        return *legacy;
    }
    return wxString();
}

// Cuts by UTF-8 bytes without splitting a character. Bytes of the form 10xxxxxx continue a
// character, so the cut moves back until it stands on a first byte. With a limit of 48 and a
// two-byte character at indexes 47 and 48, index 48 is a continuation byte, the cut moves to 47
// and the whole character is dropped. Reading bytes[cut] is in range because the text is longer
// than the limit at that point.
wxString cutToUtf8Bytes(const wxString& text, size_t maxBytes) {
    std::string bytes = platform::toUtf8(text.ToStdWstring());
    if (bytes.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
    return wxString(platform::fromUtf8(bytes));
}

}  // namespace

wxString GetDeviceId() {
    wxString id;
    if (ReadConfigString("/deviceId", id, wxString()) && !id.empty()) return id;
    if (auto legacy = legacyValue(L"deviceId")) {
        // An empty legacy value is stored as well, but does not count as an identifier: the new
        // one made below then overwrites it.
        WriteConfigString("/deviceId", *legacy);
        if (!legacy->empty()) return *legacy;
    }
    id = wxString::FromUTF8(platform::formatGuid(platform::paths()->newGuid()));
    // Without this write the next call would find nothing stored and make a different identifier.
    WriteConfigString("/deviceId", id);
    return id;
}

wxString GetFeatures() { return readWithLegacyFallback("/features", L"features", SetFeatures); }
wxString GetToken() { return readWithLegacyFallback("/token", L"token", SetToken); }
wxString GetDisplayName() { return readWithLegacyFallback("/displayName", L"displayName", SetDisplayName); }
void SetFeatures(const wxString& value) { WriteConfigString("/features", value); }
void SetToken(const wxString& value) { WriteConfigString("/token", value); }
void SetDisplayName(const wxString& value) { WriteConfigString("/displayName", value); }
void SetDeviceName(const wxString& value) { WriteConfigString("/deviceName", value); }

wxString GetDeviceName() {
    wxString name;
    // Unlike the account texts, a stored empty name counts as present here: the legacy value is
    // not consulted, and the name goes straight to the computer's name.
    if (!ReadConfigString("/deviceName", name, wxString())) {
        name.clear();
        if (auto legacy = legacyValue(L"deviceName")) {
            name = *legacy;
            SetDeviceName(name);
        }
    }
    // This fallback is not written back, so a later change of the computer's name shows at the
    // next call.
    if (name.empty()) name = wxString(DecodeUtf8OrLatin1(platform::paths()->computerName()));
    if (name.empty()) name = "Windows PC";
    // Only the returned text is cut; the store keeps the full name.
    return cutToUtf8Bytes(name, kDeviceNameMaxBytes);
}

bool IsLegacyAutostartPresent() {
    auto registry = platform::registry();
    if (!registry->keyExists(RegistryRoot::CurrentUser, kRunKey)) return false;
    auto key = registry->openKey(RegistryRoot::CurrentUser, kRunKey, RegistryAccess::Read);
    return key && key->hasValue(L"Ondix");
}

void RemoveLegacyAutostart() {
    auto registry = platform::registry();
    if (!registry->keyExists(RegistryRoot::CurrentUser, kRunKey) &&
        !registry->createKey(RegistryRoot::CurrentUser, kRunKey))
        return;
    if (auto key = registry->openKey(RegistryRoot::CurrentUser, kRunKey, RegistryAccess::Write))
        key->deleteValue(L"Ondix");
}

bool IsStartAtSignInRegistered() { return IsListedAsAssistiveTechnology(RegistryRoot::CurrentUser); }
// Changes two registrations together, while IsStartAtSignInRegistered looks at the
// assistive-technology list alone. A change to just one of them would let the reported state and
// the autostart entry drift apart.
void SetStartAtSignIn(bool on) {
    SetListedAsAssistiveTechnology(RegistryRoot::CurrentUser, on);
    SetAutostartEntry(on);
}
bool IsLogonScreenRegistered() { return IsListedAsAssistiveTechnology(RegistryRoot::LocalMachine); }
void SetLogonScreenRegistration(bool on) { SetListedAsAssistiveTechnology(RegistryRoot::LocalMachine, on); }

namespace {

// The desktop's own screen-reader flag, read when the program first switched it on, so that the
// program leaves it as it found it: other assistive programs and later sessions rely on it.
struct FlagBeforeStart {
    // Held across the back-end calls too, so that reading the old flag and setting the new one
    // form one step for concurrent callers.
    std::mutex mutex;
    std::shared_ptr<platform::AccessibilityState> backend;  // the back end it was read from
    std::optional<bool> wasOn;
};

// The record is allocated once and never destroyed, so a call made during static destruction at
// exit still finds a valid mutex.
FlagBeforeStart& flagBeforeStart() {
    static auto* remembered = new FlagBeforeStart;
    return *remembered;
}

// With the desktop flag off, the first "on" remembers false and sets the flag; a second "on" keeps
// that false instead of reading back the program's own true; "off" then clears the flag. With the
// desktop flag already on, true is remembered and neither direction writes it.
void setScreenReaderFlag(bool on) {
    auto state = platform::accessibilityState();
    FlagBeforeStart& before = flagBeforeStart();
    std::lock_guard<std::mutex> guard(before.mutex);
    // A remembered value belongs to the back end it was read from, so a different one starts
    // afresh. The shared pointer keeps the old back end alive, so a new one cannot appear at the
    // same address and be taken for it.
    if (before.backend != state) {
        before.backend = state;
        before.wasOn.reset();
    }
    if (on) {
        // Set only when the desktop has it off; remember what it had.
        if (!before.wasOn) before.wasOn = state->readScreenReaderFlag().value_or(false);
        // A flag that could not be read was remembered as off, so it is set here and cleared again
        // by the later "off".
        if (!*before.wasOn) state->setScreenReaderFlag(true);
        return;
    }
    // Off restores the flag the program found: switched off only when the program switched it on.
    if (before.wasOn && !*before.wasOn) state->setScreenReaderFlag(false);
    // Forgetting the value makes the next "on" read the desktop's flag anew, which may have
    // changed in between.
    before.wasOn.reset();
}

}  // namespace

void SetScreenReaderState(bool on) {
    setScreenReaderFlag(on);
    auto registry = platform::registry();
    if (registry->keyExists(RegistryRoot::CurrentUser, kAccessibilityTempKey) ||
        registry->createKey(RegistryRoot::CurrentUser, kAccessibilityTempKey)) {
        if (auto key = registry->openKey(RegistryRoot::CurrentUser, kAccessibilityTempKey, RegistryAccess::Write))
            key->writeDword(kAssistiveTechnologyName, on ? 3 : 2);
    }
    // Sent last, after the flag and the registry value were updated, and also when the registry
    // key could not be opened.
    platform::accessibilityState()->sendAccessibilityKeySequence();
}
