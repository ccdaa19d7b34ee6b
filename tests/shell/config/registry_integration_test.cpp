// The registry side of the configuration, over the fake registry and screen-reader state.
#include <gtest/gtest.h>

#include <regex>

#include "config_sandbox.h"
#include "platform/fake/fake_accessibility_state.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_registry.h"
#include "platform/core/utf8.h"
#include "shell/config/RegistryIntegration.h"

using platform::FakeRegistry;
using platform::RegistryAccess;
using platform::RegistryRoot;

namespace {

// Runs the sign-in, device, account, autostart and screen-reader functions against a fake
// registry, a fake accessibility state and a settings store in a sandbox. The fixture installs its
// fakes in process-wide slots before each test, and the functions under test find them there. The
// tests then compare the fakes' contents and recorded calls, or the exact text of the settings
// store, with what is expected. A test that needs an empty registry or another accessibility state
// must install the new fake in its slot as well. The tests of the list format and of the sign-in
// screen flag work without the fixture.
const std::wstring kAccessibility = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
const std::wstring kLegacy = L"Software\\Ondix";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kTemp = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AccessibilityTemp";

// GoogleTest builds a new fixture object for each test, so recorded calls and values start empty.
// Assigning registry_ alone changes nothing for the code under test, which goes on using the
// installed object until setRegistry is called again. TearDown empties both slots so that no fake
// stays installed for the next test.
class RegistryIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setRegistry(registry_);
        platform::setAccessibilityState(accessibility_);
    }
    void TearDown() override {
        platform::setRegistry(nullptr);
        platform::setAccessibilityState(nullptr);
    }
    // Matches on the value name alone, whatever the key, and sees only the calls of the registry
    // that registry_ holds now.
    bool readLegacy(const std::wstring& name) const {
        for (const auto& call : registry_->calls())
            if (call.operation == "readString" && call.name == name) return true;
        return false;
    }

    ConfigSandbox sandbox_;
    std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>();
    std::shared_ptr<platform::FakeAccessibilityState> accessibility_ =
        std::make_shared<platform::FakeAccessibilityState>();
};

TEST(AssistiveTechnologyList, SplitsAndJoinsItsEscapes) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> names;
    };
    // Each row is checked in both directions, so the text must be exactly what joining produces.
    // Empty text means no names, while a single comma means two empty ones. A backslash escapes
    // only a comma: a\,b,c gives "a,b" and "c", but the backslash in a\b,c stays part of the first
    // name.
    const Case cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a,b", {L"a", L"b"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L",", {L"", L""}},
        {L"a,", {L"a", L""}},
        {L"a\\,b,c", {L"a,b", L"c"}},
        {L"a\\b,c", {L"a\\b", L"c"}},
        {L"x\\,", {L"x,"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.text));
        EXPECT_EQ(SplitAssistiveTechnologyList(c.text), c.names);
        EXPECT_EQ(JoinAssistiveTechnologyList(c.names), c.text);
    }
}

TEST_F(RegistryIntegration, RegistrationListsKeepOtherNamesAsWritten) {
    struct Case {
        const char* name;
        std::optional<std::wstring> before;  // nothing: no "Configuration" value
        bool registeredBefore;
        bool add;
        std::wstring after;
    };
    const Case cases[] = {
        {"another name, then ours", L"magnify,quendrix_ondix_v1", true, false, L"magnify"},
        {"a name with an escaped comma", L"a\\,b", false, true, L"a\\,b,quendrix_ondix_v1"},
        {"case matters", L"QUENDRIX_ONDIX_V1", false, true, L"QUENDRIX_ONDIX_V1,quendrix_ondix_v1"},
        {"empty names stay", L"a,,b", false, true, L"a,,b,quendrix_ondix_v1"},
        {"already listed", L"quendrix_ondix_v1", true, true, L"quendrix_ondix_v1"},
        {"every copy goes", L"quendrix_ondix_v1,x,quendrix_ondix_v1", true, false, L"x"},
        {"no value, removing", std::nullopt, false, false, L""},
        {"no value, adding", std::nullopt, false, true, L"quendrix_ondix_v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same rows run for both roots: the user's through the start-at-sign-in functions, the
        // machine's through the logon-screen functions.
        for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
            // A new registry for each row and root keeps the value written by the last one out of
            // the rows that start without a value.
            registry_ = std::make_shared<FakeRegistry>();
            platform::setRegistry(registry_);
            // The key is added up front because the logon-screen function does not create it, and
            // without it the machine's half of the adding rows would fail.
            registry_->addKey(root, kAccessibility);
            if (c.before) registry_->setString(root, kAccessibility, L"Configuration", *c.before);
            const bool user = root == RegistryRoot::CurrentUser;
            EXPECT_EQ(user ? IsStartAtSignInRegistered() : IsLogonScreenRegistered(), c.registeredBefore);
            if (user) SetStartAtSignIn(c.add);
            else SetLogonScreenRegistration(c.add);
            EXPECT_EQ(registry_->stringValue(root, kAccessibility, L"Configuration").value_or(L"<none>"), c.after);
            EXPECT_EQ(user ? IsStartAtSignInRegistered() : IsLogonScreenRegistered(), c.add);
        }
    }
}

