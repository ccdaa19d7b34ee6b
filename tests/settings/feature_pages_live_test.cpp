// The camera, larger-text, magnifier and voice pages: what each control stores and what reaches
// the running feature, the font-face dialog, the device list, audio ducking where the platform
// has none, and the camera window's mute flag.
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "alsa_file_device.h"
#include "camera/OndixViewer.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "platform/core/audio_ducking.h"
#include "platform/core/timer_queue.h"
#include "platform/fake/fake_audio_ducking.h"
#include "platform/fake/fake_magnification.h"
#include "reader/speech/OndixSpeech.h"
#include "settings/ColourChoice.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/FontFaceChoice.h"
#include "settings/pages/OndixCameraPage.h"
#include "settings/pages/OndixMagnifierPage.h"
#include "settings/pages/OndixTextPage.h"
#include "settings/pages/OndixVoicePage.h"
#include "settings/pages/OutputDeviceList.h"
#include "settings_test_env.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/OndixDialog.h"

using namespace settingstest;

namespace {

wxString StoredText(const char* key) {
    wxString value;
    ReadConfigString(key, value, "");
    return value;
}

// A slider event as the toolkit sends it.
void SliderEvent(wxSlider* slider, wxEventType type, int value) {
    slider->SetValue(value);
    wxScrollEvent event(type, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

struct ScopedFaceChooser {
    explicit ScopedFaceChooser(FontFaceChooser chooser) { SetFontFaceChooser(std::move(chooser)); }
    ~ScopedFaceChooser() { SetFontFaceChooser(nullptr); }
};
struct ScopedDevices {
    explicit ScopedDevices(std::vector<AudioDeviceEntry> devices) {
        SetAudioDeviceSource([devices] { return devices; });
    }
    ~ScopedDevices() { SetAudioDeviceSource(nullptr); }
};

std::shared_ptr<platform::FakeMagnification> FakeLens() {
    return std::dynamic_pointer_cast<platform::FakeMagnification>(platform::magnification());
}

// The settings window built again, so that its pages start from what the test stored.
void RebuildWindow() {
    DestroySettingsWindow();
    GetSettingsWindow();
}

// The modal dialog on screen, or null. dynamic_cast, not wxDynamicCast: the toolkit's macro
// converts its argument to the target type before it checks the type, an invalid downcast for
// every window that is not one.
wxDialog* ShownDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) return dialog;
    return nullptr;
}

}  // namespace

// ---- camera -------------------------------------------------------------------------------------

TEST(CameraPage, SwitchesStoreAndTheOpenWindowFollows) {
    SettingsEnv env("ko");
    env.Start();
    WriteConfigLong("/Camera/hidePIP", 7);
    RebuildWindow();
    env.ShowWindow();
    env.SelectPage(kCameraPage);
    auto* page = env.PageAt<OndixCameraPage>(kCameraPage);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hidePipCheck->GetValue());  // above 0 is ticked
    EXPECT_FALSE(page->muteGuidanceCheck->GetValue());

    struct Case {
        wxCheckBox* box;
        bool value;
        const char* key;
    };
    const Case cases[] = {
        {page->hidePipCheck, false, "/Camera/hidePIP"},  {page->hideGuidanceCheck, true, "/Camera/hideStatus"},
        {page->autoPlayCheck, true, "/Camera/autoPlay"}, {page->autoPlayCheck, false, "/Camera/autoPlay"},
        {page->muteGuidanceCheck, true, "/Camera/muteVoice"}, {page->gestureAiCheck, true, "/Camera/AI"},
    };
    // No camera window open: only stored, no notice.
    ASSERT_EQ(App()->cameraWindow, nullptr);
    for (const Case& k : cases) {
        SetCheck(k.box, k.value);
        EXPECT_EQ(Stored(k.key), k.value ? 1 : 0) << k.key;
    }
    Pump();
    EXPECT_EQ(env.MessageText(), "");

    // A camera window open: mute follows at once, the gesture switch shows the notice either way.
    OndixViewer* viewer = OndixViewer::GetInstance();
    ASSERT_NE(viewer, nullptr);
    App()->cameraWindow = viewer;
    viewer->muted = false;
    SetCheck(page->muteGuidanceCheck, true);
    EXPECT_TRUE(viewer->muted.load());
    SetCheck(page->muteGuidanceCheck, false);
    EXPECT_FALSE(viewer->muted.load());
    EXPECT_EQ(Stored("/Camera/muteVoice"), 0);
    for (bool tick : {false, true}) {
        SetCheck(page->gestureAiCheck, tick);
        EXPECT_EQ(Stored("/Camera/AI"), tick ? 1 : 0);
        ASSERT_TRUE(PumpUntil([&] { return env.MessageText() == _("AI설정알림"); })) << tick;
        EXPECT_TRUE(env.MessageIsInformation());
        App()->messageDialog->Hide();
    }
    App()->cameraWindow = nullptr;
    viewer->Destroy();
    Pump();
}

