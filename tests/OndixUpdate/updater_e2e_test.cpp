// The real OndixUpdate in a sandbox program folder under Xvfb against the service stand-in: its
// command lines and exit codes, update mode (the main program stopped, the outdated items
// installed, the main program started again with "--noupdate"), an interrupted update with its
// message, one instance per user, and language mode installing data that recognition then reads.
// A recording program stands in for the main program, except in the run with the real one.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "updater_e2e_support.h"

#include "base/FileInstall.h"

#include "features/recognition/ScreenTextRecognition.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"

using apptest::AppProcess;
using testsupport::readFile;
using testsupport::writeFile;
using namespace updatertest;

namespace {

TEST_F(UpdaterE2E, CommandLinesEndWithTheirExitCodes) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        bool started;  // got as far as its window
    } cases[] = {
        {{}, 255, false},
        {{"--Update"}, 255, false},
        {{"--TESSERACT-LANG=vie"}, 255, false},
        {{"--tesseract-lang="}, 1, true},     // no language has an empty code
        {{"--tesseract-lang=vie"}, 1, true},  // no language list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        ::unlink(box.trace.c_str());
        if (c.arguments.empty()) {
            const auto result = testsupport::runProcess({box.prog + "/OndixUpdate"}, std::chrono::seconds(60), box.Env());
            EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        } else {
            EXPECT_EQ(Run(c.arguments), c.exitCode);
        }
        EXPECT_EQ(box.CountTrace("updater start language") + box.CountTrace("updater start update"), c.started ? 1 : 0);
        EXPECT_TRUE(Records().empty()) << "language mode and refused starts start nothing";
    }
}

TEST_F(UpdaterE2E, NothingOutdatedTellsTheUserAndStartsTheProgramAgain) {
    // A second argument changes nothing.
    EXPECT_EQ(Run({"--update", "x"}), 0);
    EXPECT_EQ(box.CountTrace("updater message"), 1);
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].arguments, "--noupdate");
    EXPECT_EQ(records[0].uid, ::getuid());
}

TEST_F(UpdaterE2E, AMainProgramWithoutVersionIsNotTakenForTheUpdatersOwnVersion) {
    // The recording program carries no version: an item for versions from 0.0.0.1 on (which the
    // updater's own version is) does not apply, so nothing is outdated.
    const std::string bytes = Bytes('v', 500);
    service.putFile("ondix_win/versioned.bin", bytes);
    WriteManifest({Item("", "versioned.bin", bytes.size(), R"(, "minver": "0.0.0.1")")});
    EXPECT_EQ(Run({"--update"}), 0);
    EXPECT_EQ(box.CountTrace("updater message"), 1);
    EXPECT_FALSE(testsupport::fileExists(box.prog + "/versioned.bin"));
    EXPECT_EQ(FileRequests("ondix_win/versioned.bin"), 0);
}

