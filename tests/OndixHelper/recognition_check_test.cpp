// The check of language data before it is loaded, with a stand-in OndixCheck (a shell script) that
// notes each run and its limits and ends as a case asks: a verdict is kept in the cache folder and
// used by a later run without a check; a thread the host says may not wait reads on while the
// check runs, and the host hears of damaged data; the check has a memory limit and ends with the
// thread that started it, also when its process is killed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/RecognitionDataGate.h"
#include "test_support.h"

// The host's side, exported from this test program as the program exports it.
namespace {
std::atomic<bool> hostMayWait{true};
std::mutex toldMutex;
std::vector<std::string> told;
}  // namespace

extern "C" __attribute__((visibility("default"), used)) int OndixRecognitionCheckMayWait() {
    return hostMayWait ? 1 : 0;
}

extern "C" __attribute__((visibility("default"), used)) void OndixRecognitionDataDamaged(const char* language) {
    std::lock_guard<std::mutex> lock(toldMutex);
    told.emplace_back(language);
}

namespace {

using testsupport::readFile;
using testsupport::writeFile;

std::vector<std::string> Told() {
    std::lock_guard<std::mutex> lock(toldMutex);
    return told;
}

int Lines(const std::string& path) {
    std::istringstream in(readFile(path));
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

class RecognitionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        hostMayWait = true;
        {
            std::lock_guard<std::mutex> lock(toldMutex);
            told.clear();
        }
        testsupport::makeDirs(check.path());
        testsupport::makeDirs(data.path());
        // Notes its run and its address-space limit, waits (bounded) while "hold" exists, then
        // ends as "outcome" says: an exit code, or "abort".
        writeFile(check / "OndixCheck",
                  "#!/bin/sh\n"
                  "echo \"$*\" >> " + check / "runs" + "\n"
                  "grep 'Max address space' /proc/self/limits >> " + check / "limits" + "\n"
                  "n=0; while [ -e " + check / "hold" + " ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n"
                  "outcome=$(cat " + check / "outcome" + ")\n"
                  "[ \"$outcome\" = abort ] && kill -ABRT $$\n"
                  "exit $outcome\n");
        ::chmod((check / "OndixCheck").c_str(), 0755);
    }
    void TearDown() override { ::unlink((check / "hold").c_str()); }

    // A language file of `bytes` in a folder of its own (a path no earlier case used).
    std::string DataFolder(const std::string& name, const std::string& bytes = "language data") const {
        const std::string folder = data / name;
        testsupport::makeDirs(folder);
        writeFile(folder + "/eng.traineddata", bytes);
        return folder;
    }
    // The verdict file's line for a language file as it stands.
    static std::string VerdictLine(const std::string& verdict, const std::string& folder) {
        struct stat info{};
        const std::string path = folder + "/eng.traineddata";
        ::stat(path.c_str(), &info);
        return verdict + " " + std::to_string(info.st_size) + " " +
               std::to_string(static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec) +
               " " + path + "\n";
    }
    int Runs() const { return Lines(check / "runs"); }

    testsupport::TempDir check{"ondix-check-program"};
    testsupport::TempDir data{"ondix-check-data"};
    testsupport::TempDir cache{"ondix-check-cache"};
    testsupport::ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path()};
    const std::string verdicts = cache / "Ondix/recognition-data-checks";
};

// Each outcome of a check becomes a verdict, kept in the cache folder with the file's size and
// time; the check ran with the memory limit.
TEST_F(RecognitionCheck, TheVerdictOfACheckIsKeptInTheCacheFolder) {
    const struct {
        const char* outcome;
        bool safe;
    } cases[] = {{"0", true}, {"1", false}, {"abort", false}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        writeFile(check / "outcome", c.outcome);
        const std::string folder = DataFolder(std::string("outcome-") + c.outcome);
        EXPECT_EQ(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()), c.safe);
        EXPECT_EQ(Runs(), ++run);
        EXPECT_NE(readFile(verdicts).find(VerdictLine(c.safe ? "safe" : "damaged", folder)), std::string::npos)
            << readFile(verdicts);
        // Known now: not checked again.
        EXPECT_EQ(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()), c.safe);
        EXPECT_EQ(Runs(), run);
    }
    if (!ondixcheck::kCheckMemoryLimited) return;
    std::istringstream limits(readFile(check / "limits"));
    for (std::string line; std::getline(limits, line);)
        EXPECT_NE(line.find(std::to_string(ondixcheck::kRecognitionCheckMemoryLimit)), std::string::npos) << line;
}

