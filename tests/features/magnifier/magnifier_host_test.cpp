// OndixMagnifier on the fake magnification service: its host thread, messages, tracking step,
// zoom and size steps, pointer and colour options, and the concurrency faults it guards against.
//
// Most tests run as on the sign-in desktop, where the tracking step is a timer-queue timer: the
// fake timer queues then tick only when the test says so, which makes each step deterministic.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "features/magnifier/OndixMagnifier.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_magnification.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_timer_queue.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "test_support.h"
#include "screen_printers.h"

using platform::FakeMagnification;
using platform::Point;
using platform::Rect;

namespace {

class MagnifierHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeDirs(dir_ / "bin");
        paths_->setExecutablePath(dir_ / "bin/Ondix");
        paths_->setLocalAppDataFolder(dir_.path());
        platform::setPaths(paths_);
        platform::setMagnification(mag_);
        platform::setScreen(screen_);
        platform::setDesktop(desktop_);
        platform::setTimerQueues(timers_);
        screen_->setCursor({640, 400});
        logonDesktopMode = true;  // settings beside the program (in dir_/bin), tracking on timers_
        CreateConfigLock();
    }

    void TearDown() override {
        magnifier_.reset();
        DeleteConfigLock();
        logonDesktopMode = false;
        platform::setTimerQueues(nullptr);
        platform::setDesktop(nullptr);
        platform::setScreen(nullptr);
        platform::setMagnification(nullptr);
        platform::setPaths(nullptr);
    }

    void storeSettings(const std::string& ini) { testsupport::writeFile(dir_ / "bin/Ondix.ini", ini); }

    OndixMagnifier& make() {
        magnifier_ = std::make_unique<OndixMagnifier>();
        magnifier_->HostWindow();  // wait until the host thread is ready
        return *magnifier_;
    }

    // One tracking step (the sign-in desktop's timer-queue timer).
    void tick() { timers_->tickAll(); }

    // Every call reached the back end on the host thread.
    void expectAllOnHostThread() {
        const auto calls = mag_->calls();
        ASSERT_FALSE(calls.empty());
        const std::thread::id host = mag_->calls("createFrame").at(0).thread;
        for (const auto& c : calls) EXPECT_EQ(c.thread, host) << c.name << " ran off the host thread";
    }

    FakeMagnification::Call lastCall(const std::string& name) {
        const auto calls = mag_->calls(name);
        EXPECT_FALSE(calls.empty()) << name;
        return calls.empty() ? FakeMagnification::Call{} : calls.back();
    }

    testsupport::TempDir dir_{"ondix-magnifier"};
    std::shared_ptr<platform::FakePaths> paths_ = std::make_shared<platform::FakePaths>();
    std::shared_ptr<FakeMagnification> mag_ = std::make_shared<FakeMagnification>();
    std::shared_ptr<platform::FakeScreen> screen_ = std::make_shared<platform::FakeScreen>();
    std::shared_ptr<platform::FakeDesktop> desktop_ = std::make_shared<platform::FakeDesktop>();
    std::shared_ptr<platform::FakeTimerQueues> timers_ = std::make_shared<platform::FakeTimerQueues>();
    std::unique_ptr<OndixMagnifier> magnifier_;
};

const std::vector<double> kInverted = {-1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1,
                                       0,  0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1};

std::vector<double> identity() {
    const auto m = platform::identityColourMatrix();
    return std::vector<double>(m.begin(), m.end());
}

