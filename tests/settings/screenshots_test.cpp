// Screenshots of the settings pages in Korean and Spanish (and the General page with every
// font doubled), saved under the build folder (ONDIX_SCREENSHOT_DIR) for a person to look at. The
// test checks only that each was captured.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "account/OndixAccount.h"
#include "settings/SettingsPageList.h"
#include "settings_test_env.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;

namespace {

std::string ScreenshotDir() {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    return dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
}

void CapturePages(const std::string& language, const std::string& suffix) {
    SettingsEnv env(language);
    testsupport::makeDirs(env.programFolder() + "/tessdata");
    testsupport::writeFile(env.programFolder() + "/tessdata/langs.json",
                           R"({"items": [{"code": "eng", "name": "English", "file": [{"path": "/tessdata", "name": "eng.traineddata"}]},
                                         {"code": "kor", "name": "Korean"}, {"code": "spa", "name": "Spanish"}]})");
    env.Start();
    WriteConfigLong("/OCR/engine", 1);
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("token");
        account->signedIn.Set(true);
        account->userName.Set("reader@example.com");
        account->userDisplayName.Set("Min-jun");
    }
    env.ShowWindow();
    OndixSettings* window = env.Window();
    testsupport::makeDirs(ScreenshotDir());
    const std::pair<int, const char*> pages[] = {
        {kGeneralPage, "general"}, {kShortcutPage, "shortcut"}, {kCameraPage, "camera"}, {kHighlightPage, "highlight"},
        {kTextPage, "text"},       {kMagnifierPage, "magnifier"}, {kVoicePage, "voice"}, {kOcrPage, "ocr"},
        {kProfilePage, "profile"}};
    for (const auto& [index, name] : pages) {
        if (!suffix.empty() && index != kGeneralPage && index != kHighlightPage) continue;
        env.SelectPage(index);
        if (index == kGeneralPage) window->ShowUpdateState(0);
        window->Raise();
        PumpFor(std::chrono::milliseconds(500));
        const wxRect rect = window->GetScreenRect();
        const std::string path = ScreenshotDir() + "/settings_" + name + "_" + language + suffix + ".png";
        auto shot = testsupport::runProcess({"import", "-window", "root", "-crop",
                                             wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y).utf8_string(),
                                             path},
                                            std::chrono::seconds(20));
        EXPECT_EQ(shot.exitCode, 0) << shot.output;
        EXPECT_TRUE(testsupport::fileExists(path)) << path;
    }
}

std::string LargeFontsSuffix() { return std::getenv("ONDIX_LARGE_FONTS") ? "_large_fonts" : ""; }

}  // namespace

TEST(Screenshots, GeneralOcrProfileKorean) { CapturePages("ko", LargeFontsSuffix()); }
TEST(Screenshots, GeneralOcrProfileSpanish) { CapturePages("es", LargeFontsSuffix()); }
