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
    ASSERT_EQ(::symlink((testsupport::binDir() + "/libOndixVideo.so").c_str(), (box.prog + "/libOndixVideo.so").c_str()), 0);
    const std::string page = box.dir / "page.avi", second = box.dir / "second.avi";
    MakePageClip(page, box.dir / "page.png", {"The quick brown fox", "jumps over the lazy dog"});
    MakePageClip(second, box.dir / "second.png", {"Second camera"});
    // Speech lands in a file; the reading starts by itself, statuses are not spoken; tesseract
    // reads English.
    const std::string audio = box.home + "/speech.raw";
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"" + audio + "\"; format \"raw\" }\n");
    box.WriteUserSettings(
        "[Camera]\r\nautoPlay=1\r\nmuteVoice=1\r\n[OCR]\r\nengine=1\r\n[OCR/Tesseract]\r\nlanguage=eng\r\n");
    box.extraEnv = {"ONDIX_CAMERA_CLIPS=" + page + ":" + second, "JACK_NO_START_SERVER=1",
                    "XDG_CONFIG_HOME=" + box.home + "/.config"};
    apptest::AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown")) << app.Output();

    // The dashboard's first button, focused when it opens, is the camera's.
    std::string dashboard, camera;
    ASSERT_TRUE(WaitForWindow("Ondix", dashboard)) << app.Output();
    ASSERT_TRUE(Keys(dashboard, "space"));
    ASSERT_TRUE(WaitForWindow("page.avi", camera)) << app.Output();
    Screenshot(camera, "camera-e2e-page");
    ASSERT_TRUE(Keys(camera, "equal"));
    Screenshot(camera, "camera-e2e-magnified");

    // O: recognised, both lines handed to speech in turn, the speech played into the file.
    const std::size_t before = testsupport::readFile(audio).size();
    ASSERT_TRUE(Keys(camera, "o"));
    ASSERT_TRUE(box.WaitForTrace("camera text recognised", 1, std::chrono::seconds(60))) << app.Output();
    auto readLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& l : box.TraceLines())
            if (l.rfind("camera reads ", 0) == 0) lines.push_back(l.substr(13));
        return lines;
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return readLines().size() >= 2; }, std::chrono::seconds(60)))
        << "the second line follows when the first has been heard\n" << app.Output();
    EXPECT_NE(readLines()[0].find("quick brown fox"), std::string::npos) << readLines()[0];
    EXPECT_NE(readLines()[1].find("lazy dog"), std::string::npos) << readLines()[1];
    // The end of the reading comes once both lines have been heard: about two seconds of speech
    // for nine words.
    ASSERT_TRUE(box.WaitForTrace("camera reading ended", 1, std::chrono::seconds(60))) << app.Output();
    // The view went to the words as they were heard, the first line's before the second's.
    std::vector<std::string> followed;
    for (const std::string& l : box.TraceLines())
        if (l.rfind("camera follows ", 0) == 0) followed.push_back(l.substr(15));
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
    ASSERT_TRUE(Keys(secondWindow.empty() ? camera : secondWindow, "s"));
    const std::string pictures = box.home + "/Pictures";
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            for (const std::string& name : FilesIn(pictures))
                if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") return true;
            return false;
        },
        std::chrono::seconds(20)))
        << pictures;
}
