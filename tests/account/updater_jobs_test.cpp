// The updater's jobs in process against the service stand-in: the item job installs the outdated
// items of items.json with their times and reports progress; a broken or tampered download leaves
// the old file as it was; hostile entries reach nothing outside the program folder; the language
// job installs the files of one language of tessdata/langs.json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/DownloadedFiles.h"
#include "base/FileInstall.h"
#include "account/ItemManifest.h"
#include "account/LanguageList.h"
#include "account_test_env.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "platform/fake/fake_paths.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::ServiceStandIn;
using testsupport::writeFile;

namespace {

// The form an item's time must have: date, "T", time with seconds, and an offset without a colon.
// The service's items and the checks of installed files share this one moment.
const char* const kMdt = "2024-03-01T09:30:00+0900";
// 09:30 at +0900 is 00:30 in UTC: 1709251200 for midnight of that day plus 1800 seconds.
const std::time_t kMdtSeconds = 1709253000;  // the same moment in UTC
const std::time_t kOldTime = 1600000000;     // 2020: older than kMdt

// Builds one manifest entry as JSON text. Nothing is escaped, so the arguments must not hold
// quotes or backslashes, and extra has to begin with a comma because it follows the size directly.
std::string Item(const std::string& path, const std::string& name, std::size_t size, const std::string& extra = "",
                 const std::string& mdt = kMdt) {
    return R"({"path": ")" + path + R"(", "name": ")" + name + R"(", "mdt": ")" + mdt + R"(", "size": )" +
           std::to_string(size) + extra + "}";
}

// Byte i is seed + 7 * i modulo 256, so 'a' gives 97, 104, 111 and so on. Neighbouring bytes
// differ, and another seed gives other content, so a shifted or mixed-up file does not compare
// equal.
std::string Bytes(char seed, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// One progress call of the item job: the percentage over the whole job and that of the current
// file. A file value of -1 marks the end of a job whose files were installed. The comparison
// serves both the vector checks and std::unique.
struct Report {
    int overall, file;
    bool operator==(const Report& o) const { return overall == o.overall && file == o.file; }
};
// Lets a failed comparison print the pairs as "(33,0)". It must stay in the namespace of Report,
// where the test library's lookup finds it.
std::ostream& operator<<(std::ostream& out, const Report& r) { return out << "(" << r.overall << "," << r.file << ")"; }

class UpdaterJobs : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // service.
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        const std::string settings = env.settingsFile();
        // The settings file lies in an "Ondix" folder below the data home. Cutting at the last
        // "/Ondix/" gives that home, so the fake paths agree with the environment's.
        const std::string dataHome = settings.substr(0, settings.rfind("/Ondix/"));
        // The program folder follows from this path; no OndixUpdate file is put there, as the job
        // runs in the test itself.
        paths->setExecutablePath(prog + "/OndixUpdate");
        // OndixAdmin, which installs the files, runs from the program folder with its settings there
        // (its test build, which trusts the stand-in's authority also when the test runs as root).
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), prog + "/OndixAdmin");
        // It has a language file it fetched loaded by the check program beside it.
        testsupport::placeProgram(testsupport::binDir() + "/OndixCheck", prog + "/OndixCheck");
        service.writeMachineRegistry(prog + "/registry.ini");
        platform::setProcesses(platform::makeSystemProcesses());
        paths->setLocalAppDataFolder(dataHome);
        // The environment must have set XDG_CONFIG_HOME by now, since its value is read once here.
        paths->setConfigFolder(std::getenv("XDG_CONFIG_HOME"));
        // The paths are made current before the account is created and initialised, as both steps
        // may ask for them.
        platform::setPaths(paths);
        testsupport::makeDirs(dataHome + "/Ondix");
        testsupport::makeDirs(outside.path());
        // The environment hands out a reference and the fixture keeps a plain pointer, which it
        // does not delete.
        account = &env.NewAccount();
        account->InitForUpdater();
    }

    void TearDown() override { platform::setProcesses(nullptr); }

    // Writes the same text to both places a manifest is read from. The updater chooses from the
    // local copy and OndixAdmin from the service's, so an entry in one alone would be chosen by
    // one side and unknown to the other.
    void WriteManifest(const std::vector<std::string>& items) {
        std::string text = R"({"info": {"version": "1.0.0.0"}, "items": [)";
        // The comma goes before each item but the first, so an empty list still gives valid JSON.
        for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
        writeFile(ItemManifestPath(), text + "]}");
        // The service's copy, which the main program downloaded: OndixAdmin takes the items from it.
        service.putFile("ondix_win/items.json", text + "]}");
    }
    // Takes rules without the enclosing object; several would be separated by commas. Table tests
    // call it in each case, also with an empty rule, so that a fault does not carry over into the
    // next case.
    void Script(const std::string& rules) { service.script(rules.empty() ? "" : R"({"rules": [)" + rules + "]}"); }

    // Runs the item job to its completion; the reports made, in order.
    std::vector<Report> RunUpdate() {
        // The callbacks hold these locals by reference, so the job has to be over before this
        // function returns; WaitForUpdaterJob below sees to that.
        std::vector<Report> reports;
        std::mutex mutex;
        std::atomic<int> completions{0};
        account->UpdateItems(
            [&](int overall, int file) {
                // Reports can come from the job's thread while this one waits, hence the lock
                // around the vector here and at the final copy.
                std::lock_guard<std::mutex> lock(mutex);
                reports.push_back({overall, file});
            },
            [&] { ++completions; });
        // Two waits, in this order: first for the completion call, then for the job itself. The
        // count is compared after both, so a second completion made late in the job would be
        // noticed as well.
        EXPECT_TRUE(testsupport::waitFor([&] { return completions.load() > 0; }, std::chrono::seconds(90)));
        EXPECT_TRUE(account->WaitForUpdaterJob(std::chrono::seconds(30)));
        EXPECT_EQ(completions.load(), 1);
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
    std::optional<bool> RunLanguage(const std::string& code) {
        // -1 means that no answer has come. It ends as nullopt, which equals neither true nor
        // false, so a callback that stays out fails the comparison whatever the case expects.
        std::atomic<int> result{-1};
        account->InstallLanguage(wxString::FromUTF8(code), [&](bool installed) { result = installed ? 1 : 0; });
        EXPECT_TRUE(testsupport::waitFor([&] { return result.load() >= 0; }, std::chrono::seconds(90)));
        EXPECT_TRUE(account->WaitForUpdaterJob(std::chrono::seconds(30)));
        if (result.load() < 0) return std::nullopt;
        return result.load() == 1;
    }
    // The "getFile" requests, as their "file_path", once at least `count` were logged (the stand-in
    // logs a request after its answer has left).
    // OndixAdmin's own download of the item manifest is left out.
    std::vector<std::string> Requested(std::size_t count = 0) const {
        std::vector<std::string> out;
        // The outcome of the wait is not checked: after ten seconds the shorter list is returned
        // and the caller's comparison shows what is missing. With a count of 0 the first look at
        // the log is enough.
        testsupport::waitFor(
            [&] {
                // The log is read from its start at each poll, so the list must be emptied first
                // or entries would appear twice.
                out.clear();
                for (const auto& r : service.log()) {
                    // A request without the field shows up as "?" and so fails a comparison
                    // instead of vanishing from the list.
                    const std::string file = r.field("file_path").value_or("?");
                    if (r.request == "getFile" && file != kItemManifestServicePath) out.push_back(file);
                }
                return out.size() >= count;
            },
            std::chrono::seconds(10));
        return out;
    }

    accounttest::AccountEnvironment env;
    ServiceStandIn service;
    testsupport::TempDir progDir{"ondix-prog"};
    testsupport::TempDir outside{"ondix-outside"};
    // Initialised from progDir, which therefore has to be declared above it.
    std::string prog = progDir.path();
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    OndixAccount* account = nullptr;
};