// ---- larger text --------------------------------------------------------------------------------

TEST(TextPage, ControlsStoreAndReachTheLiveWindow) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kTextPage);
    auto* page = env.PageAt<OndixTextPage>(kTextPage);
    ASSERT_NE(page, nullptr);
    OndixLargerText* window = Controller()->largerText.load();
    ASSERT_NE(window, nullptr);

    // Nothing stored: the defaults.
    EXPECT_TRUE(page->textPointerCheck->GetValue());
    EXPECT_TRUE(page->textCaretCheck->GetValue());
    EXPECT_FALSE(page->textFocusCheck->GetValue());
    EXPECT_TRUE(page->textImageCheck->GetValue());
    EXPECT_TRUE(page->textExtraInfoCheck->GetValue());
    EXPECT_EQ(page->textPositionRadio->GetSelection(), 0);
    EXPECT_EQ(page->fontButton->GetLabelText(), "Arial");
    EXPECT_EQ(page->fontButton->GetFont().GetFaceName(), "Arial");
    EXPECT_TRUE(page->autoHideCheck->GetValue());
    EXPECT_EQ(page->autoHideTimeSpin->GetValue(), 3);
    EXPECT_TRUE(page->autoHideTimeSpin->IsEnabled());

    // Check boxes: the stored bit set and the live field. Contents 7 never comes back.
    struct Case {
        wxCheckBox* box;
        bool value;
        const char* key;
        int stored;
        std::atomic<std::int32_t>* live;
    };
    const Case cases[] = {
        {page->textImageCheck, false, "/Text/contents", 4, &window->contents},
        {page->textImageCheck, true, "/Text/contents", 6, &window->contents},
        {page->textExtraInfoCheck, false, "/Text/contents", 2, &window->contents},
        {page->textFocusCheck, true, "/Text/readingMode", 7, &window->readingMode},
        {page->textPointerCheck, false, "/Text/readingMode", 6, &window->readingMode},
        {page->textCaretCheck, false, "/Text/readingMode", 4, &window->readingMode},
        {page->textFocusCheck, false, "/Text/readingMode", 0, &window->readingMode},
    };
    for (const Case& k : cases) {
        SetCheck(k.box, k.value);
        EXPECT_EQ(Stored(k.key), k.stored) << k.key << " " << k.box->GetLabel();
        EXPECT_EQ(k.live->load(), k.stored) << k.key;
    }

    // Position: stored, on the window, and the shown text marked for a new layout.
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        window->contentChanged = false;
    }
    ChooseRadio(page->textPositionRadio, 1);
    EXPECT_EQ(Stored("/Text/position"), 1);
    EXPECT_EQ(window->position.load(), 1);
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        EXPECT_TRUE(window->contentChanged);
    }

    // Auto hide: off disables the time, clears the window; the time spin stores and applies.
    window->SetContent(L"글자", 0, -1, L"", true, false);
    SetCheck(page->autoHideCheck, false);
    EXPECT_EQ(Stored("/Text/autoHide"), 0);
    EXPECT_EQ(window->autoHide.load(), 0);
    EXPECT_FALSE(page->autoHideTimeSpin->IsEnabled());
    EXPECT_FALSE(page->autoHideTimeLabel->IsEnabled());
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        EXPECT_TRUE(window->text.empty());
    }
    SetCheck(page->autoHideCheck, true);
    EXPECT_TRUE(page->autoHideTimeSpin->IsEnabled());
    window->SetContent(L"글자", 0, -1, L"", true, false);
    StepSpin(page->autoHideTimeSpin, 5);
    EXPECT_EQ(Stored("/Text/timeLimit"), 5);
    EXPECT_EQ(window->timeLimit.load(), 5);
    {
        platform::CriticalSectionLock guard(largerTextContentLock);
        EXPECT_TRUE(window->text.empty());
    }
}

