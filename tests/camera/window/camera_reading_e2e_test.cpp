// The real program on clips of a printed page: the dashboard's camera button opens the camera
// window, "=" magnifies, O reads the page aloud into an ALSA file device with the view going to
// each heard word, Esc goes back to live view, keypad 0 changes to the second clip, S leaves a
// JPEG in the pictures folder.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "../../shell/app/app_sandbox.h"
#include "recognition_data.h"
#include "test_support.h"

using apptest::Shell;
using apptest::WaitForWindow;
using apptest::WindowTitled;

namespace {

bool Keys(const std::string& window, const std::string& keys) {
    return std::system(("timeout 20 xdotool windowfocus --sync " + window + " key --delay 50 " + keys).c_str()) == 0;
}

void Screenshot(const std::string& window, const std::string& name) {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
    testsupport::makeDirs(folder);
    EXPECT_EQ(std::system(("timeout 20 import -window " + window + " " + folder + "/" + name + ".png").c_str()), 0);
}

// A page of printed English in a real font with a margin, as a clip of `frames` frames.
void MakePageClip(const std::string& path, const std::string& png, const std::vector<std::string>& lines) {
    std::string command = "convert -size 1280x720 xc:white -font DejaVu-Sans -pointsize 56 -fill black";
    for (std::size_t i = 0; i < lines.size(); ++i)
        command += " -annotate +120+" + std::to_string(180 + 110 * i) + " '" + lines[i] + "'";
    ASSERT_EQ(std::system((command + " " + png).c_str()), 0);
    const cv::Mat page = cv::imread(png);
    ASSERT_FALSE(page.empty());
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, page.size());
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < 30; ++i) writer.write(page);
}

// Samples above a whisper in the raw 16-bit recording.
std::size_t LoudSamples(const std::string& raw) {
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        // Little-endian: the high byte as an unsigned one (a signed char would shift a negative value).
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[i]) | static_cast<std::uint8_t>(raw[i + 1]) << 8));
        if (std::abs(sample) > 1000) ++loud;
    }
    return loud;
}

// The steps the program traced that begin with `prefix`, without it.
std::vector<std::string> TracedAfter(apptest::AppSandbox& box, const std::string& prefix) {
    std::vector<std::string> steps;
    for (const std::string& l : box.TraceLines())
        if (l.rfind(prefix, 0) == 0) steps.push_back(l.substr(prefix.size()));
    return steps;
}

// Speech of the sandboxed program lands in a raw file (returned); tesseract reads English, the
// reading starts by itself; the voice speaks statuses too unless muted.
std::string PrepareReading(apptest::AppSandbox& box, const std::string& clips, bool muteVoice) {
    EXPECT_EQ(::symlink((testsupport::binDir() + "/libOndixVideo.so").c_str(), (box.prog + "/libOndixVideo.so").c_str()), 0);
    const std::string audio = box.home + "/speech.raw";
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"" + audio + "\"; format \"raw\" }\n");
    box.WriteUserSettings(std::string("[Camera]\r\nautoPlay=1\r\nmuteVoice=") + (muteVoice ? "1" : "0") +
                          "\r\n[OCR]\r\nengine=1\r\n[OCR/Tesseract]\r\nlanguage=eng\r\n");
    box.extraEnv = {"ONDIX_CAMERA_CLIPS=" + clips, "JACK_NO_START_SERVER=1", "XDG_CONFIG_HOME=" + box.home + "/.config"};
    return audio;
}

// Waits for the dashboard and opens the camera window with its first button (focused when it
// opens, as a user presses it): `camera` gets the window of that title.
bool OpenCameraWindow(apptest::AppSandbox& box, apptest::AppProcess& app, const std::string& title, std::string& camera) {
    std::string dashboard;
    EXPECT_TRUE(box.WaitForTrace("dashboard shown")) << app.Output();
    EXPECT_TRUE(WaitForWindow("Ondix", dashboard)) << app.Output();
    EXPECT_TRUE(Keys(dashboard, "space"));
    const bool opened = WaitForWindow(title, camera);
    EXPECT_TRUE(opened) << app.Output();
    return opened;
}

// Presses `key` in the camera window until the trace line has come `count` times: the camera
// window does nothing on O before the clip's first picture is there, which a slow start delays.
// A press while a recognition runs does nothing either.
bool PressUntilTraced(apptest::AppSandbox& box, const std::string& camera, const std::string& key,
                      const std::string& trace, int count, std::chrono::milliseconds total) {
    return testsupport::waitFor(
        [&] {
            if (box.CountTrace(trace) >= count) return true;
            if (!Keys(camera, key)) return false;
            return box.WaitForTrace(trace, count, testsupport::scaledBound(std::chrono::seconds(10)));
        },
        total);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

}  // namespace

