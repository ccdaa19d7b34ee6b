// The updater started by an ordinary user on a program folder of root's: the real OndixUpdate runs as
// that user (nobody) and only OndixAdmin runs as root, through a set-user-id stand-in of pkexec.
// Two runs in a row both install; files the user planted for root (the toolkit's modules, links in
// the user's data folder, a FIFO or a device as the manifest, hostile items, oversized or wrong
// downloads, a lock left by an earlier version that ran as root) change nothing outside the program
// folder and leave the old files as they were.
// Needs root (to make the program folder root's and the stand-in set-user-id); skips otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "updater_e2e_support.h"

#include "base/FileInstall.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace updatertest;

namespace {

constexpr unsigned kUser = 65534;  // nobody

// Every entry below `folder` (and itself) that belongs to root, as paths; links are not followed.
std::vector<std::string> RootsEntries(const std::string& folder) {
    std::vector<std::string> out;
    struct stat info{};
    if (::lstat(folder.c_str(), &info) == 0 && info.st_uid == 0) out.push_back(folder);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (::lstat(it->path().c_str(), &info) == 0 && info.st_uid == 0) out.push_back(it->path());
    return out;
}

// Names and contents of every file below `folder` (links named, not followed).
std::string Listing(const std::string& folder) {
    std::string out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        out += it->path().string() + "\n";
        if (it->symlink_status().type() == std::filesystem::file_type::regular) out += readFile(it->path()) + "\n";
    }
    return out;
}

void GiveToUser(const std::string& folder) {
    std::error_code error;
    ::lchown(folder.c_str(), kUser, kUser);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ::lchown(it->path().c_str(), kUser, kUser);
}

