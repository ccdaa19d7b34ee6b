// The camera window as a user meets it on a desktop with a window manager (evilwm): opened the way
// the dashboard opens it, keys typed and clicks made through the X server (xdotool), and what the
// screen shows read back by tesseract: keys with the panels hidden, the first status, the camera
// error in front, a camera that stops while it plays, snapshot keys before the first frame, and
// where the first window opens.
#include <clocale>
#include <filesystem>
#include <sstream>
#include <thread>
#include <string>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "OndixApp.h"
#include "platform/real/x11/x11_services.h"
#include "camera_window_support.h"
#include "shell/app/OndixConductor.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/OndixDialog.h"
#include "../../platform/screen/x11_test_support.h"

using namespace camerawindowtest;

namespace {

// A window manager that manages the windows from their start, the program's texts in English, and
// the main frame that opens the camera window as the dashboard's camera button does.
class Desktop {
public:
    Desktop() {
        std::setlocale(LC_CTYPE, "C.UTF-8");  // the program reads its message ids as UTF-8
        catalog = cameratest::UseCatalog("en");
        managed = manager.running() && PumpUntil([] {
            return testsupport::runProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
                   std::string::npos;
        });
        platform::setWindows(platform::makeX11Windows());  // as the program asks the window manager
        conductor = new OndixConductor("Ondix", wxDefaultPosition, wxDefaultSize);
        apptest::App()->mainFrame = conductor;
        SetThreadEventTarget(conductor);
        SetCameraReadingServices(reading);
    }
    ~Desktop() {
        if (OndixViewer::Existing()) OndixViewer::Existing()->Close(true);
        PumpFor(std::chrono::milliseconds(50));
        SetCameraReadingServices(nullptr);
    }
    // The camera window as the camera request opens it, once it is on the screen.
    OndixViewer* OpenCamera() {
        QueueThreadEvent(CONDUCTOR_EVT_OPEN_CAMERA);
        OndixViewer* window = nullptr;
        PumpUntil([&] {
            window = OndixViewer::Existing();
            return window && window->IsShownOnScreen();
        });
        return window;
    }