TEST_F(UpdaterE2E, UpdateModeStopsTheProgramInstallsTheItemsAndStartsItAgain) {
    const std::string a = Bytes('a', 40000), b = Bytes('b', 1000), c = Bytes('c', 7000);
    service.putFile("ondix_win/models/a.bin", a);
    service.putFile("ondix_win/b.bin", b);
    service.putFile("ondix_win/tessdata/c.traineddata", c);
    testsupport::makeDirs(box.prog + "/tessdata");
    writeFile(box.prog + "/tessdata/c.traineddata", "old");
    setModified(box.prog + "/tessdata/c.traineddata", kOldTime);
    WriteManifest({Item("/models", "a.bin", a.size()), Item("", "b.bin", b.size()),
                   Item("/tessdata", "c.traineddata", c.size())});
    // The sandbox's main program runs, and a program of the same name in another folder.
    AppProcess running(box, {});
    testsupport::TempDir elsewhere("ondix-elsewhere");
    UseRecordingProgram(elsewhere / "Ondix");
    std::unique_ptr<AppProcess> other = std::make_unique<AppProcess>(box, std::vector<std::string>{},
                                                                     std::vector<std::string>{elsewhere / "Ondix"});
    ASSERT_TRUE(testsupport::waitFor([&] { return Records().size() == 2; })) << readFile(record);

    // The job starts (and sends its first request) only once the sandbox's program is gone.
    service.script(R"({"rules": [{"request": "getFile", "times": 1, "delay": 1}]})");
    auto updater = Start({"--update"});
    ASSERT_TRUE(box.WaitForTrace("updater job start")) << updater->Output();
    EXPECT_EQ(running.WaitExit(std::chrono::milliseconds(500)), 128 + SIGKILL) << "the sandbox's program was stopped";
    EXPECT_EQ(updater->WaitExit(std::chrono::seconds(60)), 0) << updater->Output();
    EXPECT_FALSE(other->WaitExit(std::chrono::milliseconds(200))) << "the one elsewhere keeps running";
    EXPECT_EQ(box.CountTrace("updater message"), 0);
    // The reports after each installed file, in order; (100, -1) is the last.
    std::vector<std::string> progress;
    for (const std::string& line : box.TraceLines())
        if (line.rfind("updater progress", 0) == 0) progress.push_back(line);
    auto at = progress.begin();
    for (const char* step : {"updater progress 33 0", "updater progress 66 0", "updater progress 100 -1"}) {
        at = std::find(at, progress.end(), step);
        EXPECT_NE(at, progress.end()) << step;
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "updater progress 100 -1");
    EXPECT_EQ(box.CountTrace("updater progress 100 -1"), 1);
    for (const auto& [file, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"/models/a.bin", a}, {"/b.bin", b}, {"/tessdata/c.traineddata", c}}) {
        EXPECT_EQ(readFile(box.prog + file), bytes) << file;
        EXPECT_EQ(modifiedAt(box.prog + file), kMdtSeconds) << file;
    }
    const auto records = WaitForRecords(3);
    ASSERT_EQ(records.size(), 3u) << readFile(record);
    EXPECT_EQ(records[2].arguments, "--noupdate");
    EXPECT_EQ(box.CountTrace("updater restarted main program"), 1);
    // The restarted program has its standard descriptors only: not the updater's lock, nor a pipe.
    const std::vector<std::string> descriptors = Descriptors();
    ASSERT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors[2], "0 1 2");
}

TEST_F(UpdaterE2E, ABrokenFileLeavesTheOldOneAndTheUserIsTold) {
    const std::string first = Bytes('f', 3000), second = Bytes('s', 5000);
    service.putFile("ondix_win/first.bin", first);
    service.putFile("ondix_win/second.bin", second);
    writeFile(box.prog + "/second.bin", "old bytes");
    setModified(box.prog + "/second.bin", kOldTime);
    WriteManifest({Item("", "first.bin", first.size()), Item("", "second.bin", second.size())});
    service.script(R"({"rules": [{"request": "getFile", "file": "ondix_win/second.bin", "truncate": true}]})");

    EXPECT_EQ(Run({"--update"}), 0);
    EXPECT_EQ(readFile(box.prog + "/first.bin"), first);
    EXPECT_EQ(readFile(box.prog + "/second.bin"), "old bytes");
    EXPECT_EQ(modifiedAt(box.prog + "/second.bin"), kOldTime);
    EXPECT_FALSE(testsupport::fileExists(box.prog + "/" + InstallTemporaryName("second.bin")));
    EXPECT_EQ(FileRequests("ondix_win/second.bin"), 3);
    EXPECT_EQ(box.CountTrace("updater message"), 1);
    ASSERT_EQ(WaitForRecords(1).size(), 1u);
    EXPECT_EQ(Records()[0].arguments, "--noupdate");
}

TEST_F(UpdaterE2E, ASecondUpdaterOfTheSameUserIsRefusedAndTheFirstGoesOn) {
    const std::string bytes = Bytes('x', 2000);
    service.putFile("ondix_win/slow.bin", bytes);
    WriteManifest({Item("", "slow.bin", bytes.size())});
    service.script(R"({"rules": [{"request": "getFile", "delay": 3}]})");
    auto first = Start({"--update"});
    ASSERT_TRUE(box.WaitForTrace("updater job start")) << first->Output();
    EXPECT_EQ(Run({"--update"}), 255);
    EXPECT_EQ(box.CountTrace("updater second instance"), 1);
    EXPECT_EQ(first->WaitExit(std::chrono::seconds(60)), 0) << first->Output();
    EXPECT_EQ(readFile(box.prog + "/slow.bin"), bytes);
}