TEST_F(UpdaterJobs, OutdatedItemsAreInstalledWithTheirTimesAndProgressIsReported) {
    const std::string a = Bytes('a', 3000), b = Bytes('b', 700), c = Bytes('c', 5000);
    service.putFile("ondix_win/sub/deeper/a.bin", a);
    service.putFile("ondix_win/b.bin", b);
    service.putFile("ondix_win/tessdata/kor.traineddata", c);
    // An older copy of the third is replaced; a current fourth is left alone.
    testsupport::makeDirs(prog + "/tessdata");
    writeFile(prog + "/tessdata/kor.traineddata", "old");
    testsupport::setModified(prog + "/tessdata/kor.traineddata", kOldTime);
    writeFile(prog + "/current.bin", "current");
    // A file whose time equals the item's counts as current; it need not be newer.
    testsupport::setModified(prog + "/current.bin", kMdtSeconds);
    WriteManifest({Item("/sub/deeper", "a.bin", a.size()), Item("", "b.bin", b.size()),
                   Item("/tessdata", "kor.traineddata", c.size()), Item("", "current.bin", 7)});

    const std::vector<Report> reports = RunUpdate();
    // After each installed file: (33, 0), (66, 0), (100, -1), the last one last.
    std::vector<Report> afterFiles;
    // Reports made during a download are dropped, as is a start at (0, 0). What stays is a file
    // value of 0 with some overall progress, or the closing -1.
    for (const Report& r : reports)
        if ((r.file == 0 && r.overall > 0) || r.file == -1) afterFiles.push_back(r);
    // The next file may begin with the very pair that closed the one before, such as (33, 0)
    // twice, so neighbouring repeats are merged. With three files the steps are 100/3 = 33, 200/3
    // = 66 and 100.
    afterFiles.erase(std::unique(afterFiles.begin(), afterFiles.end()), afterFiles.end());
    EXPECT_EQ(afterFiles, (std::vector<Report>{{33, 0}, {66, 0}, {100, -1}}));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (Report{100, -1}));
    for (const Report& r : reports) {
        EXPECT_GE(r.file, -1);
        EXPECT_LE(r.file, 100);
    }

    // Files are asked for in the order of the manifest, once each, and current.bin not at all.
    EXPECT_EQ(Requested(3), (std::vector<std::string>{"ondix_win/sub/deeper/a.bin", "ondix_win/b.bin",
                                                      "ondix_win/tessdata/kor.traineddata"}));
    for (const auto& [file, bytes] : std::vector<std::pair<std::string, std::string>>{
             {prog + "/sub/deeper/a.bin", a}, {prog + "/b.bin", b}, {prog + "/tessdata/kor.traineddata", c}}) {
        EXPECT_EQ(readFile(file), bytes) << file;
        // The installed file takes the item's time and not that of the download; the next run
        // compares this time to decide whether the file is outdated.
        EXPECT_EQ(testsupport::modifiedAt(file), kMdtSeconds) << file;
        // The temporary file lies beside its target under a name derived from it. The first substr
        // keeps the folder with its slash, the second the bare file name.
        EXPECT_FALSE(testsupport::fileExists(file.substr(0, file.rfind('/') + 1) +
                                             InstallTemporaryName(file.substr(file.rfind('/') + 1))))
            << file;
    }
    EXPECT_EQ(readFile(prog + "/current.bin"), "current");
    // Counts installed files, so the current fourth item does not add to it.
    EXPECT_EQ(account->completedItems, 3);
}