// What an earlier run kept is used without a check; a kept verdict of the file as it was before it
// changed, or a line that is no verdict, is not.
TEST_F(RecognitionCheck, AVerdictKeptByAnEarlierRunIsUsedWhileTheFileIsUnchanged) {
    writeFile(check / "outcome", "0");
    const struct {
        const char* name;
        const char* kept;     // the verdict kept for the file
        bool changedSince;    // the file was rewritten (another size) after it was kept
        bool safe;
        bool checked;
    } cases[] = {
        {"kept safe", "safe", false, true, false},
        {"kept damaged", "damaged", false, false, false},
        {"kept damaged, then replaced", "damaged", true, true, true},
        {"no verdict", "maybe", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = DataFolder(c.name);
        testsupport::makeDirs(cache / "Ondix");
        writeFile(verdicts, "safe 1 1 /elsewhere/eng.traineddata\n" + VerdictLine(c.kept, folder));
        if (c.changedSince) writeFile(folder + "/eng.traineddata", "other language data");
        const int before = Runs();
        EXPECT_EQ(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()), c.safe);
        EXPECT_EQ(Runs() - before, c.checked ? 1 : 0);
        EXPECT_NE(readFile(verdicts).find("/elsewhere/eng.traineddata"), std::string::npos) << "other verdicts stay";
    }
}

// On a thread that may not wait, a recognition gives up at once while the check runs, and no second
// check starts; once it ends, the damaged file is told to the host and stays refused.
TEST_F(RecognitionCheck, AThreadThatMayNotWaitReadsOnWhileTheCheckRuns) {
    hostMayWait = false;
    writeFile(check / "outcome", "abort");
    writeFile(check / "hold", "");
    const std::string folder = DataFolder("reading");
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto answer = std::async(std::launch::async,
                                 [&] { return ondixcheck::RecognitionDataIsSafe(folder, "kor+eng", check.path()); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "it waited for the check";
        EXPECT_FALSE(answer.get()) << attempt;
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return Runs() == 1; }));
    EXPECT_TRUE(Told().empty()) << "nothing is known yet";
    ::unlink((check / "hold").c_str());
    ASSERT_TRUE(testsupport::waitFor([&] { return !Told().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Told().front(), "eng");
    EXPECT_FALSE(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()));
    EXPECT_EQ(Runs(), 1);
}

// The check is killed when the process that started it is: a process running a check (held) is
// killed, and the check is gone soon after instead of running on.
TEST_F(RecognitionCheck, ACheckEndsWhenItsCallerIsKilled) {
    writeFile(check / "outcome", "0");
    writeFile(check / "hold", "");
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ondixcheck::RunCheck(check.path(), {"recognition-data", data.path(), "eng"}, std::chrono::seconds(60));
        ::_exit(0);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return Runs() == 1; }));
    // The running check: the process whose command line names the job.
    pid_t running = 0;
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto result = testsupport::runProcess({"pgrep", "-f", "-P", std::to_string(caller), "OndixCheck"});
        running = result.exitCode == 0 ? std::atoi(result.output.c_str()) : 0;
        return running > 0;
    }));
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    const bool gone = testsupport::waitFor(
        [&] {
            std::ifstream stat("/proc/" + std::to_string(running) + "/stat");
            std::string pid, name, state;
            return !(stat >> pid >> name >> state) || state == "Z";
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(gone) << "the check ran on without its caller";
    if (!gone) ::kill(running, SIGKILL);
}

}  // namespace