TEST(TextPage, FontDialogStoresTheFaceItEndsWith) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kTextPage);
    auto* page = env.PageAt<OndixTextPage>(kTextPage);
    ASSERT_NE(page, nullptr);
    const wxArrayString faces = InstalledFaceNames();
    ASSERT_GE(faces.size(), 2u) << "the machine lists fewer than two font faces";
    const wxString other = faces[0] == "Arial" ? faces[1] : faces[0];

    // Seam: a chosen face is stored, applied and shown in itself.
    wxString offered;
    {
        ScopedFaceChooser chooser([&](wxWindow*, const wxString& initial) {
            offered = initial;
            return other;
        });
        Click(page->fontButton);
    }
    EXPECT_EQ(offered, "Arial");
    EXPECT_EQ(StoredText("/Text/fontFace"), other);
    EXPECT_EQ(page->fontButton->GetLabelText(), other);
    EXPECT_EQ(page->fontButton->GetFont().GetFaceName(), other);

    // The real dialog: Cancel re-stores the face it opened on; OK stores the selected row;
    // losing activation ends it as confirmed.
    struct Case {
        const char* what;
        std::function<void(wxDialog*)> act;
        wxString expected;
    };
    auto selectRow = [&](wxDialog* dialog, const wxString& face) {
        wxDataViewListCtrl* list = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* l = dynamic_cast<wxDataViewListCtrl*>(child)) list = l;
        ASSERT_NE(list, nullptr);
        list->SelectRow(faces.Index(face));
    };
    const Case cases[] = {
        {"cancel", [&](wxDialog* d) { selectRow(d, faces.Last()); d->EndModal(wxID_CANCEL); }, other},
        {"confirm", [&](wxDialog* d) { selectRow(d, faces.Last());
             wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
             ok.SetEventObject(d->FindWindow(wxID_OK));
             d->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok); }, faces.Last()},
        {"deactivated", [&](wxDialog* d) { selectRow(d, other);
             wxActivateEvent lost(wxEVT_ACTIVATE, false);
             lost.SetEventObject(d);
             d->GetEventHandler()->ProcessEvent(lost); }, other},
    };
    for (const Case& k : cases) {
        page->LoadSettings();
        bool acted = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (acted) return;
            if (wxDialog* dialog = ShownDialog()) {
                acted = true;
                k.act(dialog);
            }
        });
        poll.Start(20);
        Click(page->fontButton);  // modal until the case ends the dialog
        poll.Stop();
        EXPECT_TRUE(acted) << k.what;
        EXPECT_EQ(StoredText("/Text/fontFace"), k.expected) << k.what;
    }
}

// ---- magnifier ----------------------------------------------------------------------------------