    x11test::WindowManager manager;
    bool catalog = false;
    bool managed = false;
    OndixConductor* conductor = nullptr;
    std::shared_ptr<cameratest::ScriptedReading> reading = std::make_shared<cameratest::ScriptedReading>();
};

// Waits (bounded) until the window has the keyboard, as the X server and the toolkit both see it
// (a window manager may move the focus while this process is busy and has not heard of it yet).
bool HasKeyboard(wxTopLevelWindow* window) {
    return PumpUntil([&] {
        std::string focused;
        x11test::xdotool({"getwindowfocus", "getwindowname"}, &focused);
        while (!focused.empty() && (focused.back() == '\n' || focused.back() == ' ')) focused.pop_back();
        return window->IsActive() && focused == window->GetTitle().utf8_string();
    });
}

// Types keys (xdotool key names, blank-separated) on whatever has the keyboard focus, as a user does.
bool Type(const std::string& keys) {
    std::vector<std::string> args{"key", "--delay", "40"};
    std::istringstream names(keys);
    for (std::string name; names >> name;) args.push_back(name);
    return x11test::xdotool(args) == 0;
}

// Clicks a mouse button at a point of the screen. The pointer goes to a neighbouring point first:
// a synchronous move waits for the pointer to move, which it never does when it is already there.
bool ClickAt(wxPoint at, int button) {
    return x11test::xdotool({"mousemove", std::to_string(at.x + 1), std::to_string(at.y + 1), "mousemove", "--sync",
                             std::to_string(at.x), std::to_string(at.y), "click", std::to_string(button)}) == 0;
}

wxPoint CentreOf(wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// The text tesseract reads in a picture.
std::string TextIn(const std::string& png) {
    // One thread: tesseract's threads spin while they wait, which on a busy machine takes minutes.
    return testsupport::runProcess({"tesseract", png, "-", "--psm", "6"}, std::chrono::seconds(60), {"OMP_THREAD_LIMIT=1"})
        .output;
}

// The text tesseract reads in a picture of the status line: its pure green letters (and their
// smoothed edges, darker pure green) made black on white first; the picture around the line, whose
// greens are never pure, and the line's own black become white, with a white margin.
std::string StatusTextIn(const std::string& png) {
    const std::string plain = png + ".plain.png";
    if (testsupport::runProcess({"convert", png, "-fx", "(g > 0.5 && r < 0.1 && b < 0.1) ? 0 : 1", "-bordercolor",
                                 "white", "-border", "20", plain},
                                std::chrono::seconds(60))
            .exitCode != 0)
        return {};
    return TextIn(plain);
}

// A picture of a rectangle of the screen as the X server shows it (a picture of the whole screen,
// cut), taken by a tool of its own. This process waits for it: while it waits, nothing it shows
// can change or go. (A copy of the screen made through the toolkit in this process was seen to
// keep showing one old picture of the window.)
bool PictureOfScreen(const wxRect& rect, const std::string& png) {
    const std::string geometry = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                                 std::to_string(rect.x) + "+" + std::to_string(rect.y);
    return testsupport::runProcess({"import", "-window", "root", "-crop", geometry, png}, std::chrono::seconds(20))
               .exitCode == 0;
}

// The text tesseract reads in a rectangle of the screen.
std::string TextOnScreen(const wxRect& rect) {
    testsupport::TempDir dir("ondix-screen");
    const std::string png = dir / "screen.png";
    return PictureOfScreen(rect, png) ? TextIn(png) : std::string();
}

// Waits (bounded) until tesseract reads `words`, and not `absent` when given, in the window's place
// on the screen.
bool ScreenShows(wxWindow* window, const std::string& words, std::string& seen, const char* absent = nullptr) {
    return PumpUntil([&] {
        PumpFor(std::chrono::milliseconds(300));
        seen = TextOnScreen(window->GetScreenRect());
        return seen.find(words) != std::string::npos && (!absent || seen.find(absent) == std::string::npos);
    }, std::chrono::seconds(40));
}

bool SameBitmap(const wxBitmap& a, const wxBitmap& b) {
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return x.IsOk() && y.IsOk() && x.GetSize() == y.GetSize() &&
           std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}

}  // namespace

TEST(CameraWindowDesktop, TypedKeysActWithThePanelsHiddenFromTheStartAndByRightClicks) {
    Desktop desktop;
    ASSERT_TRUE(desktop.managed);
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    desktop.reading->SetResult(cameratest::ResultOfLines({L"alpha beta"}));
    WriteConfigLong("/Window/menuState", 1);
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    ASSERT_FALSE(window->PanelsShown());
    ASSERT_TRUE(HasKeyboard(window));
    auto level = [&] { return ZoomLevelOf(window->renderer->View().quad.zoom); };

    struct Case {
        const char* keys;
        std::function<bool()> done;
    };
    auto typedKeysAct = [&] {
        int zoom = level();
        const int colour = window->renderer->View().colourMode;
        const std::size_t recognised = desktop.reading->Pngs().size();
        const Case cases[] = {
            {"w", [&] { return level() == zoom + 1; }},
            {"c", [&] { return window->renderer->View().colourMode == (colour + 1) % 11; }},
            {"space", [&] { return window->capture->frozen.load(); }},
            {"space", [&] { return !window->capture->frozen.load(); }},
            {"Return", [&] { return level() == 0 || level() == window->renderer->View().restoreZoomLevel; }},
            {"o", [&] { return window->renderer->readingState == READING_READY; }},
            {"Escape", [&] { return window->renderer->readingState == READING_IDLE && !window->capture->textHold; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            zoom = level();
            ASSERT_TRUE(Type(c.keys));
            EXPECT_TRUE(PumpUntil(c.done));
        }
        EXPECT_EQ(desktop.reading->Pngs().size(), recognised + 1) << "O recognised the picture";
    };
    {
        SCOPED_TRACE("hidden from the start");
        typedKeysAct();
    }
    const wxPoint picture = CentreOf(window);
    ASSERT_TRUE(ClickAt(picture, 3));
    ASSERT_TRUE(PumpUntil([&] { return window->PanelsShown(); }));
    EXPECT_EQ(ReadLong("/Window/menuState"), 0);
    {
        SCOPED_TRACE("shown by a right click");
        typedKeysAct();
    }
    ASSERT_TRUE(ClickAt(picture, 3));
    ASSERT_TRUE(PumpUntil([&] { return !window->PanelsShown(); }));
    EXPECT_EQ(ReadLong("/Window/menuState"), 1);
    {
        SCOPED_TRACE("hidden by a right click");
        typedKeysAct();
    }
}

TEST(CameraWindowDesktop, TheFirstStatusShowsItsTextWithTheVoiceMuted) {
    Desktop desktop;
    ASSERT_TRUE(desktop.catalog);
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    SetCameraMuteVoice(true);
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    ASSERT_TRUE(HasKeyboard(window));
    // Pictures taken while it shows (it goes after two seconds), read afterwards. On a loaded machine
    // the two seconds may pass before a painted picture was taken: the key is pressed again, each
    // press showing the next level's status.
    testsupport::TempDir dir("ondix-status");
    std::vector<std::string> pictures;
    std::vector<wxString> labels;
    std::string seen;
    bool read = false;
    int firstPicturedPress = -1;  // the press whose status the first picture shows
    for (int press = 0; press < 3 && !read; ++press) {
        ASSERT_TRUE(Type("w"));
        const std::size_t first = pictures.size();
        PumpUntil([&] {
            if (!window->statusText->IsShown()) return pictures.size() > first;
            PumpFor(std::chrono::milliseconds(150));  // the toolkit paints what it was told to show
            if (!window->statusText->IsShown()) return pictures.size() > first;
            const std::string png = dir / ("status" + std::to_string(pictures.size()) + ".png");
            // With a margin: tesseract loses text that touches a picture's edge.
            if (PictureOfScreen(window->statusText->GetScreenRect().Inflate(16), png)) {
                pictures.push_back(png);
                labels.push_back(StatusLine(window));
            }
            return pictures.size() >= first + 8;
        }, std::chrono::seconds(20));
        if (firstPicturedPress < 0 && pictures.size() > first) firstPicturedPress = press;
        for (std::size_t i = first; i < pictures.size() && !read; ++i) {
            seen += StatusTextIn(pictures[i]);
            read = seen.find("Zoom") != std::string::npos;
        }
        // The window waits for its status to go before the next press shows a new one.
        PumpUntil([&] { return !window->statusText->IsShown(); }, std::chrono::seconds(10));
    }
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(labels.front(), wxString::Format("Zoom in, level %d", firstPicturedPress + 1));
    EXPECT_TRUE(read) << pictures.size() << " pictures: " << seen;
    EXPECT_TRUE(desktop.reading->Spoken().empty()) << "muted";
}

// With the panels hidden, "=" shows the first zoom status: it stands whole on the screen (inside the
// screen and the window) and is read whole, level number and all, at the window's first size and
// at a narrow one. The suite runs this on screens of 1280x1024 and 1024x768 as well.
TEST(CameraWindowDesktop, TheStatusStandsWholeOnTheScreen) {
    Desktop desktop;
    ASSERT_TRUE(desktop.catalog);
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    SetCameraMuteVoice(true);
    WriteConfigLong("/Window/menuState", 1);
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    ASSERT_FALSE(window->PanelsShown());
    ASSERT_TRUE(HasKeyboard(window));
    const wxRect screen = wxDisplay(0u).GetGeometry();
    testsupport::TempDir dir("ondix-status");
    auto words = [](std::string text) {
        std::istringstream in(text);
        std::string all, word;
        while (in >> word) all += (all.empty() ? "" : " ") + word;
        return all;
    };
    for (const wxSize size : {wxSize(), wxSize(520, 420)}) {
        SCOPED_TRACE(size.x);
        if (size.x > 0) {
            window->SetSize(size);
            ASSERT_TRUE(PumpUntil([&] { return window->GetSize() == size; }));
        }
        // A picture of it while it shows (it goes after two seconds); on a loaded machine the two
        // seconds may pass first: the key is pressed again, each press showing the next level.
        std::string seen, label;
        bool whole = false;
        for (int press = 0; press < 3 && !whole; ++press) {
            PumpUntil([&] { return !window->statusText->IsShown(); }, std::chrono::seconds(10));
            ASSERT_TRUE(Type("equal"));
            ASSERT_TRUE(PumpUntil([&] { return window->statusText->IsShown(); }));
            PumpFor(std::chrono::milliseconds(150));  // the toolkit paints what it was told to show
            if (!window->statusText->IsShown()) continue;
            const wxRect status = window->statusText->GetScreenRect();
            label = words(window->statusText->GetLabel().utf8_string());
            EXPECT_TRUE(screen.Contains(status)) << status.x << "," << status.y << " " << status.width << "x"
                                                 << status.height << " on " << screen.width << "x" << screen.height;
            EXPECT_TRUE(window->GetScreenRect().Contains(status));
            const std::string png = dir / "status.png";
            // With a margin (tesseract loses text that touches a picture's edge), kept on the screen.
            wxRect around = wxRect(status).Inflate(16);
            around.Intersect(screen);
            if (!window->statusText->IsShown() || !PictureOfScreen(around, png)) continue;
            seen = words(StatusTextIn(png));
            whole = !label.empty() && seen == label;
        }
        EXPECT_EQ(label.rfind("Zoom in, level ", 0), 0u) << label;
        EXPECT_TRUE(whole) << "read \"" << seen << "\" for \"" << label << "\"";
    }
}

TEST(CameraWindowDesktop, NoCameraShowsTheErrorInFrontWithTheKeyboard) {
    Desktop desktop;
    ASSERT_TRUE(desktop.catalog);
    ClipWindowEnv clips;
    clips.Clips(clips.env.dir / "missing.avi");
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, -1);
    auto* dialog = static_cast<OndixErrorDialog*>(window->errorDialog);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
    EXPECT_FALSE(dialog->showsInformation) << "the error picture";
    EXPECT_EQ(dialog->GetMessageText(), "No camera could be found.\nCode : -1");
    std::string seen;
    EXPECT_TRUE(ScreenShows(dialog, "No camera could be found", seen)) << seen;
    ASSERT_TRUE(HasKeyboard(dialog));

    // Return answers it: the dialog goes and the window has the keyboard again.
    ASSERT_TRUE(Type("Return"));
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
    EXPECT_TRUE(HasKeyboard(window));
}

TEST(CameraWindowDesktop, AFailedChangeShowsTheErrorInFrontAndAnotherOneRaisesItWithoutTheCode) {
    Desktop desktop;
    ASSERT_TRUE(desktop.catalog);
    ClipWindowEnv clips;
    clips.Clips(clips.first + ":" + clips.env.dir / "gone.avi" + ":" + clips.env.dir / "gone too.avi");
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);
    auto* dialog = static_cast<OndixErrorDialog*>(window->errorDialog);
    ASSERT_TRUE(HasKeyboard(window));

    // keypad 0 (Num Lock off): the next camera cannot be opened.
    ASSERT_TRUE(Type("KP_Insert"));
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
    EXPECT_EQ(window->cameraError, -1);
    EXPECT_EQ(dialog->GetMessageText(), "No camera could be found.\nCode : -1");
    std::string seen;
    EXPECT_TRUE(ScreenShows(dialog, "Code", seen)) << seen;
    EXPECT_TRUE(HasKeyboard(dialog));

    // The Change button, clicked while the dialog is up: the next camera fails too; the dialog comes
    // to the front again with the message alone.
    wxWindow* change = nullptr;
    for (wxWindow* child : window->bottomPanel->GetChildren())
        if (child->GetLabel() == Translated("카메라변경")) change = child;
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(ClickAt(CentreOf(change), 1));
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetMessageText() == "No camera could be found."; }));
    EXPECT_TRUE(ScreenShows(dialog, "No camera could be found", seen, "Code")) << seen;
    EXPECT_TRUE(HasKeyboard(dialog)) << "although the pointer is over the camera window";
}

