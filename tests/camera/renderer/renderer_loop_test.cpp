// The render loop over a faked window, clock and pace: capture requests and their order, the
// wait for the first frame, resizes, announcements, the PIP's timer and fade, snapshots on disk,
// the PNG handed to recognition, the view settings kept per camera, partial initialisation.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "camera/renderer/GraphicsClass.h"
#include "camera/renderer/SnapshotFile.h"
#include "renderer_test_support.h"
#include "scripted_reading.h"
#include "shell/config/ConfigStore.h"
#include "test_support.h"
#include "tests/shell/config/config_sandbox.h"

namespace {

// Drives GraphicsClass one pass at a time. The fixture replaces the clock, the pace, the opener of
// saved pictures and the text reading with test doubles, starts the loop and waits until it is
// idle. A test then makes requests or offers frames, lets a number of passes through with
// pacer->Run, and looks at what reached the viewer, the disk or the reading. Nothing that depends
// on a pass may be checked before Run has returned. Tests at the end work without the fixture, on
// saving a snapshot, failed initialisation and the real pace.
class RendererLoop : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsClass::Services services;
        services.clock = clock;
        services.pacer = pacer;
        // Reads the member at the time of the call, so a test may change the folder after the
        // renderer exists.
        services.picturesFolder = [this] { return picturesFolder; };
        services.open = [this](const std::string& path) {
            // The loop has its own thread, so the list is shared with the test body.
            std::lock_guard<std::mutex> lock(mutex);
            opened.push_back(path);
            return true;
        };
        std::tm time{};
        // std::tm counts years from 1900 and months from 0. With the fields below this is
        // 2026-01-02 03:04:05, the 20260102030405 in the expected file names.
        time.tm_year = 2026 - 1900;
        time.tm_mon = 0;
        time.tm_mday = 2;
        time.tm_hour = 3;
        time.tm_min = 4;
        time.tm_sec = 5;
        clock->SetLocalTime(time);
        services.reading = reading;
        renderer = std::make_unique<GraphicsClass>(services);
        renderer->viewer = &viewer;
        ASSERT_EQ(renderer->Initialize(160, 120), 0);
        // Waits for the loop to stand at its pacer; otherwise a pass from the start-up could
        // overlap with the test's first calls.
        ASSERT_TRUE(pacer->WaitIdle());
    }
    void TearDown() override {
        // The loop has to end here and not in the destructor: the list and mutex used by the
        // opener are declared after the renderer and so are destroyed before it.
        renderer->viewer = nullptr;
        renderer->Shutdown();
    }

    // Returns a copy taken under the lock, so the caller can look at it while the loop goes on.
    std::vector<std::string> Opened() {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
    std::vector<std::vector<std::uint8_t>> Encoded() { return reading->Pngs(); }
    // A frame of the camera's size, reported as the capture reports it.
    void StartCamera(const cv::Mat& picture) {
        renderer->SetTextureSize(picture.cols, picture.rows);
        renderer->SetFrameSize(picture.cols, picture.rows);
        // A failed ASSERT in a helper leaves just the helper; the calling test goes on and fails
        // at its later checks.
        ASSERT_TRUE(renderer->OfferFrame(FrameOf(picture)));
    }

    ConfigSandbox config;
    testsupport::TempDir pictures{"ondix-pictures"};
    // Initialised from `pictures`, so it must stay declared after it. The folder itself is not
    // created here.
    std::string picturesFolder = pictures / "Pictures";
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<SteppedPacer> pacer = std::make_shared<SteppedPacer>();
    FakeViewer viewer;
    std::unique_ptr<GraphicsClass> renderer;
    std::mutex mutex;
    std::vector<std::string> opened;
    std::shared_ptr<cameratest::ScriptedReading> reading = std::make_shared<cameratest::ScriptedReading>();
};

