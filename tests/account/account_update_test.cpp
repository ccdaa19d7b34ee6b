// The version check, the installer download and the item manifest download over real HTTPS against
// the service stand-in: what is recorded, offered, written and alerted; hostile names and paths;
// broken transfers; two manifest downloads at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "base/DownloadedFiles.h"
#include "account/ItemManifest.h"
#include "base/ServiceClient.h"
#include "account_test_env.h"
#include "shell/app/ThreadEvents.h"

using accounttest::AccountEnvironment;
using accounttest::Completions;
using testsupport::ServiceStandIn;

namespace {

// The version every account in these tests claims to run; the table rows count as older, equal or
// newer against it.
const char* const kRunning = "1.2.0.0";
const char* const kInstallerPath = "files/setup-1.3.exe";

std::string InstallerBytes() {
    std::string bytes;
    // i * 7 alone repeats every 256 bytes. Adding i / 256 shifts each block by one, so byte 0 is 0
    // and byte 256 is 1, and a block that is lost or written at the wrong place changes the
    // content.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes;
}

// FileSha256Hex reads a file, so the bytes take a detour through a temporary folder. If the digest
// cannot be computed the result is an empty string.
std::string Sha256Of(const std::string& bytes) {
    testsupport::TempDir dir{"ondix-digest"};
    testsupport::writeFile(dir / "f", bytes);
    return FileSha256Hex(dir / "f").value_or("");
}

// The version list answer with a "latest_version" made of `fields` (a JSON object's members).
std::string VersionRule(const std::string& latestFields) {
    // The four closing braces end latest_version, additional_data, body and the rule itself. The
    // result is one rule, which callers still have to put into a "rules" array.
    return R"({"request": "getClientVersionList", "body": {"result": true, "additional_data": {"latest_version": {)" +
           latestFields + "}}}}";
}

// The members of a version above kRunning whose size and path fit the served installer. `extra` is
// appended as it stands, so it must begin with a comma. The path gets a leading slash here, while
// putFile and the request log use kInstallerPath without one.
std::string Newer(const std::string& extra = "") {
    return R"("version_string": "1.3.0.0", "filename": "setup-1.3.exe", "file_size": )" +
           std::to_string(InstallerBytes().size()) + R"(, "download_path": "/)" + kInstallerPath + "\"" + extra;
}

// A folder that cannot be opened gives an empty list. The names are sorted because readdir
// promises no order and callers compare whole lists.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::vector<int>& events, int id) { return std::find(events.begin(), events.end(), id) != events.end(); }

class AccountUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        service.putFile(kInstallerPath, InstallerBytes());
    }

    // Each call adds a new account to the same environment, so its fields start afresh while the
    // events, the alerts and the service log go on growing.
    OndixAccount& Account() {
        OndixAccount& account = env.NewAccount();
        account.runningVersion.Set(kRunning);
        return account;
    }

    // Runs a check and waits until every request has ended.
    void Check(OndixAccount& account, Completions& done, bool checkOnly) {
        account.CheckLatestVersion(done.make(), checkOnly);
        ASSERT_TRUE(service.waitForRequests(1));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd(std::chrono::seconds(60)));
    }

    // Counts over the whole log since the fixture was built, not just the latest request.
    std::size_t Gets() const {
        std::size_t n = 0;
        for (const auto& r : service.log()) n += r.method == "GET";
        return n;
    }

    std::string installer() const { return UserDataFolder() + "/setup-1.3.exe"; }

    AccountEnvironment env;
    ServiceStandIn service;
};

}  // namespace

