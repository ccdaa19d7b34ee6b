// The check of language data before it is loaded, with a stand-in OndixCheck (a shell script) that
// notes each run, its limits and its input and ends as a case asks: a verdict is kept in the cache
// folder by the bytes' digest and used by a later run without a check, and other bytes are checked
// again whatever the file's size and time; the bytes given to load are the bytes checked; a thread
// the host says may not wait reads on while the check runs, also when the verdict file is a FIFO,
// and the host hears of damaged data and of a missing check program; a check that overran is not
// known (nothing told, tried again); the check has a memory limit and ends with the thread that
// started it, also when its process is killed and when it runs as a user of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/CheckUser.h"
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

extern "C" __attribute__((visibility("default"), used)) void OndixRecognitionCheckMissing() {
    std::lock_guard<std::mutex> lock(toldMutex);
    told.emplace_back("no check");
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
                  "cat > " + check / "input" + "\n"
                  "grep 'Max address space' /proc/self/limits >> " + check / "limits" + "\n"
                  "n=0; while [ -e " + check / "hold" + " ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n"
                  "outcome=$(cat " + check / "outcome" + ")\n"
                  "[ \"$outcome\" = abort ] && kill -ABRT $$\n"
                  "exit $outcome\n");
        ::chmod((check / "OndixCheck").c_str(), 0755);
    }
    void TearDown() override {
        ::unlink((check / "hold").c_str());
        ondixcheck::SetRecognitionCheckTime(std::chrono::minutes(2));
    }

    // A language file of `bytes` in a folder of its own (a path no earlier case used).
    std::string DataFolder(const std::string& name, const std::string& bytes = "language data") const {
        const std::string folder = data / name;
        testsupport::makeDirs(folder);
        writeFile(folder + "/eng.traineddata", bytes);
        return folder;
    }
    // The verdict file's line for a language file as it stands.
    static std::string VerdictLine(const std::string& verdict, const std::string& folder) {
        const std::string path = folder + "/eng.traineddata";
        return verdict + " " + Sha256Hex(readFile(path)) + " " + path + "\n";
    }
    static std::string Sha256Hex(const std::string& bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        std::string hex;
        for (unsigned int i = 0; i < length; ++i) hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
        return hex;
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
        EXPECT_NE(line.find(std::to_string(ondixcheck::kRecognitionInputCheckMemoryLimit)), std::string::npos) << line;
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
        writeFile(verdicts, "safe " + Sha256Hex("elsewhere") + " /elsewhere/eng.traineddata\n" + VerdictLine(c.kept, folder));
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

// The verdict belongs to the bytes, not to the file's size and time: bytes replaced by others of the
// same size and time are checked again (and refused when they do not load), while the same bytes
// with a new time are not. What is given to load is exactly what the check was given.
TEST_F(RecognitionCheck, OtherBytesOfTheSameSizeAndTimeAreCheckedAgain) {
    const std::string good = "language data, whole", damaged = "language data, DAMGD";
    ASSERT_EQ(good.size(), damaged.size());
    const struct {
        const char* name;
        std::string bytes;     // what the file holds at the second look
        bool sameTime;         // its time set back to the first one's
        const char* outcome;   // of a second check
        bool checked;
        bool safe;
    } cases[] = {
        {"other bytes, same size and time", damaged, true, "1", true, false},
        {"the same bytes, a new time", good, false, "1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(check / "outcome", "0");
        const std::string folder = DataFolder(c.name, good);
        const std::string file = folder + "/eng.traineddata";
        const auto first = ondixcheck::CheckedRecognitionData(folder, "eng", check.path());
        ASSERT_TRUE(first);
        ASSERT_EQ(first->count("eng.traineddata"), 1u);
        EXPECT_EQ(*first->at("eng.traineddata"), good);
        EXPECT_EQ(readFile(check / "input"), good) << "the check was given the bytes that load";
        struct stat before{};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        writeFile(file, c.bytes);
        const struct timespec times[2] = {before.st_atim, c.sameTime ? before.st_mtim : timespec{before.st_mtim.tv_sec + 5, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        writeFile(check / "outcome", c.outcome);
        const int runs = Runs();
        const auto second = ondixcheck::CheckedRecognitionData(folder, "eng", check.path());
        EXPECT_EQ(Runs() - runs, c.checked ? 1 : 0);
        EXPECT_EQ(second != nullptr, c.safe);
        if (second) {
            EXPECT_EQ(*second->at("eng.traineddata"), c.bytes);
            // Served to tesseract by the file's name only, from memory.
            std::vector<char> served;
            const ondixcheck::ServingCheckedFiles serving(*second);
            ASSERT_TRUE(ondixcheck::ReadCheckedFile((folder + "/eng.traineddata").c_str(), &served));
            EXPECT_EQ(std::string(served.begin(), served.end()), c.bytes);
            EXPECT_FALSE(ondixcheck::ReadCheckedFile((folder + "/kor.traineddata").c_str(), &served));
        }
        if (c.checked) {
            EXPECT_EQ(readFile(check / "input"), c.bytes);
        }
    }
}

// The verdict file is opened without waiting and used only when it is a regular file: a FIFO in
// its place (as a hung network home behaves) neither stops a reading thread nor a check.
TEST_F(RecognitionCheck, AFifoAsTheVerdictFileStopsNothing) {
    writeFile(check / "outcome", "0");
    testsupport::makeDirs(cache / "Ondix");
    const struct {
        const char* name;
        bool mayWait;
    } cases[] = {{"a reading thread", false}, {"a thread that may wait", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hostMayWait = c.mayWait;
        ::unlink(verdicts.c_str());  // a kept verdict takes the FIFO's place
        ASSERT_EQ(::mkfifo(verdicts.c_str(), 0600), 0);
        const std::string folder = DataFolder(c.name);
        auto answer = std::async(std::launch::async,
                                 [&] { return ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()); });
        const bool ready = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(ready) << "it waited on the FIFO";
        if (!ready) {
            // Lets a reader blocked on the FIFO go, so that the test can end.
            const int writer = ::open(verdicts.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        if (c.mayWait) {
            EXPECT_TRUE(answer.get());
        } else {
            answer.get();
            // The check goes on in the background and its verdict is used once known.
            hostMayWait = true;
            EXPECT_TRUE(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()));
        }
    }
}

// A check that ran out of time is not known: nothing is told as damage or kept, recognition gives
// up meanwhile, and the next call checks again.
TEST_F(RecognitionCheck, ACheckThatRanOutOfTimeIsTriedAgainNotToldAsDamage) {
    ondixcheck::SetRecognitionCheckTime(std::chrono::seconds(1));
    writeFile(check / "outcome", "0");
    writeFile(check / "hold", "");
    const std::string folder = DataFolder("overrun");
    EXPECT_FALSE(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()));
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(Told().empty()) << Told().front();
    EXPECT_EQ(readFile(verdicts).find(folder), std::string::npos) << readFile(verdicts);
    ::unlink((check / "hold").c_str());
    ondixcheck::SetRecognitionCheckTime(std::chrono::minutes(2));
    EXPECT_TRUE(ondixcheck::RecognitionDataIsSafe(folder, "eng", check.path()));
    EXPECT_EQ(Runs(), 2);
    EXPECT_TRUE(Told().empty());
}

// Without OndixCheck nothing is loaded, and the host is told the check is missing (it tells the
// user once a session), not that the data is damaged.
TEST_F(RecognitionCheck, AMissingCheckProgramIsToldToTheHost) {
    testsupport::TempDir empty{"ondix-no-check"};
    const std::string folder = DataFolder("no check");
    EXPECT_FALSE(ondixcheck::RecognitionDataIsSafe(folder, "eng", empty.path()));
    ASSERT_TRUE(testsupport::waitFor([&] { return !Told().empty(); }));
    EXPECT_EQ(Told(), std::vector<std::string>{"no check"});
}

// The check is killed when the process that started it is: a process running a check (held) is
// killed, and the check is gone soon after instead of running on. As the caller's user (the
// stand-in), and as root's check that runs as a user of its own (a program that waits, run from its
// descriptor), whose change of user must not lose its end with the caller. Either runs in a session
// of its own without a terminal.
TEST_F(RecognitionCheck, ACheckEndsWhenItsCallerIsKilled) {
    writeFile(check / "outcome", "0");
    writeFile(check / "hold", "");
    const struct {
        const char* name;
        bool ownUser;
    } cases[] = {{"as the caller's user", false}, {"as a user of its own", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownUser && ::geteuid() != 0) {
            std::printf("skipped %s: only root runs a check as another user\n", c.name);
            continue;
        }
        const pid_t caller = ::fork();
        ASSERT_GE(caller, 0);
        if (caller == 0) {
            if (c.ownUser) {
                std::string why;
                const auto user = ondixcheck::CheckUser::Take(why);
                ondixcheck::CheckCommand command;
                command.programFd = ::open("/bin/sleep", O_RDONLY | O_CLOEXEC);
                command.args = {"60"};
                if (user) command.runAs = ondixcheck::CheckCredentials{user->uid(), user->gid()};
                if (user && command.programFd >= 0) ondixcheck::RunCheck(command, std::chrono::seconds(60));
            } else {
                ondixcheck::RunCheck(check.path(), {"recognition-data", data.path(), "eng"}, std::chrono::seconds(60));
            }
            ::_exit(0);
        }
        // The running check: the caller's child.
        pid_t running = 0;
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto result = testsupport::runProcess({"pgrep", "-P", std::to_string(caller)});
            running = result.exitCode == 0 ? std::atoi(result.output.c_str()) : 0;
            return running > 0 && (c.ownUser || Runs() > 0);
        }));
        // Past its change of user (when it makes one).
        testsupport::waitFor([&] {
            std::ifstream status("/proc/" + std::to_string(running) + "/status");
            std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
            return !c.ownUser || text.find("Uid:\t0\t") == std::string::npos;
        });
        // A session of its own, without a controlling terminal (fields 6 and 7 of its stat).
        {
            std::ifstream stat("/proc/" + std::to_string(running) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            std::istringstream fields(text.substr(text.rfind(')') + 1));
            std::string state;
            long parent = 0, group = 0, session = 0, terminal = -1;
            fields >> state >> parent >> group >> session >> terminal;
            EXPECT_EQ(session, running);
            EXPECT_EQ(terminal, 0);
        }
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
}

}  // namespace