TEST_F(RegistryIntegration, TheUsersKeyIsMadeTheMachinesIsNot) {
    SetStartAtSignIn(true);
    EXPECT_EQ(registry_->stringValue(RegistryRoot::CurrentUser, kAccessibility, L"Configuration"),
              std::wstring(L"quendrix_ondix_v1"));
    // Registration for the machine needs a key that already exists. Without one the call does
    // nothing, and the state afterwards still reads as not registered.
    SetLogonScreenRegistration(true);
    EXPECT_FALSE(registry_->hasKey(RegistryRoot::LocalMachine, kAccessibility));
    EXPECT_FALSE(IsLogonScreenRegistered());
}

TEST_F(RegistryIntegration, RefusedKeysChangeNothing) {
    registry_->setString(RegistryRoot::LocalMachine, kAccessibility, L"Configuration", L"other");
    // Only writing is refused, so the value can still be read back and compared with the text set
    // before.
    registry_->refuseOpen(RegistryRoot::LocalMachine, kAccessibility, RegistryAccess::Write);
    SetLogonScreenRegistration(true);
    EXPECT_EQ(registry_->stringValue(RegistryRoot::LocalMachine, kAccessibility, L"Configuration"),
              std::wstring(L"other"));
    EXPECT_FALSE(IsLogonScreenRegistered());

    registry_->setString(RegistryRoot::CurrentUser, kAccessibility, L"Configuration", L"quendrix_ondix_v1");
    // The value does list our name, so the false answer can only come from the refused read.
    registry_->refuseOpen(RegistryRoot::CurrentUser, kAccessibility, RegistryAccess::Read);
    EXPECT_FALSE(IsStartAtSignInRegistered());
    registry_->setDword(RegistryRoot::LocalMachine, kAccessibility, L"Configuration", 1);
    EXPECT_FALSE(IsLogonScreenRegistered());  // not text
}

TEST_F(RegistryIntegration, DeviceIdIsMadeOnceAndKept) {
    const wxString first = GetDeviceId();
    EXPECT_TRUE(std::regex_match(std::string(first.utf8_str()),
                                 std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
        << first;
    // The whole store is compared, so this also shows that making the identifier writes no other
    // setting.
    EXPECT_EQ(sandbox_.stored(), "deviceId=" + std::string(first.utf8_str()) + "\r\n");
    EXPECT_EQ(GetDeviceId(), first);
}

TEST_F(RegistryIntegration, DeviceIdComesFromTheLegacyValueWhenPresent) {
    // The legacy text is taken over as it is: "{LEGACY}" is no GUID and is still accepted.
    registry_->setString(RegistryRoot::CurrentUser, kLegacy, L"deviceId", L"{LEGACY}");
    EXPECT_EQ(GetDeviceId(), "{LEGACY}");
    EXPECT_EQ(sandbox_.stored(), "deviceId={LEGACY}\r\n");

    // An empty legacy value is copied, and then a new identifier replaces it.
    ConfigSandbox other;
    registry_->setString(RegistryRoot::CurrentUser, kLegacy, L"deviceId", L"");
    // The store in use already holds {LEGACY}, which would be found before the registry is asked.
    // Pointing the paths at a folder without a stored identifier brings the legacy lookup back,
    // and the fake paths make the new identifier predictable.
    auto fakePaths = std::make_shared<platform::FakePaths>();
    fakePaths->setLocalAppDataFolder(other.root());
    platform::setPaths(fakePaths);
    EXPECT_EQ(GetDeviceId(), "{00000001-0000-4000-8000-000000000000}");
    EXPECT_EQ(fakePaths->guidsMade(), 1);
}

TEST_F(RegistryIntegration, AccountValuesFallBackToTheLegacyValuesOnce) {
    registry_->setString(RegistryRoot::CurrentUser, kLegacy, L"token", L"old-token");
    // An empty legacy value counts as present and is stored as "features=". The display name has
    // no legacy value at all, so reading it leaves no line in the store.
    registry_->setString(RegistryRoot::CurrentUser, kLegacy, L"features", L"");
    EXPECT_EQ(GetToken(), "old-token");
    EXPECT_EQ(GetFeatures(), "");
    EXPECT_EQ(GetDisplayName(), "");
    EXPECT_EQ(sandbox_.stored(), "token=old-token\r\nfeatures=\r\n");
    SetToken("new-token");
    // The registry still holds old-token, so this shows that the stored value wins once there is
    // one.
    EXPECT_EQ(GetToken(), "new-token");
    SetDisplayName(L"\uD64D\uAE38\uB3D9");
    EXPECT_EQ(GetDisplayName(), L"\uD64D\uAE38\uB3D9");
}

TEST_F(RegistryIntegration, DeviceName) {
    auto fakePaths = std::make_shared<platform::FakePaths>();
    fakePaths->setLocalAppDataFolder(sandbox_.root());
    fakePaths->setComputerName("desk-7");
    platform::setPaths(fakePaths);

    // Stored empty: the computer's name, without asking the registry.
    sandbox_.store("deviceName=\r\n");
    registry_->setString(RegistryRoot::CurrentUser, kLegacy, L"deviceName", L"Legacy PC");
    EXPECT_EQ(GetDeviceName(), "desk-7");
    // This has to be checked before the next step, which does read the legacy name and would leave
    // it among the recorded calls.
    EXPECT_FALSE(readLegacy(L"deviceName"));

    // Absent: the legacy value, which is stored.
    sandbox_.store("");
    EXPECT_EQ(GetDeviceName(), "Legacy PC");
    EXPECT_EQ(sandbox_.stored(), "deviceName=Legacy PC\r\n");

    // Nothing at all: the computer's name, else "Windows PC"; neither is stored.
    registry_ = std::make_shared<FakeRegistry>();
    // The earlier registry still holds "Legacy PC", and the store was given a copy of it, so both
    // are replaced to reach the computer's name.
    platform::setRegistry(registry_);
    sandbox_.store("");
    EXPECT_EQ(GetDeviceName(), "desk-7");
    fakePaths->setComputerName("");
    EXPECT_EQ(GetDeviceName(), "Windows PC");
    EXPECT_EQ(sandbox_.stored(), "");

    // At most 48 bytes of UTF-8, cut between characters.
    const std::pair<std::wstring, std::wstring> cuts[] = {
        {std::wstring(30, L'\uAC00'), std::wstring(16, L'\uAC00')},
        {std::wstring(47, L'a') + L"\u00E9", std::wstring(47, L'a')},
        {std::wstring(48, L'a'), std::wstring(48, L'a')},
        {std::wstring(46, L'a') + L"\u00E9", std::wstring(46, L'a') + L"\u00E9"},
        {std::wstring(45, L'a') + L"\U0001F600", std::wstring(45, L'a')},
    };
    // U+AC00 takes 3 bytes, so 30 of them make 90 bytes and 16 fill the 48 exactly. After 47
    // letters the 2-byte U+00E9 would end at 49 and is dropped whole, while after 46 it just fits.
    // The 4-byte U+1F600 after 45 letters would also end at 49.
    for (const auto& [stored, expected] : cuts) {
        SetDeviceName(stored);
        EXPECT_EQ(GetDeviceName().ToStdWstring(), expected);
    }
}

TEST_F(RegistryIntegration, LegacyAutostartIsFoundAndRemoved) {
    EXPECT_FALSE(IsLegacyAutostartPresent());
    RemoveLegacyAutostart();  // creates the key, finds nothing to delete
    EXPECT_TRUE(registry_->hasKey(RegistryRoot::CurrentUser, kRun));

    registry_->setString(RegistryRoot::CurrentUser, kRun, L"Ondix", L"C:\\Ondix.exe");
    // A second program's entry in the same key must outlive the removal, which may delete only the
    // value named Ondix.
    registry_->setString(RegistryRoot::CurrentUser, kRun, L"Other", L"x");
    EXPECT_TRUE(IsLegacyAutostartPresent());
    RemoveLegacyAutostart();
    EXPECT_FALSE(IsLegacyAutostartPresent());
    EXPECT_TRUE(registry_->stringValue(RegistryRoot::CurrentUser, kRun, L"Other").has_value());
}

TEST_F(RegistryIntegration, ScreenReaderStateSetsFlagValueAndKeys) {
    SetScreenReaderState(true);
    EXPECT_EQ(registry_->dwordValue(RegistryRoot::CurrentUser, kTemp, L"quendrix_ondix_v1"), 3u);
    SetScreenReaderState(false);
    // Switching off writes 2 over the 3 and leaves the value in place.
    EXPECT_EQ(registry_->dwordValue(RegistryRoot::CurrentUser, kTemp, L"quendrix_ondix_v1"), 2u);
    EXPECT_EQ(accessibility_->events(),
              (std::vector<std::string>{"flag on", "keys", "flag off", "keys"}));

    // The flag and the keys go out even when the registry refuses the value.
    auto refusing = std::make_shared<FakeRegistry>();
    refusing->refuseCreate(RegistryRoot::CurrentUser, kTemp);
    platform::setRegistry(refusing);
    SetScreenReaderState(true);
    // The accessibility state was not replaced, so its list goes on from the four events above,
    // and this call adds "flag on" and "keys".
    EXPECT_EQ(accessibility_->events().size(), 6u);
    EXPECT_FALSE(refusing->hasKey(RegistryRoot::CurrentUser, kTemp));
}

// The flag belongs to the desktop: the program leaves it as it found it.
TEST_F(RegistryIntegration, ScreenReaderFlagIsGivenBackAsTheDesktopHadIt) {
    struct Case {
        bool before;
        std::vector<std::string> calls;
    };
    // With the flag already on, neither call touches it and only the keys go out. With it off, the
    // first call sets it and the second clears it again.
    for (const Case& c : {Case{true, {"keys", "keys"}}, Case{false, {"flag on", "keys", "flag off", "keys"}}}) {
        SCOPED_TRACE(c.before ? "on before" : "off before");
        // A new state for each case starts with an empty event list, so the calls can be compared
        // as a whole.
        auto state = std::make_shared<platform::FakeAccessibilityState>();
        state->presetScreenReaderFlag(c.before);
        platform::setAccessibilityState(state);
        SetScreenReaderState(true);
        EXPECT_TRUE(state->screenReaderFlag());
        SetScreenReaderState(false);
        EXPECT_EQ(state->screenReaderFlag(), c.before);
        EXPECT_EQ(state->events(), c.calls);
        // The registry value ends at 2 in both cases, even where the desktop's flag stays on.
        EXPECT_EQ(registry_->dwordValue(RegistryRoot::CurrentUser, kTemp, L"quendrix_ondix_v1"), 2u);
    }

    // Off without an earlier on (nothing was changed) leaves the flag alone.
    auto state = std::make_shared<platform::FakeAccessibilityState>();
    // The last case above ended with the program clearing a flag it had set itself. Were that
    // still remembered after the off call, this one would clear a flag that belongs to the
    // desktop.
    state->presetScreenReaderFlag(true);
    platform::setAccessibilityState(state);
    SetScreenReaderState(false);
    EXPECT_TRUE(state->screenReaderFlag());
    EXPECT_EQ(state->events(), std::vector<std::string>{"keys"});
}

TEST(SignInScreenFlag, IsWhatStartUpSet) {
    logonDesktopMode = true;
    EXPECT_TRUE(IsLogonDesktopMode());
    // The flag is a global, so the test also leaves it off for whatever runs later in the process.
    logonDesktopMode = false;
    EXPECT_FALSE(IsLogonDesktopMode());
}

}  // namespace