// Runs one version answer per row and checks the flag, the completions and whether an installer
// download follows. The completion runs once when the check ends without an update or was a check
// only. It does not run when a newer version is to be installed, even if the answer lacks the path
// to fetch it from.
TEST_F(AccountUpdate, VersionAnswers) {
    struct Case {
        const char* name;
        std::string rule;
        bool checkOnly;
        bool available;
        int completions;
        bool downloads;
    };
    const std::vector<Case> cases = {
        {"no additional_data", R"({"request": "getClientVersionList", "body": {"result": true}})", false, true, 0, false},
        {"no latest_version", "", false, false, 1, false},
        {"no filename", VersionRule(R"("version_string": "1.3.0.0", "file_size": 5)"), false, false, 1, false},
        {"same version", VersionRule(R"("version_string": "1.2", "filename": "a.exe", "file_size": 5)"), false, false,
         1, false},
        {"older", VersionRule(R"("version_string": "1.1.9.9", "filename": "a.exe", "file_size": 5)"), false, false, 1,
         false},
        {"newer, check only", VersionRule(Newer()), true, true, 1, false},
        {"newer", VersionRule(Newer()), false, true, 0, true},
        {"newer with its digest", VersionRule(Newer(R"(, "sha256": ")" + Sha256Of(InstallerBytes()) + "\"")), false,
         true, 0, true},
        {"newer without download_path",
         VersionRule(R"("version_string": "1.3.0.0", "filename": "setup-1.3.exe", "file_size": 5)"), false, true, 0,
         false},
    };
    // A new environment and service per row keep the events, alerts and logged requests of one row
    // out of the checks of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountEnvironment env;
        ServiceStandIn service;
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        service.putFile(kInstallerPath, InstallerBytes());
        service.script(R"({"rules": [)" + c.rule + "]}");
        if (c.rule.empty()) service.script("");
        OndixAccount& account = env.NewAccount();
        account.runningVersion.Set(kRunning);
        // Starting from true also makes the rows that expect false prove that the check clears the
        // flag.
        account.updateAvailable.Set(true);  // the first case leaves it as it was
        Completions done;
        account.CheckLatestVersion(done.make(), c.checkOnly);
        // The in-flight count is also zero before anything has been sent, so a logged request is
        // awaited first and only then the end of all requests.
        ASSERT_TRUE(service.waitForRequests(1));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd(std::chrono::seconds(60)));
        // Waiting for zero completions would succeed at once and prove nothing. The exact
        // comparison below is what catches a completion too many.
        if (c.completions) {
            ASSERT_TRUE(done.waitFor(c.completions));
        }
        EXPECT_EQ(done.count(), c.completions);
        EXPECT_EQ(account.updateAvailable.Get(), c.available);
        // The stand-in logs a request once its answer has left: the client may be done before.
        if (c.downloads) { EXPECT_TRUE(service.waitForRequests(2)); }
        const auto log = service.log();
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].request, "getClientVersionList");
        EXPECT_EQ(log[0].fields, (std::vector<std::string>{"api_key", "target_platform", "lang_code"}));
        EXPECT_NE(log[0].body.find("\"target_platform\":2"), std::string::npos) << log[0].body;
        // One request for the check and, where a download is due, exactly one more for the
        // installer. A repeated or needless request fails here.
        EXPECT_EQ(log.size(), c.downloads ? 2u : 1u);
        if (c.downloads) {
            EXPECT_EQ(log[1].method, "GET");
            EXPECT_EQ(log[1].request, kInstallerPath);
            // The file request must not carry the product name in its User-Agent.
            EXPECT_EQ(log[1].header("User-Agent").find("Ondix"), std::string::npos);
        }
        if (c.available && c.rule.find("1.3.0.0") != std::string::npos) {
            EXPECT_EQ(account.latestVersion.Get(), "1.3.0.0");
        }
        EXPECT_EQ(Has(env.events(), CONDUCTOR_EVT_INSTALLER_READY), c.downloads);
        const std::string path = UserDataFolder() + "/setup-1.3.exe";
        // The path is filled in only together with the ready event; in the other rows it has to
        // stay empty.
        EXPECT_EQ(account.verifiedInstallerPath.Get().utf8_string(), c.downloads ? path : "");
        if (c.downloads) {
            EXPECT_EQ(testsupport::readFile(path), InstallerBytes());
        }
        EXPECT_TRUE(env.alerts().empty());
    }
}