TEST_F(MagnifierHostTest, LensStartsAndFollowsThePointer) {
    OndixMagnifier& m = make();
    EXPECT_FALSE(m.IsActive());
    m.Start(0);
    ASSERT_TRUE(m.IsActive());

    const auto lensId = m.LensWindow();
    auto lens = mag_->window(lensId);
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->frame, m.FrameWindow());
    EXPECT_EQ(lastCall("createLens").args, (std::vector<double>{1, 1, 400, 225, 1}));
    EXPECT_TRUE(lens->smoothing);                  // smoothEdge defaults to 1
    EXPECT_EQ(lens->effect, platform::identityColourMatrix());
    EXPECT_FALSE(lens->showsCursor);               // pointer option 0: the real pointer shows
    EXPECT_TRUE(mag_->cursorShown());
    EXPECT_TRUE(mag_->window(m.FrameWindow())->shown);
    const auto timer = timers_->liveTimers();
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].periodMs, 16u);
    EXPECT_EQ(timer[0].flags, 0x182u);

    // The step centres the lens on the pointer: source 200 x 112 at factor 2, ring of 3.
    tick();
    lens = mag_->window(lensId);
    EXPECT_EQ(lens->source, (Rect{540, 344, 740, 456}));
    EXPECT_FLOAT_EQ(lens->scaleX, 2.0f);
    EXPECT_EQ(std::vector<int>({lens->x, lens->y, lens->width, lens->height}),
              (std::vector<int>{3, 3, 400, 225}));
    EXPECT_EQ(lens->regionShape, platform::RegionShape::RoundedRectangle);
    EXPECT_EQ(lens->regionWidth, 399);
    auto frame = mag_->window(m.FrameWindow());
    EXPECT_EQ(std::vector<int>({frame->x, frame->y, frame->width, frame->height}),
              (std::vector<int>{437, 285, 406, 231}));
    EXPECT_EQ(frame->regionWidth, 405);
    EXPECT_EQ(frame->updates, 2);  // once when shown, once by the step

    screen_->setCursor({700, 420});
    tick();
    EXPECT_EQ(mag_->window(lensId)->source, (Rect{600, 364, 800, 476}));

    // A still pointer with nothing else to follow: the view stays, but the step still updates it.
    tick();
    EXPECT_EQ(mag_->window(lensId)->source, (Rect{600, 364, 800, 476}));
    EXPECT_EQ(mag_->window(m.FrameWindow())->updates, 4);

    expectAllOnHostThread();
}

TEST_F(MagnifierHostTest, CaretAndFocusPoints) {
    storeSettings("[Magnifier]\ntrackingMode=7\n");
    OndixMagnifier& m = make();
    m.Start(0);
    tick();  // follows the pointer at (640, 400)

    m.SetFocusPoint(100, 200);
    m.SetCaretPoint(300, 300);
    tick();  // caret wins, focus is dropped
    EXPECT_EQ(m.SourceRect(), (Rect{200, 244, 400, 356}));
    EXPECT_FALSE(m.focusPoint.isSet());
    EXPECT_TRUE(m.caretPoint.isSet());

    m.caretPoint.clear();
    m.SetFocusPoint(100, 200);
    tick();  // the focus point is followed 15 pixels below
    EXPECT_EQ(m.SourceRect(), (Rect{0, 159, 200, 271}));

    m.SetCaretPoint(300, 300);
    screen_->setCursor({641, 400});
    tick();  // a mouse move drops both points
    EXPECT_EQ(m.SourceRect(), (Rect{541, 344, 741, 456}));
    EXPECT_FALSE(m.caretPoint.isSet());
    EXPECT_FALSE(m.focusPoint.isSet());
    tick();  // ... and the caret is followed again only when a new location arrives
    EXPECT_EQ(m.SourceRect(), (Rect{541, 344, 741, 456}));
}

TEST_F(MagnifierHostTest, EdgeFollowingMovesOnlyNearTheEdge) {
    storeSettings("[Magnifier]\ncursor=1\n");
    OndixMagnifier& m = make();
    m.Start(0);
    tick();
    EXPECT_EQ(m.SourceRect(), (Rect{540, 344, 740, 456}));
    screen_->setCursor({700, 420});  // inside, more than 10 from the edge
    tick();
    EXPECT_EQ(m.SourceRect(), (Rect{540, 344, 740, 456}));
    screen_->setCursor({735, 420});  // within the margin: centred again
    tick();
    EXPECT_EQ(m.SourceRect(), (Rect{635, 364, 835, 476}));
}