TEST_F(RendererLoop, RequestsWaitForTheFirstFrameAndTheSnapshotGoesFirst) {
    const cv::Mat picture = AsymmetricPicture(80, 60);
    renderer->SetFrameSize(80, 60);
    // Asked for before the snapshot on purpose: the order of service must come from the loop and
    // not from the order of the requests.
    renderer->RequestRecognition();
    renderer->RequestSnapshot();
    // Three passes without a frame must neither serve the requests nor drop them.
    ASSERT_TRUE(pacer->Run(3));
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(Encoded().empty());

    ASSERT_TRUE(renderer->OfferFrame(FrameOf(picture)));
    ASSERT_TRUE(pacer->Run(1));
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], picturesFolder + "/Ondix - 20260102030405.jpg");
    EXPECT_TRUE(testsupport::fileExists(Opened()[0]));
    EXPECT_TRUE(Encoded().empty()) << "the recognition waits for the next pass";

    ASSERT_TRUE(pacer->Run(1));
    ASSERT_EQ(Encoded().size(), 1u);
    EXPECT_EQ(renderer->readingState.load(), READING_IDLE) << "nothing recognised";
    const auto statuses = viewer.statuses();
    ASSERT_GE(statuses.size(), 2u);
    // Counted from the end, because other announcements may come before these two.
    EXPECT_EQ(statuses[statuses.size() - 2].text, L"스캔시작");
    EXPECT_EQ(statuses.back().text, L"인식결과없음");

    ASSERT_TRUE(pacer->Run(2));
    EXPECT_EQ(Encoded().size(), 1u) << "each request is served once";
    EXPECT_EQ(Opened().size(), 1u);
}

// The window's keys and buttons ask only while there is a picture: nothing waits for the first one.
TEST_F(RendererLoop, RequestsThatNeedAFrameAreNotMadeWithoutOne) {
    renderer->SetFrameSize(80, 60);
    // With the argument true a request made without a picture is refused, not stored: the frame
    // offered afterwards must set nothing off.
    EXPECT_FALSE(renderer->RequestSnapshot(true));
    EXPECT_FALSE(renderer->RequestRecognition(true));
    ASSERT_TRUE(renderer->OfferFrame(FrameOf(AsymmetricPicture(80, 60))));
    ASSERT_TRUE(pacer->Run(2));
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(Encoded().empty());

    EXPECT_TRUE(renderer->RequestSnapshot(true));
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_EQ(Opened().size(), 1u);
}

// From the end of the recognition pass the recognised picture stays: the word boxes belong to it.
// Frames come again once the reading is left.
TEST_F(RendererLoop, TheRecognisedPictureStaysUntilTheReadingEnds) {
    // A result with text takes the reading to READY; with nothing recognised it would return to
    // IDLE and frames would be accepted again.
    reading->SetResult(cameratest::ResultOfLines({L"alpha"}));
    StartCamera(AsymmetricPicture(80, 60));
    renderer->RequestRecognition();
    ASSERT_TRUE(pacer->Run(1));
    ASSERT_EQ(renderer->readingState.load(), READING_READY);
    // OfferFrame returns false for a refused frame. That holds while the reading is ready and
    // while it plays; StopReading ends it.
    EXPECT_FALSE(renderer->OfferFrame(FrameOf(PrintedPage(80, 60))));
    renderer->Play();
    EXPECT_FALSE(renderer->OfferFrame(FrameOf(PrintedPage(80, 60))));
    renderer->StopReading();
    EXPECT_TRUE(renderer->OfferFrame(FrameOf(PrintedPage(80, 60))));
}

TEST_F(RendererLoop, RecognitionGetsOnePngOfTheUnfilteredPictureTurnedAsShown) {
    const cv::Mat picture = AsymmetricPicture(80, 60);
    StartCamera(picture);
    // The filter, mirror and turn are all set, so the comparison below shows which of them reach
    // the reading: the last two do, the filter does not.
    renderer->SetColourFilter(2, 0.3f, 1.5f);
    renderer->ToggleFlip();
    renderer->Rotate();  // 90 degrees: the displayed frame is 60 x 80
    EXPECT_EQ(renderer->View().quad.frameWidth, 60);
    renderer->RequestRecognition();
    ASSERT_TRUE(pacer->Run(1));
    const auto pngs = Encoded();
    ASSERT_EQ(pngs.size(), 1u);
    // Read unchanged, so that an alpha channel or a grey picture would show in the type instead of
    // being converted away.
    const cv::Mat decoded = cv::imdecode(pngs[0], cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.type(), CV_8UC3) << "24-bit PNG";
    cv::Mat expected;
    // The order matters: turning and then mirroring gives a different picture from mirroring and
    // then turning.
    cv::rotate(picture, expected, cv::ROTATE_90_CLOCKWISE);
    cv::flip(expected, expected, 1);
    // PNG is lossless, so the largest difference in any channel of any pixel has to be exactly 0.
    EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0.0);
}

TEST_F(RendererLoop, PaddedRowsAreReadByTheirStrideAndABrokenFrameDrawsNothing) {
    const cv::Mat picture = AsymmetricPicture(30, 20);  // 90 bytes a row
    auto padded = std::make_shared<CameraFrame>();
    padded->width = 30;
    padded->height = 20;
    padded->stride = 96;
    // The six bytes of padding in each row get a filler value. Reading the rows as if they were 90
    // bytes apart would shift the second row and bring the filler into the picture.
    padded->pixels.assign(96 * 20, 0xEE);
    for (int y = 0; y < 20; ++y) std::copy(picture.ptr(y), picture.ptr(y) + 90, padded->pixels.begin() + y * 96);
    renderer->SetTextureSize(30, 20);
    renderer->SetFrameSize(30, 20);
    ASSERT_TRUE(renderer->OfferFrame(padded));
    renderer->RequestRecognition();
    ASSERT_TRUE(pacer->Run(1));
    ASSERT_EQ(Encoded().size(), 1u);
    EXPECT_EQ(cv::norm(cv::imdecode(Encoded()[0], cv::IMREAD_UNCHANGED), picture, cv::NORM_INF), 0.0);

    auto broken = std::make_shared<CameraFrame>(*padded);
    broken->pixels.resize(100);  // shorter than its rows say
    // The frame is accepted here although 100 bytes are far fewer than 96 x 20 = 1920; it is the
    // pass that finds it unreadable, so the request brings no second PNG.
    ASSERT_TRUE(renderer->OfferFrame(broken));
    renderer->RequestRecognition();
    ASSERT_TRUE(pacer->Run(2));
    EXPECT_EQ(Encoded().size(), 1u) << "a frame that cannot be read is not a frame";
}

TEST_F(RendererLoop, SnapshotsInOneSecondGetNumberedNamesAndNeverWriteThroughALink) {
    StartCamera(AsymmetricPicture(40, 30));
    testsupport::makeDirs(picturesFolder);
    const std::string elsewhere = pictures / "elsewhere.txt";
    testsupport::writeFile(elsewhere, "keep");
    // The link occupies the plain name. Saving has to treat the name as taken and not follow it,
    // or the text file behind it would be overwritten.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (picturesFolder + "/Ondix - 20260102030405.jpg").c_str()), 0);
    // The clock stands still, so both snapshots want the same name and get the next free numbers,
    // 2 and 3.
    for (int i = 0; i < 2; ++i) {
        renderer->RequestSnapshot();
        ASSERT_TRUE(pacer->Run(1));
    }
    const std::vector<std::string> expected = {picturesFolder + "/Ondix - 20260102030405 (2).jpg",
                                               picturesFolder + "/Ondix - 20260102030405 (3).jpg"};
    EXPECT_EQ(Opened(), expected);
    EXPECT_EQ(testsupport::readFile(elsewhere), "keep");
    // JPEG is lossy, so the size is compared and not the pixels.
    const cv::Mat jpeg = cv::imread(expected[1]);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(jpeg.cols, 40);
    EXPECT_EQ(jpeg.rows, 30);
}

TEST_F(RendererLoop, AWindowResizeIsAppliedAtTheNextPassAndUnchangedPassesDrawNothing) {
    StartCamera(AsymmetricPicture(80, 60));
    ASSERT_TRUE(pacer->Run(1));
    ASSERT_TRUE(viewer.lastImage());
    EXPECT_EQ(viewer.lastImage()->width, 160);
    const int presents = viewer.presents();
    ASSERT_TRUE(pacer->Run(3));
    EXPECT_EQ(viewer.presents(), presents) << "nothing changed";

    // Only records the new size: the last image keeps its width of 160 until a pass has run.
    renderer->SetViewSize(200, 100);
    EXPECT_EQ(viewer.lastImage()->width, 160);
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_EQ(viewer.lastImage()->width, 200);
    EXPECT_EQ(viewer.lastImage()->height, 100);

    // The content is the same as before; a new frame is enough to cause a drawing.
    ASSERT_TRUE(renderer->OfferFrame(FrameOf(AsymmetricPicture(80, 60))));
    const int before = viewer.presents();
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_EQ(viewer.presents(), before + 1) << "a new frame is drawn";
}

TEST_F(RendererLoop, AnnouncementsDropARepeatUnlessForcedAndHideAfterTwoSeconds) {
    renderer->Announce(L"one", false);
    renderer->Announce(L"one", false);
    renderer->Announce(L"one", true);
    renderer->Announce(L"two", false);
    const auto statuses = viewer.statuses();
    // Four calls give three texts: the second is dropped as a repeat, the third is the same text
    // but forced, and the fourth is new.
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_TRUE(statuses[1].force);

    // Zoom in to the top: the last announcement repeats and is dropped.
    for (int i = 0; i < 25; ++i) renderer->ZoomIn();
    EXPECT_EQ(ZoomLevelOf(renderer->View().quad.zoom), 20);
    EXPECT_EQ(viewer.statuses().size(), 3u + 1u) << "one text for all zoom steps without a catalog";

    // A pass with the clock unmoved must not hide the text; the hide comes in the first pass after
    // the two seconds, and once.
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_EQ(viewer.hides(), 0);
    clock->Advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_EQ(viewer.hides(), 1);
    ASSERT_TRUE(pacer->Run(2));
    EXPECT_EQ(viewer.hides(), 1);

    viewer.closing = true;
    renderer->Announce(L"three", false);
    EXPECT_EQ(viewer.statuses().size(), 4u) << "a closing window hears nothing";
}

TEST_F(RendererLoop, HidePipSettingHidesThePipAtOnce) {
    // Stored after the renderer was initialised, so the setting has to be read later than that, at
    // the latest when the PIP is shown.
    config.store("[Camera]\nhidePIP=1\n");
    renderer->ShowPip();
    EXPECT_FALSE(renderer->View().pipVisible);
    EXPECT_EQ(renderer->View().PipOpacity(), 0.0f);
}

TEST_F(RendererLoop, ThePipStaysTwoSecondsThenFadesOverAHundredSteps) {
    StartCamera(AsymmetricPicture(80, 60));
    renderer->ShowPip();
    // Passes alone do not start the fade; the clock has to move.
    ASSERT_TRUE(pacer->Run(5));
    EXPECT_EQ(renderer->View().pipFadePercent, 100);
    clock->Advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(pacer->Run(1));
    // The timer's step and the pass's own step.
    EXPECT_EQ(renderer->View().pipFadePercent, 98);
    // The first pass took two steps, so 97 more lead from 98 to 1, still visible. The next one
    // reaches 0 and hides the PIP.
    ASSERT_TRUE(pacer->Run(97));
    EXPECT_EQ(renderer->View().pipFadePercent, 1);
    EXPECT_TRUE(renderer->View().pipVisible);
    ASSERT_TRUE(pacer->Run(1));
    EXPECT_FALSE(renderer->View().pipVisible);
    EXPECT_EQ(renderer->View().pipFadePercent, 0);
}

TEST_F(RendererLoop, MirrorAndRotationAreKeptPerCamera) {
    renderer->SetFrameSize(80, 60);
    // Names the camera whose section of the configuration the following changes are written to.
    renderer->ApplyDeviceSettings("usb-cam");
    renderer->ToggleFlip();
    // Starts at a value that is never stored, so a read that left it alone could not pass for a
    // match.
    std::int32_t value = -1;
    ASSERT_TRUE(ReadConfigLong("/\"usb-cam\"/flip", value));
    EXPECT_EQ(value, 1);
    // Each turn is written at once, and the fourth returns to 0, with the angle and the frame
    // width back where they began.
    for (int expected : {1, 2, 3, 0}) {
        renderer->Rotate();
        ASSERT_TRUE(ReadConfigLong("/\"usb-cam\"/orientation", value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(renderer->View().rotation, 0.0f);
    EXPECT_EQ(renderer->View().quad.frameWidth, 80);

    // A second renderer for the same camera starts as it was left; odd turns swap the size once.
    struct Case {
        int orientation;
        float rotation;
        int frameWidth;
    };
    // Orientation 7 lies outside 0 to 3 and counts as no turn. It is not reduced modulo 4, which
    // would give 3 and a width of 60.
    for (const Case& c : {Case{1, kRotation90, 60}, Case{2, kRotation180, 80}, Case{3, kRotation270, 60},
                          Case{7, 0.0f, 80}}) {
        WriteConfigLong("/\"usb-cam\"/orientation", c.orientation);
        // Never initialised: size and settings are applied without a running loop. The mirror
        // comes from the flip stored by the first renderer above.
        GraphicsClass other;
        other.SetFrameSize(80, 60);
        other.ApplyDeviceSettings("usb-cam");
        EXPECT_EQ(other.View().rotation, c.rotation) << c.orientation;
        EXPECT_EQ(other.View().quad.frameWidth, c.frameWidth) << c.orientation;
        EXPECT_TRUE(other.View().quad.mirrored);
    }
}

TEST_F(RendererLoop, NoFrameOrViewSizeDrawsAndChangesNothing) {
    renderer->SetViewSize(0, 0);
    renderer->PanBy(30, 40);
    renderer->ZoomInAt(10, 10);
    renderer->PanStep(3);
    // A pan step takes ten passes, so twelve would carry any animation begun without a size to its
    // end.
    ASSERT_TRUE(pacer->Run(12));
    const CameraView v = renderer->View();
    EXPECT_TRUE(std::isfinite(v.panX) && std::isfinite(v.panY) && std::isfinite(v.quad.zoom));
    EXPECT_EQ(v.panX, 0.0f);
    EXPECT_EQ(v.panY, 0.0f);
    // Now there is a frame but still no view size, the other half of the condition.
    StartCamera(AsymmetricPicture(80, 60));
    ASSERT_TRUE(pacer->Run(2));
    EXPECT_TRUE(std::isfinite(renderer->View().panX));
}

TEST(SnapshotFile, WithoutAPicturesFolderTheBareNameGoesToTheWorkingFolder) {
    testsupport::TempDir dir{"ondix-snapshot"};
    char previous[4096];
    // The working folder belongs to the whole process, so it is saved here and put back before the
    // results are checked.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    platform::BgraImage image;
    image.width = 8;
    image.height = 4;
    // Four bytes for each pixel: 8 x 4 x 4 = 128.
    image.pixels.assign(8 * 4 * 4, 200);
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 58;
    const std::string path = SaveSnapshotJpeg(image, "", time);
    const std::string second = SaveSnapshotJpeg(image, "", time);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(path, "Ondix - 20261231235958.jpg");
    EXPECT_EQ(second, "Ondix - 20261231235958 (2).jpg");
    // The returned path is relative to the temporary folder, which is no longer the working one,
    // so it has to be joined to it.
    EXPECT_TRUE(testsupport::fileExists(dir / path));
    platform::BgraImage empty;
    EXPECT_EQ(SaveSnapshotJpeg(empty, dir.path(), time), "") << "nothing to write, no file";
}

TEST(RendererInitialize, ShutdownAfterEachFailedStepReleasesWhatExists) {
    // Each number is both the step made to fail and the code Initialize must return for it.
    for (int code : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 15, 17, 19}) {
        GraphicsClass::Services services;
        services.pacer = std::make_shared<SteppedPacer>();
        // Captures the code by value and fails that one step, so the steps before it have
        // succeeded and left something to release.
        services.initializeFault = [code](int step) { return step == code; };
        FakeViewer viewer;
        GraphicsClass renderer(services);
        renderer.viewer = &viewer;
        EXPECT_EQ(renderer.Initialize(64, 48), code);
        renderer.Shutdown();
        // The second call finds everything already released and must do nothing.
        renderer.Shutdown();
        // No failure may leave a loop behind that has run a pass.
        EXPECT_EQ(renderer.PassCount(), 0u) << code;
    }
}

// The default pace: passes counted over a measured interval of two seconds come at about sixty a
// second. The range is wide (a loaded machine wakes the render thread late now and then); a loop
// that does not wait, or waits twice a pass, falls outside it.
TEST(RendererInitialize, TheRealPaceRunsAboutSixtyPassesASecond) {
    GraphicsClass renderer;
    ASSERT_EQ(renderer.Initialize(64, 48), 0);
    // Ten passes first, so that the start-up is not part of the measurement.
    ASSERT_TRUE(testsupport::waitFor([&] { return renderer.PassCount() >= 10; }));
    const auto firstCount = renderer.PassCount();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto passes = renderer.PassCount() - firstCount;
    // Uses the time that really passed, as sleep_for may take longer than asked. Over two seconds
    // the limits mean 80 to 150 passes, with 120 expected.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(passes) / seconds;
    EXPECT_GE(rate, 40.0) << passes << " passes in " << seconds << " s";
    EXPECT_LE(rate, 75.0) << passes << " passes in " << seconds << " s";
    renderer.Shutdown();
    // Stopped for good: a quarter of a second (some fifteen passes at the real pace) adds none.
    const auto stopped = renderer.PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(renderer.PassCount(), stopped);
    renderer.Shutdown();
    EXPECT_EQ(renderer.PassCount(), stopped);
}

}  // namespace