// Each row offers a newer version whose download goes wrong. The outcome must be the same each
// time: one alert, no ready event, no recorded path and no file left in the user's folder.
TEST_F(AccountUpdate, ABadInstallerIsNeverOfferedAndLeavesNothing) {
    struct Case {
        const char* name;
        std::string installerRule;
        std::string extra;      // further fields of "latest_version"
        long long fileSize;     // -1: the installer's size
        const char* alert;
    };
    const std::string digest = R"(, "sha256": ")" + Sha256Of(InstallerBytes()) + "\"";
    // The 404 has its own alert text, while the transfers that break or do not fit share another.
    // Only the altered byte row sends a digest, because there the announced size is the right one
    // and cannot give the change away.
    const std::vector<Case> cases = {
        {"404", R"({"status": 404, "body_text": "missing", "content_type": "text/plain"})", "", -1, "업데이트작업실패"},
        {"no Content-Length", R"({"chunked": true})", "", -1, "다운로드오류"},
        {"truncated", R"({"truncate": true})", "", -1, "다운로드오류"},
        {"size other than file_size", "", "", 1234, "다운로드오류"},
        {"altered byte", R"({"alter": true})", digest, -1, "다운로드오류"},
        {"announced far larger than file_size", R"({"announce": 1000000000000})", "", -1, "다운로드오류"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountEnvironment env;
        ServiceStandIn service;
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        service.putFile(kInstallerPath, InstallerBytes());
        // A negative value stands for the true size, 70000. The row with 1234 serves the same
        // intact bytes but announces too few of them.
        const long long size = c.fileSize < 0 ? static_cast<long long>(InstallerBytes().size()) : c.fileSize;
        std::string rules = VersionRule(R"("version_string": "1.3.0.0", "filename": "setup-1.3.exe", "file_size": )" +
                                        std::to_string(size) + R"(, "download_path": "/)" + kInstallerPath + "\"" +
                                        c.extra);
        if (!c.installerRule.empty()) {
            std::string rule = c.installerRule;
            // Inserting at index 1 puts the member just behind the opening brace: {"chunked":
            // true} becomes {"request": "files/setup-1.3.exe", "chunked": true}. The rule then
            // touches the installer request and leaves the version answer alone.
            rule.insert(1, std::string(R"("request": ")") + kInstallerPath + "\", ");
            rules += "," + rule;
        }
        service.script(R"({"rules": [)" + rules + "]}");
        OndixAccount& account = env.NewAccount();
        account.runningVersion.Set(kRunning);
        Completions done;
        account.CheckLatestVersion(done.make(), false);
        // The check and the installer request must both be logged, otherwise the checks below
        // could pass because no download was tried.
        ASSERT_TRUE(service.waitForRequests(2));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd(std::chrono::seconds(60)));
        EXPECT_FALSE(Has(env.events(), CONDUCTOR_EVT_INSTALLER_READY));
        EXPECT_TRUE(account.verifiedInstallerPath.Get().empty());
        EXPECT_FALSE(testsupport::fileExists(UserDataFolder() + "/setup-1.3.exe"));
        // Looks for partial files as well: no entry whose name contains "installer" may remain,
        // whatever the rest of its name.
        for (const std::string& name : FolderEntries(UserDataFolder()))
            EXPECT_EQ(name.find("installer"), std::string::npos) << name;
        EXPECT_EQ(env.alerts(), std::vector<std::string>{c.alert});
        EXPECT_EQ(done.count(), 0);
        // A body larger than it should be is not received any further.
        for (const auto& r : service.log()) EXPECT_LT(r.sent, 64ll << 20) << r.request;
    }
}

