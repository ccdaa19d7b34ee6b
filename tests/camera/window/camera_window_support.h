// What the camera window tests share: clips standing in for cameras, keys and clicks sent to the
// window, settings read back, screenshots, and the window reading with scripted recognition and
// speech.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "../../shell/app/app_gui_support.h"
#include "camera/OndixViewer.h"
#include "camera/capture/CameraCapture.h"
#include "camera/reading/ReadingServices.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera_test_support.h"
#include "features/common/Translated.h"
#include "platform/camera/camera.h"
#include "scripted_reading.h"
#include "shell/config/ConfigStore.h"

namespace camerawindowtest {

using apptest::PumpFor;
using apptest::PumpUntil;

struct ClipWindowEnv {
    ClipWindowEnv() : env(testsupport::binDir()) {
        first = env.dir / "first.avi";
        second = env.dir / "second.avi";
        cameratest::MakeClip(first, 320, 240, 4, 30);
        cameratest::MakeClip(second, 160, 120, 4, 30);
        platform::setCamera(platform::makeSystemCamera());
    }
    void Clips(const std::string& value) { clips = std::make_unique<testsupport::ScopedEnv>("ONDIX_CAMERA_CLIPS", value); }
    cameratest::CameraTestEnv env;
    std::string first, second;
    std::unique_ptr<testsupport::ScopedEnv> clips;
};

// The status line's text as it was given: where the line was wrapped to fit, its breaks are the
// blanks they stand for.
inline wxString StatusLine(OndixViewer* window) {
    wxString text = window->statusText->GetLabel();
    text.Replace("\n", " ");
    return text;
}

inline long ReadLong(const char* key, long fallback = -999) {
    std::int32_t value = 0;
    return ReadConfigLong(key, value, 0) ? value : fallback;
}

// Captures the window as shown on the screen, found by its title.
inline void Screenshot(wxTopLevelWindow* window, const std::string& name) {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
    testsupport::makeDirs(folder);
    auto found = testsupport::runProcess(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + window->GetTitle().utf8_string() + "$"},
        std::chrono::seconds(10));
    ASSERT_EQ(found.exitCode, 0) << found.output;
    std::string id = found.output;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    id = id.substr(id.rfind('\n') == std::string::npos ? 0 : id.rfind('\n') + 1);
    const std::string path = folder + "/" + name + ".png";
    auto shot = testsupport::runProcess({"import", "-window", id, path}, std::chrono::seconds(20));
    EXPECT_EQ(shot.exitCode, 0) << shot.output;
}

inline void Key(OndixViewer* window, int code, bool shift = false, std::uint32_t hardwareKey = 0) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_shiftDown = shift;
    event.m_rawFlags = hardwareKey;
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

// The JPEG files in a folder.
inline std::size_t JpegsIn(const std::string& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".jpg") ++count;
    return count;
}

inline void Click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// The camera window reading with scripted recognition and speech.
struct ScriptedWindow {
    explicit ScriptedWindow(bool autoPlay = false) {
        clips.Clips(clips.first);
        WriteConfigLong("/Camera/autoPlay", autoPlay ? 1 : 0);
        SetCameraReadingServices(reading);
        reading->SetResult(cameratest::ResultOfLines({L"alpha beta gamma", L"delta epsilon"}));
        window = OndixViewer::GetInstance();
        window->Show();
    }
    ~ScriptedWindow() {
        if (OndixViewer::Existing()) OndixViewer::Existing()->Close(true);
        PumpFor(std::chrono::milliseconds(50));
        SetCameraReadingServices(nullptr);
    }
    int State() const { return window->renderer->readingState; }
    bool WaitState(int state) {
        return PumpUntil([&] { return window->renderer && window->renderer->readingState == state; });
    }
    bool WaitStatus(const char* id) {
        const wxString text = Translated(id);
        return PumpUntil([&] { return StatusLine(window) == text; });
    }
    // O recognises the shown picture; the window's part of the state change comes from the event loop.
    bool Recognise() {
        if (!PumpUntil([&] { return window->PaintedImageSize().x > 0; })) return false;
        Key(window, 'O');
        return PumpUntil([&] { return window->capture->textHold && window->renderer->readingState >= READING_READY; });
    }
    // The spoken "Play" has been heard: the reading speaks the line it waited for.
    bool HearPlay() {
        const std::wstring play = TranslatedWide("재생");
        if (!PumpUntil([&] {
                const auto spoken = reading->Spoken();
                return !spoken.empty() && spoken.back() == play && reading->Current().end;
            }))
            return false;
        return reading->FireEnd();
    }
    bool SlotHolds(wxWindow* button) const {
        wxSizerItem* item = window->buttonRow->GetItem(std::size_t(17));
        return item && item->GetWindow() == button && button->IsShown();
    }

    ClipWindowEnv clips;
    std::shared_ptr<cameratest::ScriptedReading> reading = std::make_shared<cameratest::ScriptedReading>();
    OndixViewer* window = nullptr;
};

}  // namespace camerawindowtest