TEST(CameraReadingEndToEnd, TheCameraButtonOpensAClipAndOReadsThePageAloud) {
    apptest::AppSandbox box;
    const std::string page = box.dir / "page.avi", second = box.dir / "second.avi";
    MakePageClip(page, box.dir / "page.png", {"The quick brown fox", "jumps over the lazy dog"});
    MakePageClip(second, box.dir / "second.png", {"Second camera"});
    const std::string audio = PrepareReading(box, page + ":" + second, true);  // statuses not spoken
    apptest::AppProcess app(box, {});
    std::string camera;
    ASSERT_TRUE(OpenCameraWindow(box, app, "page.avi", camera));
    Screenshot(camera, "camera-e2e-page");
    ASSERT_TRUE(Keys(camera, "equal"));
    Screenshot(camera, "camera-e2e-magnified");

    // O: recognised, both lines handed to speech in turn, the speech played into the file.
    const std::size_t before = testsupport::readFile(audio).size();
    ASSERT_TRUE(Keys(camera, "o"));
    ASSERT_TRUE(box.WaitForTrace("camera text recognised", 1, testsupport::scaledBound(std::chrono::seconds(60)))) << app.Output();
    auto readLines = [&] { return TracedAfter(box, "camera reads "); };
    ASSERT_TRUE(testsupport::waitFor([&] { return readLines().size() >= 2; }, testsupport::scaledBound(std::chrono::seconds(60))))
        << "the second line follows when the first has been heard\n" << app.Output();
    EXPECT_NE(readLines()[0].find("quick brown fox"), std::string::npos) << readLines()[0];
    EXPECT_NE(readLines()[1].find("lazy dog"), std::string::npos) << readLines()[1];
    // The end of the reading comes once both lines have been heard: about two seconds of speech
    // for nine words.
    ASSERT_TRUE(box.WaitForTrace("camera reading ended", 1, testsupport::scaledBound(std::chrono::seconds(60)))) << app.Output();
    // The view went to the words as they were heard, the first line's before the second's.
    const std::vector<std::string> followed = TracedAfter(box, "camera follows ");
    const auto brown = std::find(followed.begin(), followed.end(), "brown");
    const auto lazy = std::find(followed.begin(), followed.end(), "lazy");
    EXPECT_NE(brown, followed.end()) << testing::PrintToString(followed);
    EXPECT_NE(lazy, followed.end()) << testing::PrintToString(followed);
    EXPECT_LT(brown, lazy);
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::readFile(audio).size() > before + 16000 * 2 * 3 / 2; },
                                     std::chrono::seconds(10)));
    const std::string speech = testsupport::readFile(audio).substr(before);
    const double seconds = speech.size() / 2 / 16000.0;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 20.0);
    EXPECT_GT(LoudSamples(speech), speech.size() / 2 / 10) << "speech, not silence";
    Screenshot(camera, "camera-e2e-reading");

    // Esc: live view again; keypad 0: the second clip and its title; S: a JPEG in the pictures folder.
    ASSERT_TRUE(Keys(camera, "Escape"));
    ASSERT_TRUE(Keys(camera, "KP_Insert"));
    std::string secondWindow;
    EXPECT_TRUE(WaitForWindow("second.avi", secondWindow)) << app.Output();
    // S saves the picture shown: pressed again until one is saved, as the second clip's first
    // picture may not be there yet when its title is (S without a picture saves nothing).
    const std::string pictures = box.home + "/Pictures";
    const auto saved = [&] {
        for (const std::string& name : FilesIn(pictures))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") return true;
        return false;
    };
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            if (!Keys(secondWindow.empty() ? camera : secondWindow, "s")) return false;
            return testsupport::waitFor(saved, std::chrono::seconds(2));
        },
        testsupport::scaledBound(std::chrono::seconds(30))))
        << pictures;
}