// Puts a file under the installer's name before the check runs. It is offered without a download
// only if the answer has a digest and the file matches it; an equal size alone still costs one
// GET.
TEST_F(AccountUpdate, AnInstallerAlreadyThereIsOfferedOnlyWhenItsDigestMatches) {
    const std::string digest = R"(, "sha256": ")" + Sha256Of(InstallerBytes()) + "\"";
    std::string other = InstallerBytes();
    // Flipping the lowest bit turns byte 10 from 70 into 71 and leaves the length alone, so a
    // comparison of sizes could not tell the files apart.
    other[10] ^= 1;  // same size, other bytes
    struct Case {
        const char* name;
        std::string onDisk;
        std::string extra;
        std::size_t gets;
    };
    const std::vector<Case> cases = {
        {"matching digest", InstallerBytes(), digest, 0},
        {"no digest in the answer", InstallerBytes(), "", 1},
        {"same size, other bytes", other, digest, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountEnvironment env;
        ServiceStandIn service;
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        service.putFile(kInstallerPath, InstallerBytes());
        ASSERT_TRUE(MakeUserDataFolder());
        testsupport::writeFile(UserDataFolder() + "/setup-1.3.exe", c.onDisk);
        service.script(R"({"rules": [)" + VersionRule(Newer(c.extra)) + "]}");
        OndixAccount& account = env.NewAccount();
        account.runningVersion.Set(kRunning);
        Completions done;
        account.CheckLatestVersion(done.make(), false);
        // One request for the check plus the downloads this row expects, so the count below is
        // taken from a complete log.
        ASSERT_TRUE(service.waitForRequests(1 + c.gets));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd(std::chrono::seconds(60)));
        std::size_t gets = 0;
        for (const auto& r : service.log()) gets += r.method == "GET";
        EXPECT_EQ(gets, c.gets);
        EXPECT_TRUE(Has(env.events(), CONDUCTOR_EVT_INSTALLER_READY));
        EXPECT_EQ(account.verifiedInstallerPath.Get().utf8_string(), UserDataFolder() + "/setup-1.3.exe");
        // The right bytes must be there in each row, so in the last one the download has replaced
        // the file that was on disk.
        EXPECT_EQ(testsupport::readFile(UserDataFolder() + "/setup-1.3.exe"), InstallerBytes());
    }
}