TEST_F(UpdaterE2E, TheRealProgramIsStoppedAndStartedAgain) {
    testsupport::placeProgram(testsupport::binDir() + "/Ondix", box.prog + "/Ondix");
    const std::string bytes = Bytes('m', 1200);
    service.putFile("ondix_win/data.bin", bytes);
    WriteManifest({Item("", "data.bin", bytes.size())});
    AppProcess ondix(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << ondix.Output();

    EXPECT_EQ(Run({"--update"}), 0);
    EXPECT_EQ(ondix.WaitExit(std::chrono::seconds(5)), 128 + SIGKILL);
    EXPECT_TRUE(box.WaitForTrace("started normal", 2)) << "started again";
    EXPECT_EQ(readFile(box.prog + "/data.bin"), bytes);
    // The restarted program is no child of ours: it is ended by its id.
    for (int pid : ProcessesOf(box.prog + "/Ondix")) ::kill(pid, SIGKILL);
}

TEST_F(UpdaterE2E, LanguageModeInstallsDataThatRecognitionThenReads) {
    const std::string system = "/usr/share/tesseract-ocr/5/tessdata/vie.traineddata";
    const std::string data = readFile(system);
    ASSERT_FALSE(data.empty()) << system;
    service.putFile("ondix_win/tessdata/vie.traineddata", data);
    testsupport::makeDirs(box.prog + "/tessdata");
    writeFile(box.prog + "/tessdata/langs.json",
              R"({"items": [{"name": "Tiếng Việt", "code": "vie", "file": [{"path": "/tessdata", "name": "vie.traineddata", "mdt": ")" +
                  std::string(kMdt) + R"("}]}]})");
    // An older copy is replaced.
    writeFile(box.prog + "/tessdata/vie.traineddata", "older");

    EXPECT_EQ(Run({"--tesseract-lang=VIE"}), 0);
    EXPECT_TRUE(readFile(box.prog + "/tessdata/vie.traineddata") == data);
    EXPECT_EQ(modifiedAt(box.prog + "/tessdata/vie.traineddata"), kMdtSeconds);
    EXPECT_TRUE(Records().empty());

    // Recognition finds the language in the program folder first and reads a Vietnamese line.
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setExecutablePath(box.prog + "/Ondix");
    platform::setPaths(paths);
    EXPECT_EQ(TesseractDataFolder("vie"), box.prog + "/tessdata");
    const std::string png = box.dir / "line.png";
    ASSERT_EQ(testsupport::runProcess({"convert", "-background", "white", "-fill", "black", "-font", "DejaVu-Sans",
                                       "-pointsize", "40", "label:Tiếng Việt rất đẹp", "-bordercolor", "white",
                                       "-border", "20", png})
                  .exitCode,
              0);
    const std::string bytes = readFile(png);
    const std::wstring text =
        TesseractRecognize(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "vie");
    EXPECT_NE(text.find(L"Tiếng Việt rất đẹp"), std::wstring::npos);
    platform::setPaths(nullptr);

    // A broken download leaves the installed copy as it was: exit 1.
    setModified(box.prog + "/tessdata/vie.traineddata", kOldTime);
    writeFile(box.prog + "/tessdata/langs.json",
              R"({"items": [{"name": "Tiếng Việt", "code": "vie", "file": [{"path": "/tessdata", "name": "vie.traineddata", "mdt": "2025-01-01T00:00:00+0000"}]}]})");
    service.script(R"({"rules": [{"request": "getFile", "drop": true}]})");
    EXPECT_EQ(Run({"--tesseract-lang=vie"}), 1);
    EXPECT_TRUE(readFile(box.prog + "/tessdata/vie.traineddata") == data);
    EXPECT_EQ(modifiedAt(box.prog + "/tessdata/vie.traineddata"), kOldTime);
}

}  // namespace