TEST_F(UpdaterJobs, NothingToFetchCompletesAtOnceWithoutReportsOrRequests) {
    struct Case {
        const char* name;
        // No value means no file. "current" and "missing" select manifests built in the loop, and
        // other text is written to the manifest as it stands.
        std::optional<std::string> manifest;
        int connectivity;
    } cases[] = {
        {"no manifest", std::nullopt, 0},
        {"not JSON", "{items: [", 0},
        {"no items array", R"({"items": {}})", 0},
        {"everything current", "current", 0},
        {"offline before the first request", "missing", 1},
    };
    writeFile(prog + "/current.bin", "current");
    // Ten seconds newer than the item: a later time counts as current too.
    testsupport::setModified(prog + "/current.bin", kMdtSeconds + 10);
    service.putFile("ondix_win/missing.bin", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(ItemManifestPath().c_str());
        // An empty optional equals neither word and fails the last test as well, so no manifest is
        // written. In the "current" case absent.bin is not installed, and "exists": 1 means it is
        // not fetched then.
        if (c.manifest == "current")
            WriteManifest({Item("", "current.bin", 7), Item("", "absent.bin", 1, R"(, "exists": 1)")});
        else if (c.manifest == "missing")
            WriteManifest({Item("", "missing.bin", 1)});
        else if (c.manifest)
            writeFile(ItemManifestPath(), *c.manifest);
        env.machine->setConnectivity(c.connectivity);
        // Plain integers will do: with nothing to fetch the calls come on this thread, and in the
        // offline case they are read after the job has ended.
        int completions = 0, reports = 0;
        account->UpdateItems([&](int, int) { ++reports; }, [&] { ++completions; });
        // The offline case does have an item to fetch, so its completion may come from the job's
        // thread and is checked after the wait.
        if (c.connectivity == 0) {
            EXPECT_EQ(completions, 1) << "at once, on the calling thread";
        }
        EXPECT_TRUE(account->WaitForUpdaterJob(std::chrono::seconds(30)));
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(reports, 0);
        EXPECT_TRUE(Requested().empty());
        EXPECT_FALSE(testsupport::fileExists(prog + "/missing.bin"));
    }
    env.machine->setConnectivity(0);
}