class ElevatedUpdaterE2E : public UpdaterE2E {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the program folder is root's and the updater runs as nobody";
        UpdaterE2E::SetUp();
        ASSERT_EQ(::chmod(box.dir.path().c_str(), 0755), 0);
        // The elevation helper, set-user-id root, as pkexec is.
        const std::string helper = box.dir / "pkexec";
        testsupport::placeProgram(std::getenv("ONDIX_FAKE_PKEXEC"), helper);
        ASSERT_EQ(::chown(helper.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(helper.c_str(), 04755), 0);
        // What root keeps for itself, which the planted links point at.
        testsupport::makeDirs(rootOnly + "/folder");
        writeFile(rootOnly + "/secret", "secret=1\r\n");
        ASSERT_EQ(::chmod((rootOnly + "/secret").c_str(), 0600), 0);
        // The user's folders and the files the programs write for the test.
        testsupport::makeDirs(box.home + "/.config");
        for (const std::string& file : {box.trace, record, record + ".fds"}) {
            writeFile(file, "");
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        testsupport::makeDirs(plants);
        ASSERT_EQ(::chmod(plants.c_str(), 0777), 0);
        testsupport::placeProgram(std::getenv("ONDIX_MARKER_MODULE"), module);
        box.extraEnv.push_back("ONDIX_TEST_ELEVATION_HELPER=" + helper);
        asUser = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                  "--clear-groups", "--"};
    }
    // Runs the updater as the user after its folders were handed to the user (and `rootsOwn` made
    // root's again).
    std::optional<int> RunAsUser(const std::vector<std::string>& arguments, const std::string& rootsOwn = "") {
        GiveToUser(box.home);
        GiveToUser(box.data);
        if (!rootsOwn.empty()) ::lchown(rootsOwn.c_str(), 0, 0);
        return Run(arguments);
    }
    // Nothing of root's in the user's folders, what root keeps unchanged, no module loaded by root.
    void ExpectNothingOfRootsOutside(const std::string& rootOnlyBefore) const {
        EXPECT_EQ(RootsEntries(box.home), std::vector<std::string>{});
        EXPECT_EQ(RootsEntries(box.data), std::vector<std::string>{});
        EXPECT_EQ(Listing(rootOnly), rootOnlyBefore);
        struct stat info{};
        ASSERT_EQ(::stat((rootOnly + "/secret").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(testsupport::fileExists(module + ".ran-as-0")) << "a module of the user's ran as root";
    }

    std::string rootOnly = box.dir / "root-only";
    std::string plants = box.dir / "plants";
    std::string module = plants + "/module.so";
};

TEST_F(ElevatedUpdaterE2E, TwoRunsInARowBothInstallAndLeaveNothingOfRootsInTheUsersFolders) {
    const std::string a = Bytes('a', 3000), b = Bytes('b', 1200), c = Bytes('c', 800);
    service.putFile("ondix_win/sub/a.bin", a);
    service.putFile("ondix_win/b.bin", b);
    service.putFile("ondix_win/c.bin", c);
    const std::string before = Listing(rootOnly);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ::unlink(box.trace.c_str());
        writeFile(box.trace, "");
        ::chmod(box.trace.c_str(), 0666);
        if (run == 1)
            WriteManifest({Item("/sub", "a.bin", a.size()), Item("", "b.bin", b.size())});
        else
            WriteManifest({Item("/sub", "a.bin", a.size()), Item("", "c.bin", c.size())});
        if (run == 2) setModified(box.prog + "/sub/a.bin", kOldTime);
        EXPECT_EQ(RunAsUser({"--update"}), 0);
        EXPECT_EQ(box.CountTrace("updater message"), 0) << "everything installed";
        EXPECT_EQ(box.CountTrace("updater progress 100 -1"), 1);
        for (const auto& [file, bytes] : std::vector<std::pair<std::string, std::string>>{
                 {"/sub/a.bin", a}, {run == 1 ? "/b.bin" : "/c.bin", run == 1 ? b : c}}) {
            EXPECT_EQ(readFile(box.prog + file), bytes) << file;
            EXPECT_EQ(modifiedAt(box.prog + file), kMdtSeconds) << file;
            struct stat info{};
            ASSERT_EQ(::stat((box.prog + file).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 0u) << file << ": the program folder's files stay root's";
        }
        // The main program started again as the user, with its standard descriptors only.
        const auto records = WaitForRecords(static_cast<std::size_t>(run));
        ASSERT_EQ(records.size(), static_cast<std::size_t>(run));
        EXPECT_EQ(records.back().uid, kUser);
        EXPECT_EQ(records.back().arguments, "--noupdate");
        EXPECT_EQ(Descriptors().back(), "0 1 2");
        // The updater's lock went with it.
        EXPECT_FALSE(testsupport::fileExists(box.data + "/Ondix/OndixUpdate-" + std::to_string(kUser)));
        ExpectNothingOfRootsOutside(before);
    }
}

TEST_F(ElevatedUpdaterE2E, PlantedFilesChangeNothingOutsideTheProgramFolderAndLeaveTheOldFile) {
    const std::string fresh = Bytes('f', 1000);
    service.putFile("ondix_win/target.bin", fresh);
    const std::string vie = readFile("/usr/share/tesseract-ocr/5/tessdata/vie.traineddata");
    ASSERT_FALSE(vie.empty());
    service.putFile("ondix_win/tessdata/vie.traineddata", vie);
    const std::string userData = box.data + "/Ondix";
    std::size_t logStart = 0;  // the requests of the case follow
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> arguments;
        int exitCode;
        bool installs;  // target.bin (update mode) or vie.traineddata (language mode) is the new one
        std::function<void()> check;
        std::string rootsOwn = "";  // a planted file that stays root's
    };
    const Case cases[] = {
        {"toolkit modules named in the user's settings and environment",
         [&] {
             writeFile(box.home + "/.config/gtk-3.0/settings.ini", "[Settings]\ngtk-modules=" + module + "\n");
             box.extraEnv.push_back("GTK_MODULES=" + module);
         },
         {"--update"}, 0, true,
         [&] {
             EXPECT_TRUE(testsupport::fileExists(module + ".ran-as-" + std::to_string(kUser)))
                 << "the planted module runs in the user's own updater";
         }},
        {"Ondix.ini linked to a file only root may read",
         [&] { ::symlink((rootOnly + "/secret").c_str(), (userData + "/Ondix.ini").c_str()); }, {"--update"}, 0,
         true, [&] { EXPECT_EQ(Listing(box.data).find("secret=1"), std::string::npos); }},
        {"the data folder linked to a folder of root's",
         [&] {
             std::filesystem::remove_all(userData);
             ::symlink((rootOnly + "/folder").c_str(), userData.c_str());
         },
         {"--update"}, 255, false, [] {}},
        {"Ondix.ini.lock linked to where root would make a file",
         [&] { ::symlink((rootOnly + "/made-by-root").c_str(), (userData + "/Ondix.ini.lock").c_str()); },
         {"--update"}, 0, true, [] {}},
        {"the updater's lock left root's by an earlier version",
         [&] { writeFile(userData + "/OndixUpdate-" + std::to_string(kUser), "1"); }, {"--update"}, 0, true,
         [] {}, userData + "/OndixUpdate-" + std::to_string(kUser)},
        {"the manifest a FIFO",
         [&] {
             ::unlink(Manifest().c_str());
             ::mkfifo(Manifest().c_str(), 0644);
         },
         {"--update"}, 0, false, [&] { EXPECT_EQ(box.CountTrace("updater message"), 1); }},
        {"the manifest linked to /dev/zero",
         [&] {
             ::unlink(Manifest().c_str());
             ::symlink("/dev/zero", Manifest().c_str());
         },
         {"--update"}, 0, false, [&] { EXPECT_EQ(box.CountTrace("updater message"), 1); }},
        {"an item in a folder named like the settings file",
         [&] { WriteManifest({Item("/Ondix.ini", "x", 5)}); }, {"--update"}, 0, false,
         [&] {
             struct stat info{};
             EXPECT_NE(::lstat((box.prog + "/Ondix.ini").c_str(), &info), 0) << "no folder is made for a failed body";
             EXPECT_EQ(FileRequests("ondix_win/Ondix.ini/x"), 3);
         }},
        {"an item announced far larger than its size",
         [&] {
             service.script(
                 R"({"rules": [{"request": "getFile", "file": "ondix_win/target.bin", "announce": 1000000000000}]})");
         }, {"--update"}, 0,
         false,
         [&] {
             const auto log = service.log();
             int targetRequests = 0;
             for (std::size_t i = logStart; i < log.size(); ++i)
                 if (log[i].field("file_path") == std::string("ondix_win/target.bin")) ++targetRequests;
             EXPECT_EQ(targetRequests, 3);
             for (std::size_t i = logStart; i < log.size(); ++i)
                 EXPECT_LT(log[i].sent, 64ll << 20) << "the transfer stops at once, not after " << log[i].sent << " bytes";
             EXPECT_FALSE(testsupport::fileExists(box.prog + "/" + InstallTemporaryName("target.bin")));
         }},
        {"a 200 error page as a language file",
         [&] {
             service.script(R"({"rules": [{"request": "getFile", "status": 200, "content_type": "text/html",
                                           "body_text": "<html>Not found</html>"}]})");
         },
         {"--tesseract-lang=vie"}, 1, false, [] {}},
    };
    testsupport::makeDirs(box.prog + "/tessdata");
    writeFile(box.prog + "/tessdata/langs.json",
              R"({"items": [{"name": "Tiếng Việt", "code": "vie", "file": [{"path": "/tessdata", "name": "vie.traineddata", "mdt": ")" +
                  std::string(kMdt) + R"("}]}]})");
    const std::string rootOnlyBefore = Listing(rootOnly);
    const std::vector<std::string> env = box.extraEnv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh user data folder with a manifest naming the one target; the old files in place.
        std::filesystem::remove_all(box.data);
        testsupport::makeDirs(userData);
        std::filesystem::remove_all(box.home + "/.config");
        testsupport::makeDirs(box.home + "/.config");
        box.extraEnv = env;
        service.script("");
        writeFile(box.trace, "");
        WriteManifest({Item("", "target.bin", fresh.size())});
        writeFile(box.prog + "/target.bin", "the old file");
        setModified(box.prog + "/target.bin", kOldTime);
        writeFile(box.prog + "/tessdata/vie.traineddata", "the old data");
        setModified(box.prog + "/tessdata/vie.traineddata", kOldTime);
        c.plant();

        logStart = service.log().size();
        EXPECT_EQ(RunAsUser(c.arguments, c.rootsOwn), c.exitCode);
        const bool languageMode = c.arguments[0] != "--update";
        const std::string updated = box.prog + (languageMode ? "/tessdata/vie.traineddata" : "/target.bin");
        const std::string old = languageMode ? "the old data" : "the old file";
        if (c.installs) {
            EXPECT_TRUE(readFile(updated) == (languageMode ? vie : fresh));
        } else {
            EXPECT_EQ(readFile(updated), old);
            EXPECT_EQ(modifiedAt(updated), kOldTime);
        }
        c.check();
        ExpectNothingOfRootsOutside(rootOnlyBefore);
    }
}

}  // namespace