TEST(MagnifierPage, ControlsStoreAndReachTheLiveLens) {
    SettingsEnv env("ko");
    env.Start();
    WriteConfigLong("/Magnifier/borderWidth", 30);  // shown clamped
    WriteConfigLong("/Magnifier/cursor", 5);        // any non-zero value is the screen edge
    RebuildWindow();
    env.ShowWindow();
    env.SelectPage(kMagnifierPage);
    auto* page = env.PageAt<OndixMagnifierPage>(kMagnifierPage);
    ASSERT_NE(page, nullptr);
    OndixMagnifier* magnifier = Controller()->magnifier.load();
    ASSERT_NE(magnifier, nullptr);
    auto fake = FakeLens();
    ASSERT_NE(fake, nullptr);

    EXPECT_TRUE(page->trackPointerCheck->GetValue());
    EXPECT_TRUE(page->trackCaretCheck->GetValue());
    EXPECT_FALSE(page->trackFocusCheck->GetValue());
    EXPECT_EQ(page->pointerMethodChoice->GetSelection(), 1);
    EXPECT_EQ(page->caretMethodChoice->GetSelection(), 0);
    EXPECT_TRUE(page->smoothEdgeCheck->GetValue());
    EXPECT_EQ(page->borderWidthSpin->GetValue(), 20);
    EXPECT_EQ(page->lensShapeRadio->GetSelection(), 0);

    // The lens is on while the page changes it.
    Controller()->magnifierOn = true;
    Controller()->MagnifierOn(0, false, false);
    ASSERT_TRUE(PumpUntil([&] { return !fake->lenses().empty(); }));
    const platform::MagnifierWindow lens = fake->lenses().front();

    struct CheckCase {
        wxCheckBox* box;
        bool value;
        int stored;
    };
    for (const CheckCase& k : {CheckCase{page->trackFocusCheck, true, 7}, CheckCase{page->trackPointerCheck, false, 6},
                               CheckCase{page->trackCaretCheck, false, 4}, CheckCase{page->trackFocusCheck, false, 0}}) {
        SetCheck(k.box, k.value);
        EXPECT_EQ(Stored("/Magnifier/trackingMode"), k.stored);
        EXPECT_EQ(magnifier->trackingMode.load(), k.stored);
    }
    Choose(page->caretMethodChoice, 1);
    EXPECT_EQ(Stored("/Magnifier/caret"), 1);
    EXPECT_EQ(magnifier->caretFollow.load(), 1);
    Choose(page->pointerMethodChoice, 0);
    EXPECT_EQ(Stored("/Magnifier/cursor"), 0);
    EXPECT_EQ(magnifier->pointerFollow.load(), 0);

    // Smoothing is switched on the running lens before the handler returns.
    SetCheck(page->smoothEdgeCheck, false);
    EXPECT_EQ(Stored("/Magnifier/smoothEdge"), 0);
    EXPECT_FALSE(fake->window(lens)->smoothing);
    SetCheck(page->smoothEdgeCheck, true);
    EXPECT_TRUE(fake->window(lens)->smoothing);

    StepSpin(page->borderWidthSpin, 7);
    EXPECT_EQ(Stored("/Magnifier/borderWidth"), 7);
    EXPECT_EQ(magnifier->borderWidth.load(), 7);
    ChooseRadio(page->lensShapeRadio, 1);
    EXPECT_EQ(Stored("/Magnifier/shape"), 1);
    EXPECT_EQ(magnifier->shape.load(), 1);
    // The lens becomes an ellipse at its next tracking step.
    EXPECT_TRUE(PumpUntil([&] {
        auto state = fake->window(lens);
        return state && state->regionShape == platform::RegionShape::Ellipse;
    }));
    // Not reloaded: the spin control and the radio box keep what the user set.
    WriteConfigLong("/Magnifier/borderWidth", 2);
    page->LoadSettings();
    EXPECT_EQ(page->borderWidthSpin->GetValue(), 7);

    // The colour dialog: confirmed stores and paints the ring; cancelled changes nothing.
    {
        ScopedColourChooser chooser([](wxWindow*, const wxColour&) { return std::optional<wxColour>(wxColour(0x80, 0x10, 0x20)); });
        Click(page->borderColourButton);
    }
    EXPECT_EQ(StoredText("/Magnifier/borderColor").Upper(), "#801020");
    EXPECT_EQ(magnifier->borderColour.load(), 0x801020u);
    {
        ScopedColourChooser chooser([](wxWindow*, const wxColour&) { return std::optional<wxColour>(); });
        Click(page->borderColourButton);
    }
    EXPECT_EQ(StoredText("/Magnifier/borderColor").Upper(), "#801020");
    Controller()->magnifierOn = false;
    Controller()->MagnifierOff(false);
}

// ---- voice --------------------------------------------------------------------------------------