TEST_F(MagnifierHostTest, FullScreenStartTrackAndStop) {
    OndixMagnifier& m = make();
    m.Start(1);
    ASSERT_TRUE(m.IsActive());
    EXPECT_TRUE(mag_->lenses().empty());
    EXPECT_EQ(lastCall("setFullscreenTransform").args, (std::vector<double>{2, 0, 0}));
    EXPECT_EQ(m.pointerOption, 1);  // 0 counts as 1 in full screen
    EXPECT_TRUE(mag_->cursorShown());

    tick();
    auto fs = mag_->fullscreen();
    EXPECT_EQ(std::vector<double>({fs.factor, double(fs.x), double(fs.y)}),
              (std::vector<double>{2, 320, 200}));
    EXPECT_TRUE(fs.inputTransformEnabled);
    EXPECT_EQ(fs.inputSource, (Rect{320, 200, 960, 600}));
    EXPECT_EQ(fs.inputDestination, (Rect{0, 0, 1280, 800}));

    screen_->setCursor({1270, 790});
    tick();
    fs = mag_->fullscreen();
    EXPECT_EQ(std::vector<int>({fs.x, fs.y}), (std::vector<int>{640, 400}));

    m.StopHost();
    EXPECT_FALSE(m.IsActive());
    EXPECT_EQ(lastCall("setFullscreenTransform").args, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(lastCall("setFullscreenColourEffect").args, identity());
    EXPECT_FALSE(mag_->initialized());
    EXPECT_TRUE(mag_->cursorShown());
    EXPECT_EQ(screen_->cursorMoves().back(), (Point{1270, 790}));
    EXPECT_TRUE(timers_->liveTimers().empty());
    tick();  // no timer left: nothing happens
    EXPECT_EQ(mag_->count("setFullscreenTransform"), 4u);
    expectAllOnHostThread();
}

TEST_F(MagnifierHostTest, StartInTheSameTypeDoesNothingAndTheOtherTypeRestarts) {
    OndixMagnifier& m = make();
    m.Start(0);
    const auto firstLens = m.LensWindow();
    m.Start(0);
    EXPECT_EQ(mag_->count("initialize"), 1u);
    EXPECT_EQ(m.LensWindow(), firstLens);

    m.Start(1);  // stop the lens, then start full screen
    EXPECT_EQ(mag_->count("initialize"), 2u);
    EXPECT_EQ(mag_->count("uninitialize"), 1u);
    EXPECT_TRUE(mag_->lenses().empty());
    EXPECT_FALSE(mag_->window(m.FrameWindow())->shown);
    EXPECT_TRUE(m.IsActive());
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(timers_->liveTimers().size(), 1u);
}

// Two starts racing past their checks must not initialise twice nor leave a lens behind: the
// start message itself does nothing while started.
TEST_F(MagnifierHostTest, RepeatedStartMessageKeepsOneLens) {
    OndixMagnifier& m = make();
    m.Start(0);
    m.SendHostMessage(MAGNIFIER_MSG_START);
    m.SendHostMessage(MAGNIFIER_MSG_START);
    EXPECT_EQ(mag_->count("initialize"), 1u);
    EXPECT_EQ(mag_->lenses().size(), 1u);
    EXPECT_EQ(timers_->liveTimers().size(), 1u);
    m.StopHost();
    EXPECT_TRUE(mag_->lenses().empty());
}

TEST_F(MagnifierHostTest, ConcurrentStartsStopsAndStepsLeaveOneConsistentState) {
    OndixMagnifier& m = make();
    std::atomic<bool> running{true};
    std::thread stepper([&] {
        while (running) tick();
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&m, t] {
            std::mt19937 rng{unsigned(t)};
            for (int i = 0; i < 40; ++i) {
                switch (rng() % 5) {
                case 0: m.StopHost(); break;
                case 1: m.ZoomIn(); break;
                case 2: m.SetCaretPoint(int(rng() % 1280), int(rng() % 800)); break;
                default: m.Start(std::int32_t(rng() % 2)); break;
                }
            }
        });
    }
    for (auto& c : callers) c.join();
    running = false;
    stepper.join();

    // Never more than one lens at a time, and never two sessions.
    int lenses = 0, sessions = 0;
    for (const auto& c : mag_->calls()) {
        if (!c.succeeded) continue;
        if (c.name == "createLens") ++lenses;
        if (c.name == "destroyLens") --lenses;
        if (c.name == "initialize") ++sessions;
        if (c.name == "uninitialize") --sessions;
        ASSERT_LE(lenses, 1);
        ASSERT_LE(sessions, 1);
    }
    m.StopHost();
    EXPECT_TRUE(mag_->lenses().empty());
    EXPECT_FALSE(mag_->initialized());
    EXPECT_FLOAT_EQ(mag_->fullscreen().factor, 1.0f);
    EXPECT_TRUE(timers_->liveTimers().empty());
    expectAllOnHostThread();
}