TEST_F(UpdaterJobs, ABrokenOrTamperedFileLeavesTheOldOneAsItWas) {
    const std::string first = Bytes('f', 2000), fresh = Bytes('n', 4000);
    // A well-formed digest that does not belong to the file. With no fault rule the service sends
    // the right bytes, so the digest alone causes the refusal.
    const std::string sha = "\"sha256\": \"" + std::string(64, '0') + "\"";
    struct Case {
        const char* name;
        // A complete JSON object; its opening brace is taken off below when the request and file
        // fields are put in front.
        std::string rule;   // for ondix_win/target.bin
        std::string extra;  // further fields of the target's item
    } cases[] = {
        {"truncated", R"({"truncate": true})", ""},
        {"Content-Length differs from size (an error page with 200)",
         R"({"status": 200, "content_type": "text/html", "body_text": "<html>error</html>"})", ""},
        {"sha256 mismatch", R"({"alter": true})", ""},
        {"404", R"({"status": 404})", ""},
        {"dropped connection", R"({"drop": true})", ""},
        {"no Content-Length", R"({"chunked": true})", ""},
        {"announced far larger than its size", R"({"announce": 1000000000000})", ""},
        {"digest of other bytes", "", ", " + sha},
        {"mdt that does not parse", "", ""},
    };
    service.putFile("ondix_win/first.bin", first);
    service.putFile("ondix_win/target.bin", fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((prog + "/first.bin").c_str());
        // Content and time are set anew in each case. The old time makes the target outdated, and
        // both values later prove that the file was not touched.
        writeFile(prog + "/target.bin", "the old file");
        testsupport::setModified(prog + "/target.bin", kOldTime);
        std::string extra = c.extra;
        // The digest is taken from the file the service stores, so the manifest is right and the
        // bytes changed on the way are what fails.
        if (std::string(c.name) == "sha256 mismatch") extra = ", \"sha256\": \"" + *FileSha256Hex(service.filesFolder() + "/ondix_win/target.bin") + "\"";
        const std::string mdt = std::string(c.name) == "mdt that does not parse" ? "2024-03-01 09:30" : kMdt;
        WriteManifest({Item("", "first.bin", first.size()), Item("", "target.bin", fresh.size(), extra, mdt)});
        // The log still holds the requests of earlier cases, so this case's own begin at this
        // index.
        const std::size_t before = Requested().size();
        // {"truncate": true} without its first character joins the fields in front of it to form
        // {"request": ..., "file": ..., "truncate": true}.
        Script(c.rule.empty() ? "" : R"({"request": "getFile", "file": "ondix_win/target.bin", )" + c.rule.substr(1));

        const std::vector<Report> reports = RunUpdate();
        EXPECT_EQ(readFile(prog + "/target.bin"), "the old file");
        EXPECT_EQ(testsupport::modifiedAt(prog + "/target.bin"), kOldTime);
        EXPECT_FALSE(testsupport::fileExists(prog + "/" + InstallTemporaryName("target.bin")));
        EXPECT_EQ(readFile(prog + "/first.bin"), first) << "installed before the failure, it stays";
        // An item whose time does not read is refused without a request: it could never count as
        // installed.
        const bool refused = std::string(c.name) == "mdt that does not parse";
        std::vector<std::string> expected{"ondix_win/first.bin"};
        // A failing file is asked for three times before the job gives up, while first.bin needs
        // one request.
        if (!refused) expected.insert(expected.end(), 3, "ondix_win/target.bin");
        const std::vector<std::string> all = Requested(before + expected.size());
        const std::vector<std::string> requested(all.begin() + before, all.end());
        EXPECT_EQ(requested, expected);
        // The closing report with -1 must not come when a file failed, although the job still
        // calls its completion once.
        EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const Report& r) { return r.file == -1; }));
        // A body larger than its size is not received any further.
        for (const auto& r : service.log()) EXPECT_LT(r.sent, 64ll << 20) << r.request;
        // A request still under way would be logged into the next case's count or meet its rule.
        EXPECT_TRUE(env.WaitForRequestsToEnd());
    }
}

TEST_F(UpdaterJobs, AFileThatFailsTwiceIsInstalledOnTheThirdRequest) {
    const std::string bytes = Bytes('t', 1500);
    service.putFile("ondix_win/target.bin", bytes);
    WriteManifest({Item("", "target.bin", bytes.size())});
    // The rule answers two requests with 404 and is then used up, so the third gets the file. That
    // is also the last attempt the job makes.
    Script(R"({"request": "getFile", "file": "ondix_win/target.bin", "times": 2, "status": 404})");
    const std::vector<Report> reports = RunUpdate();
    EXPECT_EQ(readFile(prog + "/target.bin"), bytes);
    EXPECT_EQ(Requested(3).size(), 3u);
    ASSERT_FALSE(reports.empty());
    // Failed attempts leave no mark on the result: the job still closes with the full report.
    EXPECT_EQ(reports.back(), (Report{100, -1}));
}