// With the voice on, "Play" is spoken before the first line; lines of one short chunk each are all
// heard in turn, word by word, and the end of the text comes after the last word.
TEST(CameraReadingEndToEnd, WithTheVoiceOnEveryLineOfOneChunkIsHeard) {
    apptest::AppSandbox box;
    const std::string page = box.dir / "page.avi";
    MakePageClip(page, box.dir / "page.png", {"Hello there", "Good morning", "Thank you"});
    const std::string audio = PrepareReading(box, page, false);
    apptest::AppProcess app(box, {});
    std::string camera;
    ASSERT_TRUE(OpenCameraWindow(box, app, "page.avi", camera));

    // O recognises the picture shown: pressed again while nothing was recognised, as the clip's
    // first picture may not be there yet when the window is (O without a picture does nothing).
    ASSERT_TRUE(PressUntilTraced(box, camera, "o", "camera text recognised", 1,
                                 testsupport::scaledBound(std::chrono::seconds(60))))
        << app.Output();
    ASSERT_TRUE(box.WaitForTrace("camera reading ended", 1, testsupport::scaledBound(std::chrono::seconds(60)))) << app.Output();
    const std::vector<std::string> read = TracedAfter(box, "camera reads ");
    ASSERT_EQ(read.size(), 3u) << testing::PrintToString(read);
    EXPECT_NE(read[0].find("Hello"), std::string::npos) << read[0];
    EXPECT_NE(read[2].find("Thank"), std::string::npos) << read[2];
    // The last word of each line was heard, in the order of the page, before the end of the text:
    // no line counted as over before it was heard.
    std::vector<std::string> steps;
    for (const std::string& l : box.TraceLines())
        if (l.rfind("camera follows ", 0) == 0 || l == "camera reading ended") steps.push_back(l);
    const std::vector<std::string> heard = TracedAfter(box, "camera follows ");
    std::size_t at = 0;
    for (const char* word : {"there", "morning", "you"}) {
        const auto found = std::find(heard.begin() + static_cast<std::ptrdiff_t>(std::min(at, heard.size())),
                                     heard.end(), word);
        EXPECT_NE(found, heard.end()) << word << " after " << at << " in " << testing::PrintToString(heard);
        if (found != heard.end()) at = static_cast<std::size_t>(found - heard.begin()) + 1;
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "camera reading ended") << "the end came after the last word";
    EXPECT_GT(LoudSamples(testsupport::readFile(audio)), 16000u / 2) << "speech, not silence";
}

// A damaged language file (the real English data with random blocks in it) would end the program in
// tesseract's loading, with either recognition engine: it is tried in OndixCheck and never loaded,
// so each reading gives the usual "no text" and the program goes on, also the second time.
struct DamagedDataCase {
    const char* name;
    int engine;         // [OCR] engine: 1 the program's tesseract module, 0 the helper library's
    bool inProgramFolder;  // the data in the program folder's tessdata, else named by TESSDATA_PREFIX
};

class DamagedRecognitionData : public ::testing::TestWithParam<DamagedDataCase> {};

TEST_P(DamagedRecognitionData, EachReadingFailsCleanlyAndTheProgramStays) {
    const DamagedDataCase& c = GetParam();
    apptest::AppSandbox box;
    const std::string page = box.dir / "page.avi";
    MakePageClip(page, box.dir / "page.png", {"Hello there"});
    PrepareReading(box, page, true);
    box.WriteUserSettings("[Camera]\r\nautoPlay=1\r\nmuteVoice=1\r\n[OCR]\r\nengine=" + std::to_string(c.engine) +
                          "\r\n[OCR/Tesseract]\r\nlanguage=eng\r\n");
    const std::string data = c.inProgramFolder ? box.prog + "/tessdata" : box.dir / "tessdata";
    ASSERT_TRUE(testsupport::WriteDamagedEnglishData(data));
    box.extraEnv.push_back("TESSDATA_PREFIX=" + data);
    box.extraEnv.insert(box.extraEnv.end(), {"LANG=C.UTF-8", "LANGUAGE=", "LC_ALL="});
    apptest::AppProcess app(box, {});
    std::string camera;
    ASSERT_TRUE(OpenCameraWindow(box, app, "page.avi", camera));
    for (int reading = 1; reading <= 2; ++reading) {
        // The check of a language file may take up to its own bound (two minutes) on a busy machine.
        ASSERT_TRUE(PressUntilTraced(box, camera, "o", "camera no text recognised", reading,
                                     testsupport::scaledBound(std::chrono::seconds(150))))
            << "reading " << reading << "\n" << app.Output();
    }
    EXPECT_EQ(box.CountTrace("camera text recognised"), 0);
    EXPECT_FALSE(app.WaitExit(std::chrono::milliseconds(0)).has_value()) << app.Output();
    EXPECT_NE(app.Output().find("recognition data " + data + "/eng.traineddata is damaged"), std::string::npos)
        << app.Output();
}

INSTANTIATE_TEST_SUITE_P(Engines, DamagedRecognitionData,
                         ::testing::Values(DamagedDataCase{"ProgramsOwnModule", 1, true},
                                           DamagedDataCase{"HelperLibrary", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });
