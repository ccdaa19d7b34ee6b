// Protection of the stored token and record: round trips, texts that must not open, the secret
// file's rules, the machine key and the static device identifier.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "account/ProtectionSecret.h"
#include "account/TextProtection.h"
#include "platform/core/machine.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_machine.h"
#include "test_support.h"

namespace {

// The user's configuration folder in a temporary place, and a fake machine with a volume id.
class Protection : public ::testing::Test {
protected:
    // Members are built before this body runs, so the variable already names the temporary folder
    // and the fake machine exists when both are made current.
    Protection() : configHome_("XDG_CONFIG_HOME", dir_ / "config") {
        platform::setPaths(platform::makeSystemPaths());
        platform::setMachine(machine);
    }
    // The globals are cleared while the fixture still holds its members, so a later test does not
    // find this one's machine or paths.
    ~Protection() override {
        platform::setMachine(nullptr);
        platform::setPaths(nullptr);
    }
    // The secret file must exist, so ProtectText has to run first. A failed ASSERT here leaves
    // this helper but not the calling test.
    void ChangeSecretMode(mode_t mode) { ASSERT_EQ(::chmod(ProtectionSecretPath().c_str(), mode), 0); }

    // Declared before configHome_, whose value is a path inside this folder.
    testsupport::TempDir dir_{"ondix-protection"};
    testsupport::ScopedEnv configHome_;
    std::shared_ptr<platform::FakeMachine> machine = std::make_shared<platform::FakeMachine>();
};

// A missing file gives 0, which matches none of the modes expected here, so its absence fails the
// check too.
mode_t ModeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST_F(Protection, TextsComeBackAsTheyWentIn) {
    std::string large;
    for (int i = 0; large.size() < 4096; ++i) large += "line " + std::to_string(i) + " 한국어 ";
    for (const std::string& plain : {std::string(), std::string("user-7f3a9c"), std::string("토큰 값 ✓"), large}) {
        const wxString sealed = ProtectText(plain);
        EXPECT_EQ(sealed.empty(), plain.empty());
        // For the empty text a search for "" would succeed at position 0, so a byte that cannot be
        // in an empty string is sought instead. Otherwise the first eight bytes are sought, for
        // example "user-7f3".
        EXPECT_EQ(sealed.utf8_string().find(plain.empty() ? "\x01" : plain.substr(0, 8)), std::string::npos);
        EXPECT_EQ(UnprotectText(sealed.utf8_string()), wxString::FromUTF8(plain)) << plain.size();
    }
    // Two protections of one text differ (a fresh nonce each time) and both open.
    const std::string a = ProtectText("same").utf8_string(), b = ProtectText("same").utf8_string();
    EXPECT_NE(a, b);
    EXPECT_EQ(UnprotectText(b), "same");
    EXPECT_EQ(Base64Decode(a).substr(0, 4), "ODX2");
    // The secret's file is the user's alone, in a folder that is the user's alone.
    EXPECT_EQ(ModeOf(ProtectionSecretPath()), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "config/Ondix"), 0700u);
}

TEST_F(Protection, WhatDoesNotOpenReadsAsEmpty) {
    const std::string sealed = ProtectText("session-token-1234").utf8_string();
    ASSERT_EQ(UnprotectText(sealed), "session-token-1234");

    // A flipped byte anywhere: header, nonce, cipher, tag.
    const std::string bytes = Base64Decode(sealed);
    // With the four-byte header "ODX2", offset 0 lies in the header and offset 5 just behind it;
    // the last offset is the final byte.
    for (std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(20), bytes.size() - 1}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_EQ(UnprotectText(Base64Encode(changed)), "") << at;
    }
    // Eight characters are two whole base64 groups, so what is left still decodes and is refused
    // for being too short, not for its encoding.
    EXPECT_EQ(UnprotectText(sealed.substr(0, sealed.size() - 8)), "");
    EXPECT_EQ(UnprotectText("not protected at all"), "");

    // Another machine: the same secret under another volume.
    machine->setRootVolumeId("OTHER-VOLUME-9");
    EXPECT_EQ(UnprotectText(sealed), "");
    machine->setRootVolumeId("FAKE-VOLUME-0001");
    // Opening again under the first id shows that the volume caused the refusal and that the
    // failed attempt did not damage the secret.
    EXPECT_EQ(UnprotectText(sealed), "session-token-1234");

    // Another user (another secret) on the same machine.
    testsupport::ScopedEnv otherUser("XDG_CONFIG_HOME", dir_ / "other-user");
    // This makes the second user's secret, so the next check meets a wrong secret and not a
    // missing one.
    ASSERT_FALSE(ProtectText("theirs").empty());
    EXPECT_EQ(UnprotectText(sealed), "");
}

