// The file-backed registry: values survive in the files, names match without regard to case,
// the machine's root needs root rights, and processes writing at once lose nothing.
#include <gtest/gtest.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fake/fake_paths.h"
#include "platform/core/registry.h"
#include "test_support.h"

using platform::RegistryAccess;
using platform::RegistryRoot;

namespace {

// Each test gets its own temporary folder with one registry file for the user's root and one for
// the machine's. Every call of open() builds a new registry over the same two paths, so whatever a
// later one finds must have come from the files. The tests write through one registry or key and
// check through another, or compare the file's text directly. The system registry test is the
// exception: it takes its locations from the installed paths.
class FileRegistry : public ::testing::Test {
protected:
    // The right to write the machine's root is passed in, so both answers can be tested whichever
    // user runs the tests.
    std::shared_ptr<platform::Registry> open(bool machineWritable = true) const {
        return platform::makeFileRegistry(dir_ / "user/registry.ini", dir_ / "machine/registry.ini",
                                          machineWritable);
    }
    testsupport::TempDir dir_{"ondix-registry"};
};

TEST_F(FileRegistry, ValuesSurviveAndMatchWithoutCase) {
    // Only the machine's folder is made here. The user's folder does not exist yet, so the first
    // createKey for that root has to succeed without it.
    testsupport::makeDirs(dir_ / "machine");
    // Holds characters that the file's own syntax uses, such as quotes, brackets and the equals
    // sign. A line break written unescaped would split the value over two lines.
    const std::wstring odd = L"quote \" backslash \\ line\nbreak \uD55C\uAE00 = [x]";
    {
        // The block ends the first registry and its key before the files are opened again.
        auto registry = open();
        EXPECT_FALSE(registry->keyExists(RegistryRoot::CurrentUser, L"Software\\Ondix"));
        EXPECT_EQ(registry->openKey(RegistryRoot::CurrentUser, L"Software\\Ondix", RegistryAccess::Read), nullptr);
        ASSERT_TRUE(registry->createKey(RegistryRoot::CurrentUser, L"Software\\Ondix\\Sub"));
        auto key = registry->openKey(RegistryRoot::CurrentUser, L"Software\\Ondix", RegistryAccess::Write);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->writeString(L"text", odd));
        EXPECT_TRUE(key->writeString(L"empty", L""));
        // Above the signed 32-bit range, so a signed conversion on the way to the file or back
        // would show.
        EXPECT_TRUE(key->writeDword(L"Number", 0xFFFFFFFEu));
        EXPECT_TRUE(key->writeString(L"gone", L"x"));
        // The first delete matches despite the case. The second finds nothing left and reports
        // false.
        EXPECT_TRUE(key->deleteValue(L"GONE"));
        EXPECT_FALSE(key->deleteValue(L"gone"));
        ASSERT_TRUE(registry->createKey(RegistryRoot::LocalMachine, L"Software\\Ondix"));
    }
    auto registry = open();
    EXPECT_TRUE(registry->keyExists(RegistryRoot::CurrentUser, L"software\\ONDIX"));
    // Never created by itself: it exists as the parent of the keys below it.
    EXPECT_TRUE(registry->keyExists(RegistryRoot::CurrentUser, L"Software"));
    EXPECT_TRUE(registry->keyExists(RegistryRoot::CurrentUser, L"Software\\Ondix\\Sub"));
    // A key matches by whole path parts, so the beginning of a name is not enough.
    EXPECT_FALSE(registry->keyExists(RegistryRoot::CurrentUser, L"Software\\Ond"));
    auto key = registry->openKey(RegistryRoot::CurrentUser, L"SOFTWARE\\ondix", RegistryAccess::Read);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readString(L"TEXT"), odd);
    // An empty text is a value of its own and differs from a missing one, which would give no
    // value at all.
    EXPECT_EQ(key->readString(L"empty"), std::wstring());
    EXPECT_TRUE(key->hasValue(L"number"));
    EXPECT_EQ(key->readDword(L"number"), 0xFFFFFFFEu);
    EXPECT_FALSE(key->readString(L"number").has_value());  // not text
    EXPECT_FALSE(key->readDword(L"text").has_value());
    EXPECT_FALSE(key->hasValue(L"gone"));
    // Refused because the key was opened for reading. The next line shows that the old text
    // stayed.
    EXPECT_FALSE(key->writeString(L"text", L"read-only handle"));
    EXPECT_EQ(key->readString(L"text"), odd);
    // The roots are apart.
    EXPECT_TRUE(registry->keyExists(RegistryRoot::LocalMachine, L"Software\\Ondix"));
    EXPECT_FALSE(registry->keyExists(RegistryRoot::LocalMachine, L"Software\\Ondix\\Sub"));
}