TEST(CameraWindowDesktop, ACameraThatStopsWhilePlayingIsToldAndTheChangeOpensItAgain) {
    Desktop desktop;
    ASSERT_TRUE(desktop.catalog);
    ClipWindowEnv clips;
    const std::string clip = clips.env.dir / "desk.avi";
    ASSERT_TRUE(cameratest::MakeNoisyClip(clip));
    clips.Clips(clip);
    SetCameraMuteVoice(true);  // the stop is said all the same
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    ASSERT_TRUE(SameBitmap(window->freezeButton->GetBitmapLabel(), window->freezeImage));
    ASSERT_TRUE(HasKeyboard(window));

    // The clip is cut short while it plays, as a camera that is pulled out.
    std::filesystem::resize_file(clip, 0);
    const wxString stopped = Translated("카메라멈춤");
    ASSERT_TRUE(PumpUntil([&] { return StatusLine(window) == stopped; }, std::chrono::seconds(20)));
    EXPECT_TRUE(PumpUntil([&] {
        const auto spoken = desktop.reading->Spoken();
        return std::find(spoken.begin(), spoken.end(), stopped.ToStdWstring()) != spoken.end();
    }));
    EXPECT_EQ(window->cameraError, -1);
    ASSERT_NE(window->capture, nullptr);
    EXPECT_TRUE(window->capture->failed) << "kept as a capture that failed, so that keypad 0 works";
    EXPECT_TRUE(SameBitmap(window->freezeButton->GetBitmapLabel(), window->freezePressedImage))
        << "the picture stands still";
    auto* dialog = static_cast<OndixErrorDialog*>(window->errorDialog);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
    std::string seen;
    EXPECT_TRUE(ScreenShows(dialog, "No camera could be found", seen)) << seen;
    ASSERT_TRUE(HasKeyboard(dialog));

    // OK; Space then says nothing of a live view; keypad 0 opens the camera again once it is back.
    ASSERT_TRUE(Type("Return"));
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
    ASSERT_TRUE(HasKeyboard(window));
    ASSERT_TRUE(cameratest::MakeNoisyClip(clip));
    const std::size_t before = desktop.reading->Spoken().size();
    ASSERT_TRUE(Type("space KP_Insert"));
    EXPECT_TRUE(PumpUntil([&] { return window->cameraError == 0 && window->capture && !window->renderer->suspended; }));
    ASSERT_TRUE(PumpUntil([&] { return desktop.reading->Spoken().size() > before; }));
    EXPECT_EQ(desktop.reading->Spoken()[before], Translated("카메라변경").ToStdWstring()) << "and nothing before it";
    EXPECT_EQ(window->GetTitle(), "desk.avi");
}

