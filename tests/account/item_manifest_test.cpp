// The two decisions read from the item manifest: whether the updater must run and whether the
// camera's gesture model files are complete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "account/ItemManifest.h"
#include "account/OndixAccount.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"
#include "shell/config/ConfigStore.h"
#include "test_support.h"

namespace {

constexpr std::time_t kMdt = 1704067200;  // 2024-01-01T00:00:00+0000

class ManifestTest : public ::testing::Test {
protected:
    ManifestTest() {
        testsupport::makeDirs(dir / "bin/models");
        input.manifestPath = dir / "items.json";
        input.programFolder = dir / "bin";
        input.runningVersion = "1.2.0.1";
    }

    // A file of `size` bytes below the program folder, modified at `when`.
    void Install(const std::string& name, std::size_t size, std::time_t when) {
        // `name` starts with a slash, so "/models/hand.bin" becomes bin/models/hand.bin. The
        // constructor has made that folder already.
        const std::string path = dir / ("bin" + name);
        testsupport::writeFile(path, std::string(size, 'x'));
        // Sets access and modification time with zero nanoseconds, so a file installed at kMdt is
        // exactly as old as its manifest entry and not a fraction newer.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // `info` goes in front of "items" unchanged and therefore has to end with a comma. `items`
    // holds finished objects separated by commas and may be empty.
    void Manifest(const std::string& items, const std::string& info = "") {
        testsupport::writeFile(input.manifestPath, "{" + info + R"("items":[)" + items + "]}");
    }

    // The model item hand.bin, with fields added or replaced (`fields` as JSON members: ,"a":1,...).
    static std::string Item(const std::string& fields) {
        // A base member is left out when `fields` holds the same quoted key with its colon, so no
        // key appears twice. With ,"size":4 the item keeps path, name and mdt and ends in "size":4
        // instead of 3. At least one base member has to remain, because `fields` begins with a
        // comma.
        std::string item;
        for (const char* base : {R"("path":"/models")", R"("name":"hand.bin")", R"("mdt":"2024-01-01T09:00:00+0900")",
                                 R"("size":3)"}) {
            const std::string member(base);
            const std::string key = member.substr(0, member.find(':') + 1);
            if (fields.find(key) == std::string::npos) item += (item.empty() ? "" : ",") + member;
        }
        return "{" + item + fields + "}";
    }

    testsupport::TempDir dir{"ondix-manifest"};
    ManifestDecisionInput input;
};

// The offset is subtracted to get UTC: 09:00 at +0900 is midnight, and 18:30 at -0530 is 24:00,
// the start of the next day. Trailing text or a date without a time makes the whole value
// unreadable.
TEST(ParseMdt, WholeTextWithItsOffset) {
    EXPECT_EQ(ParseMdt("2024-01-01T09:00:00+0900"), kMdt);
    EXPECT_EQ(ParseMdt("2023-12-31T18:30:00-0530"), kMdt);
    EXPECT_EQ(ParseMdt("2024-01-01T00:00:00+0000"), kMdt);
    EXPECT_EQ(ParseMdt("2024-01-01T00:00:00+0000 extra"), std::nullopt);
    EXPECT_EQ(ParseMdt("2024-01-01"), std::nullopt);
    EXPECT_EQ(ParseMdt(""), std::nullopt);
}

// Only items of type 4 count. The model is ready when its file is there, is not older than mdt and
// has the stated size. The size matters even for a newer file, which differs from the update
// decision below.
TEST_F(ManifestTest, AiModelReadiness) {
    struct Case {
        const char* name;
        std::string items;
        std::size_t size;      // installed size; 0: not installed
        std::time_t modified;
        bool ready;
    } cases[] = {
        {"no gesture model items", R"({"path":"","name":"other","mdt":"x","size":1})", 0, 0, true},
        {"model file missing", Item(R"(,"type":4)"), 0, 0, false},
        {"current", Item(R"(,"type":4)"), 3, kMdt, true},
        {"newer than mdt", Item(R"(,"type":4)"), 3, kMdt + 60, true},
        {"older than mdt", Item(R"(,"type":4)"), 3, kMdt - 60, false},
        {"newer but of another size", Item(R"(,"type":4)"), 4, kMdt + 60, false},
        {"mdt unreadable: the size decides", R"({"type":4,"path":"/models","name":"hand.bin","mdt":"soon","size":3})", 3,
         kMdt - 600, true},
        {"type 6 is not a model item", Item(R"(,"type":6)"), 0, 0, true},
    };
    // Has to run before the loop writes the first manifest. Having none counts as ready, as does
    // the unreadable one at the end.
    EXPECT_TRUE(DecideAiModelReady(input)) << "no manifest";
    for (const Case& c : cases) {
        ::unlink((dir / "bin/models/hand.bin").c_str());
        if (c.size) Install("/models/hand.bin", c.size, c.modified);
        Manifest(c.items);
        EXPECT_EQ(DecideAiModelReady(input), c.ready) << c.name;
    }
    testsupport::writeFile(input.manifestPath, "<html>not json</html>");
    EXPECT_TRUE(DecideAiModelReady(input)) << "unreadable manifest";
}

TEST_F(ManifestTest, UpdateDecision) {
    struct Case {
        const char* name;
        std::string items;
        bool cameraAI;
        std::size_t size;
        std::time_t modified;
        bool needed;
    } cases[] = {
        {"current", Item(""), false, 3, kMdt, false},
        {"older than mdt", Item(""), false, 3, kMdt - 1, true},
        {"newer with another size stays current", Item(""), false, 5, kMdt + 60, false},
        {"missing", Item(""), false, 0, 0, true},
        {"missing but only updated where installed", Item(R"(,"exists":1)") + "," + Item(R"(,"name":"x")"), false, 0, 0,
         true},
        {"missing with exists 0", Item(R"(,"exists":0)"), false, 0, 0, true},
        {"gesture model with /Camera/AI off", Item(R"(,"type":4)"), false, 0, 0, false},
        {"gesture model with /Camera/AI on", Item(R"(,"type":4)"), true, 0, 0, true},
        {"type 6 with /Camera/AI off", Item(R"(,"type":6)"), false, 0, 0, false},
        {"minver equal to the running version applies", Item(R"(,"minver":"1.2.0.1")"), false, 0, 0, true},
        {"minver above it is skipped", Item(R"(,"minver":"1.2.0.2")"), false, 0, 0, false},
        {"maxver equal applies", Item(R"(,"maxver":"1.2.0.1")"), false, 0, 0, true},
        {"maxver below is skipped", Item(R"(,"maxver":"1.2.0.0")"), false, 0, 0, false},
        {"mdt unreadable: the size decides", Item(R"(,"mdt":"today")"), false, 4, kMdt + 60, true},
        {"an item with fields of the wrong type is skipped", Item(R"(,"size":"3")"), false, 0, 0, false},
    };
    EXPECT_FALSE(DecideUpdateNeeded(input).updateNeeded) << "no manifest";
    for (const Case& c : cases) {
        ::unlink((dir / "bin/models/hand.bin").c_str());
        if (c.size) Install("/models/hand.bin", c.size, c.modified);
        Manifest(c.items);
        // The input is shared by all rows, so the switch is set each time and does not carry over
        // from the row before.
        input.cameraAI = c.cameraAI;
        EXPECT_EQ(DecideUpdateNeeded(input).updateNeeded, c.needed) << c.name;
    }
}

TEST_F(ManifestTest, OfSeveralEntriesForOneFileTheFirstThatAppliesIsItsEntry) {
    // OndixAdmin takes the same entry (ManifestEntries); the updater never fetches a file twice.
    struct Case {
        const char* name;
        std::string items;
        std::size_t installedSize;  // 0: not installed
        std::vector<std::int64_t> selectedSizes;
    } cases[] = {
        {"two that apply: the first", Item("") + "," + Item(R"(,"size":4)"), 0, {3}},
        {"the first does not apply: the second", Item(R"(,"size":9,"minver":"9.0.0.0")") + "," + Item(""), 0, {3}},
        {"the first unreadable: the second", Item(R"(,"size":"9")") + "," + Item(""), 0, {3}},
        {"the first current: none, though a later one is newer",
         Item("") + "," + Item(R"(,"mdt":"2025-01-01T00:00:00+0000")"), 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((dir / "bin/models/hand.bin").c_str());
        // Installed with the time and size of the first entry, which makes that entry current and
        // settles the file. The later entry's 2025 date is then not considered.
        if (c.installedSize) Install("/models/hand.bin", c.installedSize, kMdt);
        Manifest(c.items);
        std::vector<std::int64_t> sizes;
        // The entries name the same file, so their sizes tell which one was selected. An entry
        // without a size would show up as -1.
        for (const ManifestItem& item : SelectItemsToUpdate(input)) sizes.push_back(item.size.value_or(-1));
        EXPECT_EQ(sizes, c.selectedSizes);
    }
}

// A path is either empty or starts with one slash, has no trailing slash and no "." or ".." part;
// a name is a single non-empty component. Backslashes, colons and line breaks are refused as well,
// while spaces and "+" are fine. A bad value gives nullopt and is not tidied up into a usable
// path.
TEST(SafeJoin, KeepsItemsBelowTheProgramFolder) {
    EXPECT_EQ(SafeJoin("/opt/ondix", "", "a.bin"), std::string("/opt/ondix/a.bin"));
    EXPECT_EQ(SafeJoin("/opt/ondix", "/models/v 2", "hand+1.bin"), std::string("/opt/ondix/models/v 2/hand+1.bin"));
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/..", "a.bin"}, {"/models/../..", "a.bin"}, {"/.", "a.bin"}, {"", ".."}, {"", "../a.bin"},
             {"models", "a.bin"}, {"/models/", "a.bin"}, {"//models", "a.bin"}, {"\\models", "a.bin"},
             {"/models", "a\\b"}, {"/models", ""}, {"/mo:dels", "a.bin"}, {"/models", "a\nb"}})
        EXPECT_EQ(SafeJoin("/opt/ondix", path, name), std::nullopt) << path << " " << name;
}

TEST_F(ManifestTest, HostileItemsAreSkipped) {
    // From the program folder, "/.." leads to the directory that holds this file, so the second
    // item points straight at it. It has 3 bytes where the item states 9.
    testsupport::writeFile(dir / "outside.bin", "xyz");
    // A missing file outside the program folder would make an update needed if it were looked at;
    // an existing one of the wrong size would make the model not ready.
    Manifest(Item(R"(,"path":"/..","name":"missing.bin")"));
    EXPECT_FALSE(DecideUpdateNeeded(input).updateNeeded);
    Manifest(Item(R"(,"type":4,"path":"/..","name":"outside.bin","size":9)"));
    EXPECT_TRUE(DecideAiModelReady(input));
}

// The version is reported only when "desc" is an array; a plain string there makes it absent,
// although the version itself is readable.
TEST_F(ManifestTest, ManifestVersionNeedsADescriptionArray) {
    Manifest("", R"("info":{"version":"2.0.0.0","desc":["new"]},)");
    EXPECT_EQ(DecideUpdateNeeded(input).manifestVersion, wxString("2.0.0.0"));
    Manifest("", R"("info":{"version":"2.0.0.0","desc":"new"},)");
    EXPECT_EQ(DecideUpdateNeeded(input).manifestVersion, std::nullopt);
}

// Runs the same decisions through the account object, which finds its input itself: the manifest
// in the Ondix folder below the local data folder, the files beside the executable, and the camera
// switch in the settings.
TEST_F(ManifestTest, TheAccountReadsTheManifestOfTheUsersDataFolder) {
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setLocalAppDataFolder(dir / "data");
    paths->setExecutablePath(dir / "bin/Ondix");
    platform::setPaths(paths);
    testsupport::makeDirs(dir / "data/Ondix");
    CreateConfigLock();
    // With the switch off, the type 4 item would be skipped and its missing file would not call
    // for an update.
    WriteConfigLong("/Camera/AI", 1);
    testsupport::writeFile(dir / "data/Ondix/items.json",
                           "{\"info\":{\"version\":\"3.0.0.0\",\"desc\":[]},\"items\":[" + Item(R"(,"type":4)") + "]}");
    OndixAccount* account = GetAccount();
    account->runningVersion.Set("1.0.0.0");
    EXPECT_FALSE(account->IsAiModelReady());
    EXPECT_TRUE(account->IsUpdateNeeded());
    // IsUpdateNeeded also stores its answer and the manifest's version in the account, so these
    // fields are read after the call.
    EXPECT_TRUE(account->updateAvailable.Get());
    EXPECT_EQ(account->manifestVersion.Get(), "3.0.0.0");
    // Three bytes dated kMdt are just what the item asks for, so both answers turn round and the
    // stored flag is cleared again.
    Install("/models/hand.bin", 3, kMdt);
    EXPECT_TRUE(account->IsAiModelReady());
    EXPECT_FALSE(account->IsUpdateNeeded());
    EXPECT_FALSE(account->updateAvailable.Get());
    DeleteConfigLock();
    // The installed paths point into the fixture's temporary directory, so they must not stay in
    // place for a later test.
    platform::setPaths(nullptr);
}

}  // namespace