// Without an engine (no speech library in the program folder): the choices stay empty, every load
// tries to build one, the sliders and boxes still store. Ducking here is the platform's: the real
// back end has none, and the choice is disabled under its line.
TEST(VoicePage, WithoutAnEngineValuesAreStillStored) {
    platform::setAudioDucking(platform::makeNullAudioDucking());
    SettingsEnv env("ko");
    env.Start();
    WriteConfigLong("/Audio/duckingMode", 5);
    env.ShowWindow();
    env.SelectPage(kVoicePage);
    auto* page = env.PageAt<OndixVoicePage>(kVoicePage);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Controller()->speech.load(), nullptr);
    page->LoadSettings();
    EXPECT_EQ(page->deviceChoice->GetCount(), 0u);
    EXPECT_EQ(page->voiceChoice->GetCount(), 0u);
    EXPECT_FALSE(page->deviceChoice->IsEnabled());
    EXPECT_FALSE(page->voiceChoice->IsEnabled());
    EXPECT_EQ(page->duckingChoice->GetCount(), 3u);
    EXPECT_EQ(page->duckingChoice->GetSelection(), wxNOT_FOUND);  // 5 is no mode
    ASSERT_NE(page->noDuckingLine, nullptr);
    wxString line = page->noDuckingLine->GetLabel();
    line.Replace("\n", " ");
    EXPECT_EQ(line, _("이시스템에서는다른프로그램의소리를줄이지않습니다"));
    EXPECT_FALSE(page->duckingChoice->IsEnabled());

    EXPECT_EQ(page->rateSlider->GetValue(), 40);
    // A drag stores nothing until the change ends.
    for (int v = 41; v <= 70; ++v) SliderEvent(page->rateSlider, wxEVT_SCROLL_THUMBTRACK, v);
    EXPECT_EQ(Stored("/Reader/rate"), -1);
    SliderEvent(page->rateSlider, wxEVT_SCROLL_THUMBRELEASE, 70);
    SliderEvent(page->rateSlider, wxEVT_SCROLL_CHANGED, 70);
    EXPECT_EQ(Stored("/Reader/rate"), 70);
    SliderEvent(page->pitchSlider, wxEVT_SCROLL_CHANGED, 20);
    SliderEvent(page->volumeSlider, wxEVT_SCROLL_CHANGED, 0);
    EXPECT_EQ(Stored("/Reader/pitch"), 20);
    EXPECT_EQ(Stored("/Reader/volume"), 0);

    for (auto [box, value, stored] : {std::tuple{page->readPointerCheck, false, 4}, {page->readPointerCheck, true, 5},
                                      {page->readCaretCheck, true, 7}, {page->readFocusCheck, false, 3}}) {
        SetCheck(box, value);
        EXPECT_EQ(Stored("/Reader/readingMode"), stored);
    }

    // A key step on the real slider raises the end-of-change event: rate by keyboard alone.
    page->volumeSlider->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page->volumeSlider; }));
    wxUIActionSimulator keys;
    keys.Char(WXK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return Stored("/Reader/volume") == 1; })) << Stored("/Reader/volume");
}