TEST_F(MagnifierHostTest, FailedStartIsNotRetried) {
    OndixMagnifier& m = make();
    mag_->setFailInitialize(true);
    m.Start(0);
    EXPECT_FALSE(m.IsActive());
    EXPECT_EQ(mag_->count("initialize"), 1u);
    EXPECT_TRUE(mag_->lenses().empty());
    EXPECT_TRUE(timers_->liveTimers().empty());
    m.SendHostMessage(MAGNIFIER_MSG_GEOMETRY, 0, (225 << 16) | 400);
    EXPECT_EQ(mag_->count("initialize"), 1u);
    EXPECT_EQ(mag_->count("placeFrame"), 0u);

    mag_->setFailInitialize(false);
    m.Start(0);  // a later start works
    EXPECT_TRUE(m.IsActive());

    m.Start(2);  // a type that is neither lens nor full screen magnifies nothing
    EXPECT_FALSE(m.IsActive());
    EXPECT_TRUE(mag_->lenses().empty());
    EXPECT_FALSE(mag_->initialized());
}

TEST_F(MagnifierHostTest, LensThatCannotBeMadeCountsAsStarted) {
    OndixMagnifier& m = make();
    mag_->setFailCreateLens(true);
    m.Start(0);
    EXPECT_TRUE(m.IsActive());
    EXPECT_FALSE(mag_->window(m.FrameWindow())->shown);
    tick();  // the calls that need the lens fail without effect
    EXPECT_FALSE(lastCall("setLensSource").succeeded);
    m.StopHost();
    EXPECT_FALSE(m.IsActive());
}

TEST_F(MagnifierHostTest, NoHostWindowMakesEveryOperationANoOp) {
    mag_->setFailCreateFrame(true);
    OndixMagnifier& m = make();
    EXPECT_EQ(m.HostWindow(), 0u);
    m.Start(0);
    m.ZoomIn();
    m.RefreshFilterList();
    m.ApplyColourEffect();
    m.StopHost();
    EXPECT_FALSE(m.IsActive());
    EXPECT_EQ(mag_->count("initialize"), 0u);
}  // the destructor still ends the host thread

// The zoom steps reach the lens transform through the host thread, never from the caller's.
TEST_F(MagnifierHostTest, ZoomStepsGoThroughTheHostAndKeepTheirLimits) {
    OndixMagnifier& m = make();
    m.Start(0);
    tick();
    std::thread keyboard([&] {
        m.ZoomIn();
        m.ZoomIn();
    });
    keyboard.join();
    EXPECT_EQ(lastCall("setLensTransform").args, (std::vector<double>{3, 3}));
    EXPECT_FLOAT_EQ(GetMagnifierFactor(), 3.0f);
    EXPECT_FALSE(magnifier::isSet(m.LastMousePoint()));  // the next step centres on the pointer
    expectAllOnHostThread();

    for (int i = 0; i < 40; ++i) m.ZoomIn();
    EXPECT_FLOAT_EQ(m.zoomFactor, 20.0f);
    EXPECT_FLOAT_EQ(GetMagnifierFactor(), 20.0f);
    for (int i = 0; i < 40; ++i) m.ZoomOut();
    EXPECT_FLOAT_EQ(m.zoomFactor, 2.0f);

    // Full screen has no lens: the next step applies the factor.
    m.Start(1);
    m.ZoomIn();
    tick();
    EXPECT_FLOAT_EQ(mag_->fullscreen().factor, 2.5f);
}

TEST_F(MagnifierHostTest, LensSizeSteps) {
    OndixMagnifier& m = make();
    m.Start(0);
    m.GrowLens();
    tick();
    EXPECT_EQ(mag_->window(m.LensWindow())->width, 440);
    EXPECT_EQ(GetMagnifierSize(), wxSize(440, 250));
    m.ShrinkLens();
    m.ShrinkLens();
    EXPECT_EQ(GetMagnifierSize(), wxSize(400, 225));

    m.Start(1);  // full screen: the size keys change nothing
    m.GrowLens();
    EXPECT_EQ(m.lensWidth, 400u);
    EXPECT_EQ(GetMagnifierSize(), wxSize(400, 225));
}

