// The gate in front of PortAudio's start, with a stand-in OndixCheck (a script) whose end the test
// sets: by itself (passed, no device), by a signal (the start ended the process), or never (killed
// at the end of its time).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "reader/speech/AudioOutputGate.h"
#include "test_support.h"

namespace {

using Outcome = AudioOutputGate::Outcome;

// Each run adds a line to "runs"; "hang" makes the run wait past any bound, "slow" makes it wait until
// "go" is there, "abort" makes it end by SIGABRT, "code" holds its exit code otherwise.
class AudioOutputGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::writeFile(folder / "OndixCheck",
                               "#!/bin/sh\n"
                               "dir=$(dirname \"$0\")\n"
                               "echo run >> \"$dir/runs\"\n"
                               "[ -e \"$dir/hang\" ] && exec sleep 600\n"
                               "if [ -e \"$dir/slow\" ]; then while [ ! -e \"$dir/go\" ]; do sleep 0.05; done; fi\n"
                               "[ -e \"$dir/abort\" ] && kill -ABRT $$\n"
                               "exit $(cat \"$dir/code\" 2>/dev/null || echo 0)\n");
        ::chmod((folder / "OndixCheck").c_str(), 0755);
    }

    void Set(const std::string& name, const std::string& content = "") { testsupport::writeFile(folder / name, content); }
    void Clear(const std::string& name) { std::remove((folder / name).c_str()); }
    int Runs() {
        const std::string runs = testsupport::readFile(folder / "runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }

    testsupport::TempDir folder{"ondix-audio-gate"};
    // Long enough for a shell to start on a loaded machine; the hanging check takes all of it.
    const std::chrono::milliseconds checkTime = testsupport::scaledBound(std::chrono::seconds(3));
};

// A check that ended by itself is kept while the sound configuration stays as it was: what it
// found is not asked again, even when the cause is gone.
TEST_F(AudioOutputGateTest, ACheckThatEndedByItselfIsKept) {
    const struct {
        const char* file;
        const char* content;
        Outcome outcome;
        bool safe;
    } cases[] = {
        {"code", "0", Outcome::Sound, true},
        {"code", "3", Outcome::NoDevice, true},
        {"abort", "", Outcome::Broken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + "=" + c.content);
        Clear("runs");
        Set(c.file, c.content);
        AudioOutputGate gate(folder.path(), checkTime, std::chrono::milliseconds(0));
        EXPECT_EQ(gate.Check(), c.outcome);
        Clear(c.file);
        EXPECT_EQ(gate.SafeToStart(), c.safe);
        EXPECT_EQ(gate.Check(), c.outcome);
        EXPECT_EQ(Runs(), 1);
    }
}

// A check killed at the end of its time (PortAudio's start waiting for a sound server or a lock
// that does not answer) is no verdict that the start ends the process: PortAudio is not started
// meanwhile, the check is made again in the background while the caller goes on, and its outcome
// counts once it has one.
TEST_F(AudioOutputGateTest, ACheckThatDidNotEndInItsTimeIsMadeAgainLater) {
    Set("hang");
    AudioOutputGate gate(folder.path(), checkTime, std::chrono::milliseconds(200));
    EXPECT_EQ(gate.Check(), Outcome::NotKnown);
    EXPECT_FALSE(gate.SafeToStart());

    // Made again, and still hanging: the callers hear "not known" while it runs.
    ASSERT_TRUE(testsupport::waitFor([&] { return gate.Check() == Outcome::NotKnown && Runs() >= 2; },
                                     testsupport::scaledBound(std::chrono::seconds(20))));
    EXPECT_EQ(gate.Check(), Outcome::NotKnown);

    // The sound system answers again: the next check made finds it.
    Clear("hang");
    EXPECT_TRUE(testsupport::waitFor([&] { return gate.Check() == Outcome::Sound; },
                                     testsupport::scaledBound(std::chrono::seconds(30))))
        << "runs: " << Runs();
    EXPECT_TRUE(gate.SafeToStart());
    const int runs = Runs();
    EXPECT_EQ(gate.Check(), Outcome::Sound);
    EXPECT_EQ(Runs(), runs);
}

// A check that runs on past the first caller's wait (a loaded machine, a sound server slow to
// answer): that caller and the next ones go on without sound rather than wait for it (speech
// holds the readings while it waits), and its outcome counts as soon as it ends, without a second
// run.
TEST_F(AudioOutputGateTest, ACheckSlowerThanTheCallersWaitGoesOnInTheBackground) {
    Set("slow");
    AudioOutputGate gate(folder.path(), testsupport::scaledBound(std::chrono::seconds(60)),
                         std::chrono::milliseconds(0), std::chrono::milliseconds(300));
    EXPECT_EQ(gate.Check(), Outcome::NotKnown);
    EXPECT_FALSE(gate.SafeToStart());

    Set("go");
    EXPECT_TRUE(testsupport::waitFor([&] { return gate.Check() == Outcome::Sound; },
                                     testsupport::scaledBound(std::chrono::seconds(20))));
    EXPECT_TRUE(gate.SafeToStart());
    EXPECT_EQ(Runs(), 1);
}

// Without OndixCheck in the folder (a partial program folder) PortAudio is started here as before;
// that is not kept: a check that comes into the folder later is run.
TEST_F(AudioOutputGateTest, WithoutTheCheckProgramSoundIsTakenAndLookedForAgain) {
    testsupport::TempDir empty("ondix-audio-gate-empty");
    AudioOutputGate gate(empty.path(), checkTime, std::chrono::milliseconds(0));
    EXPECT_EQ(gate.Check(), Outcome::Sound);
    EXPECT_TRUE(gate.SafeToStart());

    testsupport::writeFile(empty / "OndixCheck", "#!/bin/sh\nexit 3\n");
    ::chmod((empty / "OndixCheck").c_str(), 0755);
    EXPECT_EQ(gate.Check(), Outcome::NoDevice);
}

}  // namespace