// Feeds the check file names and download paths that would leave the user's folder, hit the
// program's own files or lead to another host. All of them have to be refused after the version
// answer and before any download.
TEST_F(AccountUpdate, HostileNamesAndPathsReachNothingAndWriteNothing) {
    const std::string size = std::to_string(InstallerBytes().size());
    struct Case {
        std::string filename;
        std::string downloadPath;
    };
    // The first six rows pair a bad name with a good path, the others a good name with a bad path.
    // ITEMS.JSON shows that letter case does not help a reserved name. The path is appended to the
    // service's address, so "@evil.test" would turn that address into user information and
    // ".evil.test" would lengthen its authority. Escapes are read twice: four backslashes here are
    // two in the JSON and one in the value.
    const std::vector<Case> cases = {
        {"Ondix.ini", std::string("/") + kInstallerPath},
        {"../escaped.exe", std::string("/") + kInstallerPath},
        {"sub/setup.exe", std::string("/") + kInstallerPath},
        {".hidden", std::string("/") + kInstallerPath},
        {"ITEMS.JSON", std::string("/") + kInstallerPath},
        {"Ondix.ini.lock", std::string("/") + kInstallerPath},
        {"setup.exe", "@evil.test/files/setup.exe"},
        {"setup.exe", "//evil.test/files/setup.exe"},
        {"setup.exe", "/files\\\\setup.exe"},
        {"setup.exe", "files/setup.exe"},
        {"setup.exe", "/files/setup.exe\\r\\nHost: evil.test"},
        {"setup.exe", ".evil.test/files/setup.exe"},
    };
    ASSERT_TRUE(MakeUserDataFolder());
    testsupport::writeFile(env.settingsFile(), "[General]\nkeep=1\n");
    Account();  // stores the device id
    // Read after the first account has written its part, so the comparison in the loop sees only
    // changes caused by a row.
    const std::string settings = testsupport::readFile(env.settingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename + " " + c.downloadPath);
        service.script(R"({"rules": [)" +
                       VersionRule(R"("version_string": "1.3.0.0", "filename": ")" + c.filename +
                                   R"(", "file_size": )" + size + R"(, "download_path": ")" + c.downloadPath + "\"") +
                       "]}");
        // The rows share the fixture's service, so the log is compared with its length before the
        // row: exactly one request may be added, the check itself.
        const std::size_t before = service.log().size();
        OndixAccount& account = Account();
        Completions done;
        account.CheckLatestVersion(done.make(), false);
        ASSERT_TRUE(service.waitForRequests(before + 1));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd(std::chrono::seconds(60)));
        EXPECT_EQ(service.log().size(), before + 1);
        EXPECT_TRUE(account.verifiedInstallerPath.Get().empty());
        // The recorder is never emptied between rows, so a ready event from one row would also
        // fail all later ones.
        EXPECT_FALSE(Has(env.events(), CONDUCTOR_EVT_INSTALLER_READY));
        EXPECT_EQ(testsupport::readFile(env.settingsFile()), settings);
        EXPECT_FALSE(testsupport::fileExists(UserDataFolder() + "/../escaped.exe"));
    }
    EXPECT_EQ(Gets(), 0u);
    // The whole folder is compared, so an installer or a partial file under any name would show up
    // here.
    EXPECT_EQ(FolderEntries(UserDataFolder()), (std::vector<std::string>{"Ondix.ini", "Ondix.ini.lock"}));
}

// MakeDownloadUrl only joins the strings and does not judge the path. HasServiceOrigin is the
// separate check that tells whether the result still points at the service.
TEST(DownloadAddress, KeepsTheServicesOriginAndAppendsThePath) {
    AccountEnvironment env;
    ServiceStandIn service;
    ASSERT_TRUE(service.started()) << service.error();
    env.UseService(service);
    EXPECT_EQ(MakeDownloadUrl("/files/setup.exe"), service.baseAddress() + "/files/setup.exe");
    EXPECT_TRUE(HasServiceOrigin(MakeDownloadUrl("/files/setup.exe")));
    EXPECT_FALSE(HasServiceOrigin("https://evil.test" + std::string("/files/setup.exe")));
    // The joined text still begins with the service's address, but the "@" makes evil.test the
    // host. A mere comparison of prefixes would accept it.
    EXPECT_FALSE(HasServiceOrigin(MakeDownloadUrl("@evil.test/x")));
}

namespace {

// Two different texts, so the file's content after a download shows which of them is in place.
const char* const kManifest =
    R"({"info": {"version": "1.3.0.0", "desc": []}, "items": [{"path": "", "name": "a.bin", "mdt": "2024-01-01T00:00:00+0000", "size": 1}]})";
const char* const kOldManifest = R"({"items": []})";

}  // namespace