TEST_F(FileRegistry, AChangeKeepsEveryOtherLineAsItStands) {
    using Key = platform::RegistryKey;
    // Mixes both kinds of line ending and leaves the last line without one. Every expected text
    // keeps the endings as they were and gains just one line feed at the very end.
    const std::string start = "; kept by hand\r\n[Software\\Ondix]\n# a note\n\"a\"=\"1\"\n\"b\"=dword:00000002\n"
                              "not a line of the form\n\n[Software\\Other]\r\n\"z\"=\"9\"\r\n; the end";
    struct Case {
        const char* name;
        std::string before;
        // Runs on the key opened for writing, and its result must be true in every case.
        std::function<bool(Key&)> change;
        std::string after;
    } cases[] = {
        {"a changed value", start, [](Key& k) { return k.writeString(L"A", L"x"); },
         "; kept by hand\r\n[Software\\Ondix]\n# a note\n\"a\"=\"x\"\n\"b\"=dword:00000002\n"
         "not a line of the form\n\n[Software\\Other]\r\n\"z\"=\"9\"\r\n; the end\n"},
        {"a new value, after its key's last value", start, [](Key& k) { return k.writeDword(L"c", 3); },
         "; kept by hand\r\n[Software\\Ondix]\n# a note\n\"a\"=\"1\"\n\"b\"=dword:00000002\n\"c\"=dword:00000003\n"
         "not a line of the form\n\n[Software\\Other]\r\n\"z\"=\"9\"\r\n; the end\n"},
        {"a deleted value", start, [](Key& k) { return k.deleteValue(L"a"); },
         "; kept by hand\r\n[Software\\Ondix]\n# a note\n\"b\"=dword:00000002\n"
         "not a line of the form\n\n[Software\\Other]\r\n\"z\"=\"9\"\r\n; the end\n"},
        {"a value given twice (the later counts) changed: one line in the first's place",
         "[Software\\Ondix]\n\"a\"=\"1\"\n; between\n\"a\"=\"2\"\n", [](Key& k) { return k.writeString(L"a", L"3"); },
         "[Software\\Ondix]\n\"a\"=\"3\"\n; between\n"},
        {"a value given twice left alone", "[Software\\Ondix]\n\"a\"=\"1\"\n\"a\"=\"2\"\n",
         [](Key& k) { return k.writeString(L"b", L"new"); },
         "[Software\\Ondix]\n\"a\"=\"1\"\n\"a\"=\"2\"\n\"b\"=\"new\"\n"},
        {"values under a line that names no key are no key's", "[Software\\Ondix]\n[\n\"a\"=\"1\"\n",
         [](Key& k) { return k.writeString(L"a", L"2"); }, "[Software\\Ondix]\n\"a\"=\"2\"\n[\n\"a\"=\"1\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::makeDirs(dir_ / "user");
        testsupport::writeFile(dir_ / "user/registry.ini", c.before);
        // The registry returned by open() is gone after this statement, so the key has to keep
        // working without it.
        auto key = open()->openKey(RegistryRoot::CurrentUser, L"Software\\Ondix", RegistryAccess::Write);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(c.change(*key));
        // Compared as whole text, so a lost comment, a moved blank line or a changed line ending
        // fails the case.
        EXPECT_EQ(testsupport::readFile(dir_ / "user/registry.ini"), c.after);
    }
    // A new key goes at the end.
    testsupport::writeFile(dir_ / "user/registry.ini", "; only a comment");
    // The comment had no line ending. It gets one first, or the new key's header would join it on
    // the same line.
    EXPECT_TRUE(open()->createKey(RegistryRoot::CurrentUser, L"Software\\Ondix"));
    EXPECT_EQ(testsupport::readFile(dir_ / "user/registry.ini"), "; only a comment\n[Software\\Ondix]\n\n");
}

TEST_F(FileRegistry, MachineRootNeedsRootRights) {
    testsupport::makeDirs(dir_ / "machine");
    // Made with write access so that the registry below has an existing key to refuse for writing
    // and to open for reading.
    open(true)->createKey(RegistryRoot::LocalMachine, L"Software\\Policies");
    auto registry = open(false);
    EXPECT_FALSE(registry->createKey(RegistryRoot::LocalMachine, L"Software\\New"));
    EXPECT_EQ(registry->openKey(RegistryRoot::LocalMachine, L"Software\\Policies", RegistryAccess::Write), nullptr);
    EXPECT_NE(registry->openKey(RegistryRoot::LocalMachine, L"Software\\Policies", RegistryAccess::Read), nullptr);
    // The refused createKey must leave no trace, not just return false.
    EXPECT_FALSE(registry->keyExists(RegistryRoot::LocalMachine, L"Software\\New"));
    EXPECT_TRUE(registry->createKey(RegistryRoot::CurrentUser, L"Software\\New"));  // the user's own root
}

TEST_F(FileRegistry, SystemRegistryFollowsThePaths) {
    auto fake = std::make_shared<platform::FakePaths>();
    fake->setLocalAppDataFolder(dir_ / "data");
    fake->setExecutablePath(dir_ / "program/Ondix");
    // Set before the registry is made, since the files are expected under the fake's folders.
    platform::setPaths(fake);
    auto registry = platform::makeSystemRegistry();
    ASSERT_TRUE(registry->createKey(RegistryRoot::CurrentUser, L"Software\\Ondix"));
    EXPECT_TRUE(testsupport::fileExists(dir_ / "data/Ondix/registry.ini"));
    // The real user decides here, unlike in open(), so one run covers one of the two branches.
    if (::geteuid() == 0) {
        testsupport::makeDirs(dir_ / "program");
        EXPECT_TRUE(registry->createKey(RegistryRoot::LocalMachine, L"Software\\Ondix"));
        EXPECT_TRUE(testsupport::fileExists(dir_ / "program/registry.ini"));
    } else {
        EXPECT_FALSE(registry->createKey(RegistryRoot::LocalMachine, L"Software\\Ondix"));
    }
    // The paths are shared by the whole process, so the fake must not stay in place for later
    // tests.
    platform::setPaths(nullptr);
}

TEST_F(FileRegistry, ProcessesWritingAtOnceLoseNothing) {
    // The children only open the key, and opening a missing key gives null, so it must exist
    // before the first fork.
    open()->createKey(RegistryRoot::CurrentUser, L"Software\\Ondix");
    constexpr int kProcesses = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child has to leave through _exit. Returning would run the rest of the test in the
        // child and destroy its copy of the temporary folder object while the others still write.
        if (pid == 0) {
            // Opened after the fork, so each process has its own registry and they meet only at
            // the file.
            auto key = open()->openKey(RegistryRoot::CurrentUser, L"Software\\Ondix", RegistryAccess::Write);
            bool ok = key != nullptr;
            // Stops at the first failed write, which the exit code then reports to the parent.
            for (int v = 0; ok && v < kValues; ++v)
                ok = key->writeDword(L"p" + std::to_wstring(p) + L"v" + std::to_wstring(v), p * 100 + v);
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit code, so a normal end is checked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Opened after all children have ended. All 100 values must be there, each with its own
    // number: process 3, value 24 gives 324.
    auto key = open()->openKey(RegistryRoot::CurrentUser, L"Software\\Ondix", RegistryAccess::Read);
    ASSERT_NE(key, nullptr);
    for (int p = 0; p < kProcesses; ++p)
        for (int v = 0; v < kValues; ++v)
            EXPECT_EQ(key->readDword(L"p" + std::to_wstring(p) + L"v" + std::to_wstring(v)),
                      std::uint32_t(p * 100 + v));
}

}  // namespace