TEST_F(UpdaterJobs, TheUpdaterChoosesTheEntriesRootTakesWhereTheProgramFolderHasLinks) {
    // Root reads the program folder without following a link; the updater must see it so too, else
    // it asks for entries root refuses, or skips those root would take.
    const std::string bytes = Bytes('l', 900);
    service.putFile("ondix_win/x.bin", bytes);
    service.putFile("ondix_win/sub/a.bin", bytes);
    const struct Case {
        const char* name;
        bool mainProgramLinked;  // "Ondix" a link to a program that carries a version
        bool folderLinked;       // "sub" a link to a folder holding a.bin
        std::vector<std::string> items;
        std::vector<std::string> requested;
    } cases[] = {
        {"the main program a link; an entry for a program without a version",
         true, false, {Item("", "x.bin", bytes.size(), R"(, "maxver": "0.0.0.1")")}, {"ondix_win/x.bin"}},
        {"the main program a link; an entry for versioned programs only",
         true, false, {Item("", "x.bin", bytes.size(), R"(, "minver": "0.0.0.1")")}, {}},
        {"the main program a link; an entry of it updated where installed",
         true, false, {Item("", "Ondix", bytes.size(), R"(, "exists": 1)")}, {}},
        {"a folder a link; an entry in it updated where installed",
         false, true, {Item("/sub", "a.bin", bytes.size(), R"(, "exists": 1)")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not what it points to, so the targets "Ondix-1" and
        // "real-sub" are listed too.
        for (const char* name : {"Ondix", "Ondix-1", "sub", "real-sub", "x.bin"}) std::filesystem::remove_all(prog + "/" + name);
        if (c.mainProgramLinked) {
            // The shipped OndixAdmin carries the build's product version (1.0 or later).
            testsupport::placeProgram(testsupport::binDir() + "/OndixAdmin", prog + "/Ondix-1");
            testsupport::setModified(prog + "/Ondix-1", kOldTime);
            // The target is relative and so resolves inside the program folder.
            ASSERT_EQ(::symlink("Ondix-1", (prog + "/Ondix").c_str()), 0);
        }
        if (c.folderLinked) {
            testsupport::makeDirs(prog + "/real-sub");
            writeFile(prog + "/real-sub/a.bin", "old");
            // An old time, so that a followed link would make the entry look outdated and be
            // chosen.
            testsupport::setModified(prog + "/real-sub/a.bin", kOldTime);
            ASSERT_EQ(::symlink("real-sub", (prog + "/sub").c_str()), 0);
        }
        // Repeated once this case's links are in place, because runningVersion is passed to the
        // selection below.
        account->InitForUpdater();
        WriteManifest(c.items);
        // The updater's choice: none that root refuses (which it would ask for three times).
        ManifestDecisionInput input;
        input.manifestPath = ItemManifestPath();
        input.programFolder = prog;
        input.runningVersion = account->runningVersion.Get();
        // Checks the choice apart from the job, so a wrong choice is told from a failed download.
        EXPECT_EQ(SelectItemsToUpdate(input).size(), c.requested.size());
        const std::size_t before = Requested().size();
        const std::vector<Report> reports = RunUpdate();
        std::vector<std::string> requested = Requested(before + c.requested.size());
        // Drops the requests of earlier cases, leaving this case's own for the comparison.
        requested.erase(requested.begin(), requested.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(requested, c.requested);
        EXPECT_EQ(account->completedItems, static_cast<int>(c.requested.size()));
        if (c.requested.empty()) {
            EXPECT_TRUE(reports.empty());
        } else {
            EXPECT_EQ(readFile(prog + "/x.bin"), bytes);
            // back() on an empty vector is undefined; (0, 0) stands in and fails the comparison
            // instead.
            EXPECT_EQ((reports.empty() ? Report{0, 0} : reports.back()), (Report{100, -1}));
        }
        // A missing file reads as "", which is expected where the case made no folder. Where it
        // did, the file behind the link must still hold "old".
        EXPECT_EQ(readFile(prog + "/real-sub/a.bin"), c.folderLinked ? "old" : "");
    }
}

// Entries that try to leave the program folder by "..", by a slash in the name or by a planted
// link. The file in the second temporary folder is the witness: its content and time must stay as
// they are.
TEST_F(UpdaterJobs, HostileEntriesChangeNothingOutsideTheProgramFolder) {
    const std::string bytes = Bytes('h', 900);
    const std::string keep = outside / "keep.txt";
    writeFile(keep, "outside");
    testsupport::setModified(keep, kOldTime);
    // The service offers these files even under the escaping paths, so an entry that is not
    // fetched was refused and not merely absent.
    for (const char* file : {"ondix_win/victim.bin", "ondix_win/linked.bin", "ondix_win/../escape.bin",
                             "ondix_win/x/../../escape.bin"})
        service.putFile(file, bytes);
    // outside.path() starts with a slash, so it continues "ondix_win" as a path below it.
    service.putFile("ondix_win" + outside.path() + "/keep.txt", bytes);
    // A link planted at the temporary name of one item, and one in place of another item's file.
    ASSERT_EQ(::symlink(keep.c_str(), (prog + "/" + InstallTemporaryName("victim.bin")).c_str()), 0);
    ASSERT_EQ(::symlink(keep.c_str(), (prog + "/linked.bin").c_str()), 0);
    testsupport::setModified(prog + "/linked.bin", kOldTime);
    // A path that looks absolute names a folder below the program folder, like every other.
    WriteManifest({Item("/..", "escape.bin", bytes.size()), Item("", "../escape.bin", bytes.size()),
                   Item("/x/../..", "escape.bin", bytes.size()), Item("", "/tmp/escape.bin", bytes.size()),
                   Item("/sub/", "escape.bin", bytes.size()), Item("sub", "escape.bin", bytes.size()),
                   Item("", "victim.bin", bytes.size()), Item("", "linked.bin", bytes.size()),
                   Item(outside.path(), "keep.txt", bytes.size())});

    const std::vector<Report> reports = RunUpdate();
    // Six of the nine entries are refused without a request: those with ".." in path or name, the
    // name "/tmp/escape.bin", the path "/sub/" with its closing slash and the path "sub" without a
    // leading one.
    EXPECT_EQ(Requested(3), (std::vector<std::string>{"ondix_win/victim.bin", "ondix_win/linked.bin",
                                                      "ondix_win" + outside.path() + "/keep.txt"}));
    // The path is appended to the program folder, so the file lands in a copy of the outside
    // folder's path below it.
    EXPECT_EQ(readFile(prog + outside.path() + "/keep.txt"), bytes);
    EXPECT_EQ(readFile(keep), "outside");
    EXPECT_EQ(testsupport::modifiedAt(keep), kOldTime);
    for (const char* name : {"/victim.bin", "/linked.bin"}) {
        // lstat looks at the name itself; stat would follow a link that was left in place and
        // report the regular file behind it.
        struct stat info{};
        ASSERT_EQ(::lstat((prog + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name << ": a file of its own, not the link";
        EXPECT_EQ(readFile(prog + name), bytes);
    }
    EXPECT_FALSE(testsupport::fileExists(prog + "/" + InstallTemporaryName("victim.bin")));
    // The parent folder is shared with other programs, so an escape.bin there counts as a failure
    // when it holds this test's bytes.
    EXPECT_FALSE(testsupport::fileExists(progDir.path() + "/../escape.bin") && readFile(progDir.path() + "/../escape.bin") == bytes);
}

TEST(FilePercent, IsZeroWhenTheLengthIsUnknown) {
    struct Case {
        std::uint64_t received, length;
        int percent;
    } cases[] = {{0, 0, 0}, {512, 0, 0}, {0, 1000, 0}, {512, 1024, 50}, {1023, 1024, 99}, {1024, 1024, 100}};
    // Percentages are rounded down: 1023 of 1024 gives 99, so 100 appears when the last byte is
    // in. A length of 0 gives 0 and no division.
    for (const Case& c : cases) EXPECT_EQ(FilePercent(c.received, c.length), c.percent) << c.received << "/" << c.length;
}

// ---- the language job ----------------------------------------------------------------------------

std::string LanguageFile(const std::string& path, const std::string& name, const std::string& extra = "") {
    // Like Item but without a size, which a language file may leave out. extra again has to begin
    // with a comma.
    return R"({"path": ")" + path + R"(", "name": ")" + name + R"(", "mdt": ")" + kMdt + "\"" + extra + "}";
}

// Recognition data that loads, as the system's tesseract has it.
std::string RecognitionData(const char* language) {
    // Yields "" where the data is not installed, which the test asserts against before it uses the
    // bytes.
    return readFile(std::string("/usr/share/tesseract-ocr/5/tessdata/") + language + ".traineddata");
}

TEST_F(UpdaterJobs, LanguageJobOutcomes) {
    // Every language file must be recognition data that loads.
    const std::string one = RecognitionData("vie"), two = RecognitionData("kor");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    // The Vietnamese data is served under the Korean name: whether it loads depends on the
    // content, and it is easily told from the old copy.
    service.putFile("ondix_win/tessdata/kor.traineddata", one);
    service.putFile("ondix_win/tessdata/kor.extra", two);
    service.putFile("ondix_win/root.bin", two);
    const std::string kor = LanguageFile("/tessdata", "kor.traineddata");
    const std::string extra = LanguageFile("/tessdata", "kor.extra");
    struct Case {
        const char* name;
        std::string entries;  // the "items" of langs.json
        std::string code;
        std::string rule;     // stand-in rule
        bool installed;
        // In order and with repeats: a file that fails appears three times, while an entry that is
        // passed over or refused does not appear.
        std::vector<std::string> requested;
        // Also false for the case that installs root.bin, where kor.traineddata is not part of the
        // job.
        bool firstInstalled;  // kor.traineddata holds `one` afterwards
    } cases[] = {
        {"code in capitals, entry in lower case",
         R"({"name": "Korean", "code": "kor", "file": [)" + kor + "]}", "KOR", "", true,
         {"ondix_win/tessdata/kor.traineddata"}, true},
        {"two entries with the code: the first counts",
         R"({"name": "Korean", "code": "kor", "file": [)" + kor + R"(]}, {"name": "Other", "code": "KOR", "file": [)" +
             extra + "]}",
         "kor", "", true, {"ondix_win/tessdata/kor.traineddata"}, true},
        {"unknown code", R"({"name": "Korean", "code": "kor", "file": [)" + kor + "]}", "vie", "", false, {}, false},
        {"entry without code passed over", R"({"name": "Korean", "file": [)" + kor + "]}", "", "", false, {}, false},
        {"file []", R"({"name": "Korean", "code": "kor", "file": []})", "kor", "", false, {}, false},
        {"no file array", R"({"name": "Korean", "code": "kor"})", "kor", "", false, {}, false},
        {"element without name passed over",
         R"({"name": "Korean", "code": "kor", "file": [{"path": "/tessdata", "mdt": ")" + std::string(kMdt) + R"("}, )" +
             kor + "]}",
         "kor", "", true, {"ondix_win/tessdata/kor.traineddata"}, true},
        {"hostile path passed over",
         R"({"name": "Korean", "code": "kor", "file": [)" + LanguageFile("/..", "kor.traineddata") + ", " + kor + "]}",
         "kor", "", true, {"ondix_win/tessdata/kor.traineddata"}, true},
        {"second file fails: the first stays",
         R"({"name": "Korean", "code": "kor", "file": [)" + kor + ", " + extra + "]}", "kor",
         R"({"request": "getFile", "file": "ondix_win/tessdata/kor.extra", "status": 404})", false,
         {"ondix_win/tessdata/kor.traineddata", "ondix_win/tessdata/kor.extra", "ondix_win/tessdata/kor.extra",
          "ondix_win/tessdata/kor.extra"},
         true},
        {"broken download: the old copy stays",
         R"({"name": "Korean", "code": "kor", "file": [)" + kor + "]}", "kor",
         R"({"request": "getFile", "truncate": true})", false,
         {"ondix_win/tessdata/kor.traineddata", "ondix_win/tessdata/kor.traineddata",
          "ondix_win/tessdata/kor.traineddata"},
         false},
        {"mdt unusable: refused without a request, then false",
         R"({"name": "Korean", "code": "kor", "file": [{"path": "/tessdata", "name": "kor.traineddata", "mdt": "soon"}]})",
         "kor", "", false, {},
         false},
        {"empty path: the program folder itself",
         R"({"name": "Root", "code": "root", "file": [)" + LanguageFile("", "root.bin") + "]}", "root", "", true,
         {"ondix_win/root.bin"}, false},
        {"a 200 error page of the announced length is no recognition data: the old copy stays",
         R"({"name": "Korean", "code": "kor", "file": [)" + kor + "]}", "kor",
         R"({"request": "getFile", "status": 200, "content_type": "text/html", "body_text": "<html>Not found</html>"})",
         false,
         {"ondix_win/tessdata/kor.traineddata", "ondix_win/tessdata/kor.traineddata",
          "ondix_win/tessdata/kor.traineddata"},
         false},
        {"a body larger than its size is not received",
         R"({"name": "Korean", "code": "kor", "file": [)" +
             LanguageFile("/tessdata", "kor.traineddata", R"(, "size": 1000)") + "]}",
         "kor", "", false,
         {"ondix_win/tessdata/kor.traineddata", "ondix_win/tessdata/kor.traineddata",
          "ondix_win/tessdata/kor.traineddata"},
         false},
        {"size and sha256 checked when given",
         R"({"name": "Korean", "code": "kor", "file": [)" +
             LanguageFile("/tessdata", "kor.traineddata", R"(, "size": 2500, "sha256": ")" + std::string(64, 'a') + "\"") +
             "]}",
         "kor", "", false,
         {"ondix_win/tessdata/kor.traineddata", "ondix_win/tessdata/kor.traineddata",
          "ondix_win/tessdata/kor.traineddata"},
         false},
    };
    testsupport::makeDirs(prog + "/tessdata");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(prog + "/tessdata/kor.traineddata", "older copy");
        testsupport::setModified(prog + "/tessdata/kor.traineddata", kOldTime);
        ::unlink((prog + "/root.bin").c_str());
        // The list is read from the program folder, so it is written before the job starts.
        writeFile(LanguageListPath(prog), R"({"items": [)" + c.entries + "]}");
        // Here a rule is a whole object with its own request field, and it is passed on unchanged.
        Script(c.rule);
        const std::size_t before = Requested().size();
        // The answer is an optional, so a callback that did not come fails here even where false
        // is expected.
        EXPECT_EQ(RunLanguage(c.code), c.installed);
        const std::vector<std::string> all = Requested(before + c.requested.size());
        const std::vector<std::string> requested(all.begin() + before, all.end());
        EXPECT_EQ(requested, c.requested);
        if (c.firstInstalled) {
            EXPECT_EQ(readFile(prog + "/tessdata/kor.traineddata"), one);
            EXPECT_EQ(testsupport::modifiedAt(prog + "/tessdata/kor.traineddata"), kMdtSeconds);
        } else {
            // An install that failed must leave both the content and the time of the earlier copy.
            EXPECT_EQ(readFile(prog + "/tessdata/kor.traineddata"), "older copy");
            EXPECT_EQ(testsupport::modifiedAt(prog + "/tessdata/kor.traineddata"), kOldTime);
        }
        // Selected by the case's name, so a change of that text has to be made here as well.
        if (std::string(c.name) == "empty path: the program folder itself") {
            EXPECT_EQ(readFile(prog + "/root.bin"), two);
        }
        EXPECT_TRUE(env.WaitForRequestsToEnd());
    }
}

TEST_F(UpdaterJobs, NoLanguageListEndsFalseAtOnce) {
    // The empty text stands for no file at all: the old list is removed and none is written.
    for (const char* text : {"", "[]", R"({"items": 3})"}) {
        SCOPED_TRACE(text);
        ::unlink(LanguageListPath(prog).c_str());
        if (*text) {
            testsupport::makeDirs(prog + "/tessdata");
            writeFile(LanguageListPath(prog), text);
        }
        int calls = 0;
        // Starts as true so that a missing call cannot pass for the answer false.
        bool result = true;
        account->InstallLanguage("kor", [&](bool installed) {
            ++calls;
            result = installed;
        });
        // Checked without waiting: with no usable list the answer comes before InstallLanguage
        // returns, which is also why plain variables are enough.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(result);
    }
    EXPECT_TRUE(Requested().empty());
}

}  // namespace

namespace {

TEST(ShippedLanguageList, NamesEachCatalogLanguageWithItsData) {
    // ONDIX_SOURCE_DIR must be set and name the source tree, as its value goes straight into a
    // string.
    const std::string list = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tessdata/langs.json";
    for (const char* code : {"eng", "spa", "kor", "vie"}) {
        SCOPED_TRACE(code);
        // The program folder given here is a prefix for the local names; nothing is installed into
        // it.
        const std::vector<ManifestItem> files = SelectLanguageFiles(list, "/opt/ondix", code);
        // Fatal, because the lines below read the first element.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].localFile, std::string("/opt/ondix/tessdata/") + code + ".traineddata");
        EXPECT_EQ(files[0].ServicePath(), std::string("ondix_win/tessdata/") + code + ".traineddata");
        // An entry whose time does not parse is refused without a request, so a bad time in the
        // shipped list would make that language impossible to install.
        EXPECT_TRUE(ParseMdt(files[0].mdt).has_value());
    }
}

}  // namespace