// Each row starts with an old manifest in place and tries to download a new one. Only a complete
// answer that really is a manifest may replace it; after any failure the old text must still be
// there unchanged.
TEST_F(AccountUpdate, ManifestDownloads) {
    struct Case {
        const char* name;
        std::string rule;  // for "getFile"; empty: the stand-in's file
        bool served;       // the stand-in has ondix_win/items.json
        bool replaced;
    };
    // A status of 200 is not enough: the HTML page and the JSON object without items both arrive
    // whole and are still rejected. The 404 row has no rule and simply leaves the file unserved.
    const std::vector<Case> cases = {
        {"good", "", true, true},
        {"truncated", R"({"request": "getFile", "truncate": true})", true, false},
        {"error page with 200",
         R"({"request": "getFile", "status": 200, "content_type": "text/html", "body_text": "<html>Error</html>"})", true,
         false},
        {"text/plain, not a manifest",
         R"({"request": "getFile", "status": 200, "content_type": "text/plain", "body_text": "{\"result\": false}"})",
         true, false},
        {"404", "", false, false},
        {"no Content-Length", R"({"request": "getFile", "chunked": true})", true, false},
        {"dropped", R"({"request": "getFile", "drop": true})", true, false},
        {"announced larger than a manifest may be", R"({"request": "getFile", "announce": 1000000000000})", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountEnvironment env;
        ServiceStandIn service;
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        if (c.served) service.putFile("ondix_win/items.json", kManifest);
        service.script(c.rule.empty() ? "" : R"({"rules": [)" + c.rule + "]}");
        ASSERT_TRUE(MakeUserDataFolder());
        testsupport::writeFile(ItemManifestPath(), kOldManifest);
        // Imitates the remains of an earlier attempt. The check below requires that this text does
        // not survive, whether the new download succeeds or fails.
        testsupport::writeFile(UserDataFolder() + "/items.temp", "left over");
        OndixAccount& account = env.NewAccount();
        Completions done;
        account.DownloadItemList(done.make());  // returns once the download has ended
        // No wait is needed, since the call has blocked until the end. The completion runs only
        // when the manifest was replaced.
        EXPECT_EQ(done.count(), c.replaced ? 1 : 0);
        EXPECT_EQ(testsupport::readFile(ItemManifestPath()), c.replaced ? kManifest : kOldManifest);
        EXPECT_NE(testsupport::readFile(UserDataFolder() + "/items.temp"), "left over");
        // The stand-in logs a request once its answer has left: the client may be done before.
        EXPECT_TRUE(service.waitForRequests(1));
        const auto log = service.log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].request, "getFile");
        EXPECT_EQ(log[0].fields, (std::vector<std::string>{"api_key", "file_path"}));
        EXPECT_EQ(log[0].field("file_path").value_or(""), "ondix_win/items.json");
        // 64 << 20 is 67108864 bytes, far below the 1000000000000 announced in the last row, so
        // the transfer must have been cut off early.
        EXPECT_LT(log[0].sent, 64ll << 20) << "a body larger than a manifest may be is not received";
        // A manifest download fails silently, unlike an installer download, which raises an alert.
        EXPECT_TRUE(env.alerts().empty());
    }
}

TEST_F(AccountUpdate, TwoManifestDownloadsAtOnceBothComplete) {
    service.putFile("ondix_win/items.json", kManifest);
    // The delay holds back each answer so that the two downloads overlap instead of running one
    // after the other.
    service.script(R"({"rules": [{"request": "getFile", "delay": 0.3}]})");
    OndixAccount& account = Account();
    Completions done;
    // DownloadItemList blocks its caller until the download has ended, so the second call needs a
    // thread of its own.
    std::thread other([&] { account.DownloadItemList(done.make()); });
    account.DownloadItemList(done.make());
    other.join();
    // Neither download may be dropped or spoil the other's file: both completions run, the
    // manifest is whole, and the log shows a request for each.
    EXPECT_EQ(done.count(), 2);
    EXPECT_EQ(testsupport::readFile(ItemManifestPath()), kManifest);
    EXPECT_TRUE(service.waitForRequests(2));
    EXPECT_EQ(service.log().size(), 2u);
}

// Without a connection both calls end quietly: nothing reaches the service, no completion runs and
// the user gets no alert.
TEST_F(AccountUpdate, OfflineChecksAndDownloadsSendNothing) {
    env.machine->setConnectivity(1);
    OndixAccount& account = Account();
    Completions done;
    account.CheckLatestVersion(done.make(), false);
    account.DownloadItemList(done.make());
    EXPECT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_TRUE(service.log().empty());
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(env.alerts().empty());
}