TEST(VoicePage, DeviceListVoicesAndDuckingWithTheRealEngine) {
    SettingsEnv env("ko");
    testsupport::AlsaFileDevice alsa;  // after the test's HOME, before the engine opens its output
    const std::string library = testsupport::binDir() + "/libOndixHelper.so";
    ASSERT_EQ(::symlink(library.c_str(), (env.programFolder() + "/libOndixHelper.so").c_str()), 0);
    auto ducking = std::make_shared<platform::FakeAudioDucking>();
    platform::setAudioDucking(ducking);
    platform::setTimerQueues(platform::makeThreadTimerQueues());  // the engine's send pump runs
    env.Start({"--noupdate"});
    WriteConfigString("/Reader/voice", "no-such-voice");
    env.ShowWindow();
    env.SelectPage(kVoicePage);
    auto* page = env.PageAt<OndixVoicePage>(kVoicePage);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(Controller()->speech.load(), nullptr)
        << "the speech engine could not be built; library " << (platformLibraryModule.load() ? "loaded" : "missing");
    OndixSpeech* engine = Controller()->speech.load();
    const std::wstring current = engine->GetOutputDevice();
    ASSERT_FALSE(current.empty());

    // Scripted devices: no name, no outputs and a duplicate are left out.
    ScopedDevices devices({{L"", 2}, {L"Microphone", 0}, {current, 0}, {current, 2}, {L"Speakers", 2},
                           {current, 2}, {L"speakers", 2}});
    page->LoadSettings();
    ASSERT_EQ(page->deviceChoice->GetCount(), 3u);
    EXPECT_EQ(page->deviceChoice->GetString(0), wxString(current));
    EXPECT_EQ(page->deviceChoice->GetString(1), "Speakers");
    EXPECT_EQ(page->deviceChoice->GetString(2), "speakers");
    EXPECT_EQ(page->deviceChoice->GetSelection(), 0);  // the engine's device
    Choose(page->deviceChoice, 0);
    EXPECT_EQ(StoredText("/Reader/device"), wxString(current));
    EXPECT_EQ(engine->GetOutputDevice(), current);

    // The engine's current voice is selected, not the stored one.
    ASSERT_GT(page->voiceChoice->GetCount(), 1u);
    const wxString engineVoice = engine->GetCurrentVoice();
    ASSERT_NE(page->voiceChoice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(page->voiceIds[page->voiceChoice->GetSelection()], engineVoice);
    const int other = page->voiceIds[0] == engineVoice ? 1 : 0;
    Choose(page->voiceChoice, other);
    EXPECT_EQ(StoredText("/Reader/voice"), page->voiceIds[other]);
    EXPECT_EQ(wxString(engine->GetCurrentVoice()), page->voiceIds[other]);

    // Ducking on a platform that has it: enabled, stored and declared at once.
    EXPECT_EQ(page->noDuckingLine, nullptr);
    EXPECT_TRUE(page->duckingChoice->IsEnabled());
    ducking->clear();
    Choose(page->duckingChoice, 2);
    EXPECT_EQ(Stored("/Audio/duckingMode"), 2);
    const auto declared = ducking->declarations();
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].state, platform::ANRUS_PRIORITY_AUDIO_ACTIVE);

    // Reading mode reaches the engine.
    SetCheck(page->readFocusCheck, false);
    EXPECT_EQ(engine->readingMode.load(), 1);

    // A rate drag from 40 to 70: nothing stored or spoken while dragging, one store and one spoken
    // message at the release.
    const auto waitQuiet = [&] {
        std::size_t last = alsa.played().size();
        auto stable = std::chrono::steady_clock::now();
        PumpUntil([&] {
            const std::size_t now = alsa.played().size();
            if (now != last) {
                last = now;
                stable = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stable > std::chrono::milliseconds(800);
        }, std::chrono::seconds(30));
        return last;
    };
    const std::size_t before = waitQuiet();

    for (int v = 41; v <= 70; ++v) SliderEvent(page->rateSlider, wxEVT_SCROLL_THUMBTRACK, v);
    EXPECT_EQ(Stored("/Reader/rate"), -1);
    EXPECT_EQ(waitQuiet(), before);
    SliderEvent(page->rateSlider, wxEVT_SCROLL_THUMBRELEASE, 70);
    SliderEvent(page->rateSlider, wxEVT_SCROLL_CHANGED, 70);
    EXPECT_EQ(Stored("/Reader/rate"), 70);
    EXPECT_EQ(engine->rate, 70);
    const std::size_t once = waitQuiet() - before;
    EXPECT_GT(once, 0u);
    // The same message spoken again for comparison: the release spoke it exactly once.
    Controller()->SetSpeechRate(70);
    const std::size_t again = waitQuiet() - before - once;
    // (The stream's buffers pad each message a little differently.)
    EXPECT_GT(once, again / 2);
    EXPECT_LT(once, again * 3 / 2);
}

// ---- all four -----------------------------------------------------------------------------------

TEST(FeaturePages, LiveFeaturePagesLoadWithoutWriting) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    WriteConfigLong("/Text/timeLimit", 9);
    WriteConfigLong("/Text/contents", 7);
    WriteConfigLong("/Magnifier/smoothEdge", 7);
    WriteConfigLong("/Magnifier/caret", 5);
    WriteConfigLong("/Reader/rate", 140);
    WriteConfigLong("/Camera/AI", 3);
    WriteConfigString("/Magnifier/borderColor", "not a colour");
    const std::string before = env.Setting(env.userIni());
    for (int index : {kCameraPage, kTextPage, kMagnifierPage, kVoicePage}) {
        env.SelectPage(index);
        env.Window()->Page(index)->LoadSettings();
        env.Window()->Page(index)->LoadSettings();
    }
    EXPECT_EQ(env.Setting(env.userIni()), before);
    EXPECT_EQ(env.PageAt<OndixTextPage>(kTextPage)->autoHideTimeSpin->GetValue(), 5);
    EXPECT_TRUE(env.PageAt<OndixMagnifierPage>(kMagnifierPage)->smoothEdgeCheck->GetValue());
    EXPECT_EQ(env.PageAt<OndixMagnifierPage>(kMagnifierPage)->caretMethodChoice->GetSelection(), 1);
    EXPECT_EQ(env.PageAt<OndixVoicePage>(kVoicePage)->rateSlider->GetValue(), 100);
    EXPECT_TRUE(env.PageAt<OndixCameraPage>(kCameraPage)->gestureAiCheck->GetValue());
    WriteConfigLong("/Text/timeLimit", 0);
    env.Window()->Page(kTextPage)->LoadSettings();
    EXPECT_EQ(env.PageAt<OndixTextPage>(kTextPage)->autoHideTimeSpin->GetValue(), 1);
}