TEST_F(MagnifierHostTest, PointerOptionsCycle) {
    OndixMagnifier& m = make();
    m.Start(0);
    struct Step {
        int option;
        bool systemCursor, lensCursor;
    };
    for (const Step& s : {Step{1, false, true}, Step{2, false, false}, Step{0, true, false}}) {
        m.CyclePointer();
        SCOPED_TRACE(s.option);
        EXPECT_EQ(m.pointerOption, s.option);
        EXPECT_EQ(GetMagnifierPointer(), s.option);
        EXPECT_EQ(mag_->cursorShown(), s.systemCursor);
        EXPECT_EQ(mag_->window(m.LensWindow())->showsCursor, s.lensCursor);
    }

    m.Start(1);  // pointer option 0 becomes 1, unstored
    m.CyclePointer();
    EXPECT_EQ(m.pointerOption, 2);
    EXPECT_FALSE(mag_->cursorShown());
    m.CyclePointer();
    EXPECT_EQ(m.pointerOption, 0);
    EXPECT_TRUE(mag_->cursorShown());
}

TEST_F(MagnifierHostTest, ColourEffects) {
    storeSettings("[Magnifier]\ncolor=1\n");
    OndixMagnifier& m = make();
    m.Start(0);
    EXPECT_EQ(lastCall("setLensColourEffect").args, kInverted);
    m.CycleColour();
    EXPECT_EQ(lastCall("setLensColourEffect").args, identity());
    EXPECT_EQ(GetMagnifierColor(), 0);
    m.Start(1);
    m.CycleColour();
    EXPECT_EQ(lastCall("setFullscreenColourEffect").args, kInverted);
    EXPECT_EQ(GetMagnifierColor(), 1);
}

TEST_F(MagnifierHostTest, FilterListRetriesAreBounded) {
    OndixMagnifier& m = make();
    m.SetHooks({[] { return platform::WindowHandle(0x1234); }, {}});
    m.RefreshFilterList();  // not started: nothing
    EXPECT_EQ(mag_->count("setLensFilterList"), 0u);

    m.Start(0);
    EXPECT_EQ(mag_->window(m.LensWindow())->filterList, std::vector<platform::WindowHandle>{0x1234});
    mag_->setFilterListFailures(2);
    m.RefreshFilterList();
    EXPECT_EQ(mag_->count("setLensFilterList"), 4u);  // the start's, then two failures and a success

    mag_->clearCalls();
    mag_->setFilterListFailures(-1);
    m.RefreshFilterList();  // gives up after a few tries
    EXPECT_EQ(mag_->count("setLensFilterList"), 5u);
}

TEST_F(MagnifierHostTest, SettingsAreReadWithinTheirLimits) {
    // width 5000, height 10, factor 25.0 (its float bits), full screen with pointer option 0.
    storeSettings("[Magnifier]\nwidth=5000\nheight=10\nfactor=1103626240\ntype=1\npointer=0\n"
                  "shape=1\nborderColor=#102030\nborderWidth=7\nsmoothEdge=0\n");
    OndixMagnifier& m = make();
    EXPECT_EQ(m.lensWidth, 1600u);
    EXPECT_EQ(m.lensHeight, 225u);
    EXPECT_FLOAT_EQ(m.zoomFactor, 20.0f);
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.pointerOption, 1);
    EXPECT_EQ(GetMagnifierPointer(), 0);  // not written back
    EXPECT_EQ(m.shape, 1);
    EXPECT_EQ(m.borderColour, 0x102030u);
    EXPECT_EQ(m.borderWidth, 7);
    EXPECT_EQ(m.smoothEdge, 0);
    EXPECT_EQ(mag_->window(m.FrameWindow())->colour, 0x102030u);
}

TEST_F(MagnifierHostTest, BorderColourReachesTheRingAtTheNextStep) {
    OndixMagnifier& m = make();
    m.Start(0);
    m.SetBorderColour(wxColour(0x11, 0x22, 0x33));
    tick();
    EXPECT_EQ(mag_->window(m.FrameWindow())->colour, 0x112233u);
}

// On the user's desktop the host window's own 16 ms timer drives the steps.
TEST_F(MagnifierHostTest, HostTimerDrivesTheStepsOnTheUserDesktop) {
    logonDesktopMode = false;
    OndixMagnifier& m = make();
    m.Start(0);
    EXPECT_TRUE(timers_->liveTimers().empty());
    ASSERT_TRUE(testsupport::waitFor([&] { return mag_->window(m.FrameWindow())->updates >= 3; }));
    EXPECT_EQ(mag_->window(m.LensWindow())->source, (Rect{540, 344, 740, 456}));
    m.StopHost();
    EXPECT_TRUE(mag_->lenses().empty());
    expectAllOnHostThread();
}

}  // namespace