TEST(CameraWindowDesktop, SnapshotAndScanKeysWithoutAPictureDoNothingLater) {
    Desktop desktop;
    cameratest::CameraTestEnv env(testsupport::binDir());
    env.camera->setDevices({cameratest::MakeDevice("Desk camera", "/dev/video-desk")});
    const std::string pictures = env.dir / "Pictures";
    testsupport::makeDirs(pictures);
    env.paths->setPicturesFolder(pictures);
    desktop.reading->SetResult(cameratest::ResultOfLines({L"alpha"}));
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);

    // The camera runs but has not sent a picture yet. W after S and O tells when they were handled.
    ASSERT_TRUE(HasKeyboard(window));
    ASSERT_TRUE(Type("s o w"));
    ASSERT_TRUE(PumpUntil([&] { return ZoomLevelOf(window->renderer->View().quad.zoom) == 1; }));
    // Now pictures come, as from a camera; the first pass that draws one serves what waits.
    std::atomic<bool> streaming{true};
    std::thread camera([&] {
        const std::vector<std::uint8_t> frame = cameratest::Pattern(64, 48);
        while (streaming) {
            env.camera->pushFrame(frame, 64, 48);
            env.camera->waitDelivered();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the camera's pace
        }
    });
    EXPECT_TRUE(PumpUntil([&] { return window->renderer->FramesDrawn() > 0; }));
    EXPECT_EQ(JpegsIn(pictures), 0u);
    EXPECT_TRUE(desktop.reading->Pngs().empty());

    ASSERT_TRUE(Type("s"));
    EXPECT_TRUE(PumpUntil([&] { return JpegsIn(pictures) == 1; }));
    streaming = false;
    camera.join();
}

TEST(CameraWindowDesktop, TheFirstWindowFillsTheScreenAndIsStoredSo) {
    Desktop desktop;
    ASSERT_TRUE(desktop.managed);
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = desktop.OpenCamera();
    ASSERT_NE(window, nullptr);
    wxRect inner = wxDisplay(0u).GetGeometry();
    inner.Deflate(2);  // the window manager's border
    EXPECT_TRUE(PumpUntil([&] { return window->IsMaximized() && window->GetRect().Contains(inner); }))
        << window->GetRect().x << "," << window->GetRect().y << " " << window->GetRect().width << "x"
        << window->GetRect().height;
    EXPECT_TRUE(PumpUntil([&] { return ReadLong("/Window/state") == 0; })) << "stored as maximised";
}