TEST_F(Protection, OpeningNeverMakesASecretAndAWidenedSecretIsNotUsed) {
    // The header is right but no secret exists yet in this fresh folder. This has to come before
    // the first ProtectText, which creates the file.
    EXPECT_EQ(UnprotectText(Base64Encode(std::string("ODX2") + std::string(40, 'x'))), "");
    EXPECT_FALSE(testsupport::fileExists(ProtectionSecretPath()));

    const std::string sealed = ProtectText("kept").utf8_string();
    // These modes add rights for the group, for others or for both to 0600; a single extra read
    // bit is enough for a refusal.
    for (mode_t widened : {0644, 0640, 0604, 0660}) {
        ChangeSecretMode(widened);
        EXPECT_EQ(UnprotectText(sealed), "") << std::oct << widened;
        // With the mode restored the same text opens, so a refusal neither deletes nor replaces
        // the secret.
        ChangeSecretMode(0600);
        EXPECT_EQ(UnprotectText(sealed), "kept");
    }
    // A secret of the wrong size is not used either; protecting again replaces it with a new one.
    ChangeSecretMode(0644);
    // Protecting under a widened secret makes a new one with mode 0600. Texts sealed under the old
    // one are lost by that, as the check of sealed below shows.
    const std::string replaced = ProtectText("fresh").utf8_string();
    EXPECT_EQ(ModeOf(ProtectionSecretPath()), 0600u);
    EXPECT_EQ(UnprotectText(replaced), "fresh");
    EXPECT_EQ(UnprotectText(sealed), "");
    testsupport::writeFile(ProtectionSecretPath(), "short");
    EXPECT_EQ(UnprotectText(replaced), "");
}

TEST_F(Protection, NoPlaceForTheSecretMeansNothingIsStored) {
    testsupport::writeFile(dir_ / "blocked", "a file where the folder would be");
    // A regular file stands where the configuration folder should be, so no folder can be made
    // below it, not even by root.
    testsupport::ScopedEnv blocked("XDG_CONFIG_HOME", dir_ / "blocked");
    EXPECT_EQ(ProtectText("token"), "");
}

TEST_F(Protection, MachineKeyDropsPunctuationAndPadsOrCutsToThirtyTwo) {
    struct Case {
        const char* volume;
        std::string key;
    };
    // "WD-WX1 2B.3" loses its dash and dot but keeps the space: nine characters, with 23 zeros in
    // front. The last id has 35 characters without its dash and is cut to the first 32.
    for (const Case& c : {Case{"", std::string(32, '0')},
                          Case{"3f2a-91c0", std::string(24, '0') + "3f2a91c0"},
                          Case{"WD-WX1 2B.3", std::string(23, '0') + "WDWX1 2B3"},
                          Case{"0123456789abcdef0123456789abcdef-XYZ", "0123456789abcdef0123456789abcdef"}}) {
        machine->setRootVolumeId(c.volume);
        EXPECT_EQ(MachineKey(), c.key) << c.volume;
    }
}

TEST(Base64, EncodesWithPaddingAndDecodesUpToTheFirstForeignCharacter) {
    struct Case {
        std::string bytes, text;
    };
    // The explicit length 3 keeps the zero byte, at which a plain C string would end.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{std::string("\xff\x00\x10", 3), "/wAQ"}}) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
        EXPECT_EQ(Base64Decode(c.text), c.bytes);
    }
    EXPECT_EQ(Base64Decode("Zm9v YmFy"), "foo");
    // Missing padding is accepted: two left-over characters give one byte, three give two.
    EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");
    EXPECT_EQ(Base64Decode("Zm9vYmE"), "fooba");
}

// The static device identifier: 64 lower-case hexadecimal digits, the same in another process.
TEST(StaticDeviceId, StaysTheSameAcrossProcesses) {
    platform::setMachine(platform::makeSystemMachine());
    const std::string id = Sha256Hex(MachineKey());
    platform::setMachine(nullptr);
    // The child process started below runs this same test and leaves here, after writing its
    // identifier, so it does not start a further child.
    if (const char* out = std::getenv("ONDIX_STATIC_ID_OUT")) {
        testsupport::writeFile(out, id);
        return;
    }
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    testsupport::TempDir dir("ondix-static-id");
    // readlink adds no terminator; the zeroed buffer with one byte held back supplies it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The filter must match this test's own name, or the child writes no identifier.
    const auto result = testsupport::runProcess({self, "--gtest_filter=StaticDeviceId.StaysTheSameAcrossProcesses"},
                                                std::chrono::seconds(60), {"ONDIX_STATIC_ID_OUT=" + (dir / "id")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(testsupport::readFile(dir / "id"), id);
}
