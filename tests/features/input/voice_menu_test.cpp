// The voice menu with the real speech engine (OndixHelper with espeak-ng, PortAudio playing into
// an ALSA file device): its steps, their bounds, what they store and announce, and the menu worked
// through the keys. Each test runs in a process of its own.
#include <algorithm>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <wx/intl.h>

#include "alsa_file_device.h"
#include "features/controller/AudioDuckingHelper.h"
#include "features/input/VoiceMenu.h"
#include "hooks_fixture.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"

using featurestest::PumpUntil;

namespace {

std::wstring Label(const char* id) { return wxGetTranslation(wxString::FromUTF8(id)).ToStdWstring(); }

std::wstring Announced(const char* id, const std::wstring& value) { return Label(id) + L" " + value; }

std::wstring Announced(const char* id, int value) { return Announced(id, std::to_wstring(value)); }

std::wstring JsonText(const web::json::value& voice, const char* field) {
    return wxString::FromUTF8(voice.at(field).as_string()).ToStdWstring();
}

class VoiceMenuTest : public hookstest::HooksTest {
protected:
    VoiceMenuTest() : HooksTest(true) {}

    OndixSpeech& Engine() {
        OndixSpeech* engine = controller->speech;
        EXPECT_NE(engine, nullptr) << "the speech engine could not be built";
        if (!engine) throw std::runtime_error("no speech engine");
        return *engine;
    }
    std::wstring Change(std::int32_t entry, int direction) {
        controller->voiceMenuEntry = entry;
        return ChangeVoiceMenuValue(*controller, direction);
    }

    testsupport::AlsaFileDevice alsa;  // before the engine opens its output
};

TEST_F(VoiceMenuTest, StepsStayInTheirBoundsAndAreStored) {
    ScreenFeatureController& c = Start();
    OndixSpeech& engine = Engine();

    c.SetSpeechRate(100);
    EXPECT_EQ(Change(VOICE_MENU_RATE, 1), Announced("음성속도", 100));
    EXPECT_EQ(GetReaderRate(), 100);
    c.SetSpeechRate(3);
    EXPECT_EQ(Change(VOICE_MENU_RATE, -1), Announced("음성속도", 0));
    EXPECT_EQ(engine.rate, 0);
    EXPECT_EQ(GetReaderRate(), 0);

    c.SetSpeechPitch(50);
    EXPECT_EQ(Change(VOICE_MENU_PITCH, 1), Announced("음성높이", 55));
    EXPECT_EQ(engine.pitch, 55);
    EXPECT_EQ(GetReaderPitch(), 55);
    c.SetSpeechVolume(98);
    EXPECT_EQ(Change(VOICE_MENU_VOLUME, 1), Announced("음성크기", 100));
    EXPECT_EQ(GetReaderVolume(), 100);
    EXPECT_EQ(Change(VOICE_MENU_VOLUME, 0), Announced("음성크기", 95));  // 0 is down too

    const wxArrayString modes = GetDuckingModeLabels();
    SetAudioDuckingMode(2);
    EXPECT_EQ(Change(VOICE_MENU_DUCKING, 1), Announced("오디오더킹모드", modes[2].ToStdWstring()));
    EXPECT_EQ(GetAudioDuckingMode(), 2);
    EXPECT_EQ(Change(VOICE_MENU_DUCKING, -1), Announced("오디오더킹모드", modes[1].ToStdWstring()));
    EXPECT_EQ(GetAudioDuckingMode(), 1);

    // A stored value that is no mode is named by nothing and stepped back into the modes.
    SetAudioDuckingMode(7);
    c.voiceMenuEntry = VOICE_MENU_DUCKING;
    EXPECT_EQ(DescribeVoiceMenuEntry(c), Announced("오디오더킹모드", L""));
    EXPECT_EQ(Change(VOICE_MENU_DUCKING, -1), Announced("오디오더킹모드", modes[2].ToStdWstring()));
    EXPECT_EQ(GetAudioDuckingMode(), 2);
}

TEST_F(VoiceMenuTest, VoiceStepsThroughTheEnginesList) {
    ScreenFeatureController& c = Start();
    const web::json::value voices = Engine().GetVoices();
    ASSERT_TRUE(voices.is_array());
    const auto& list = voices.as_array();
    ASSERT_GE(list.size(), 3u);
    const std::size_t last = list.size() - 1;

    struct Case {
        const char* what;
        std::wstring stored;
        int direction;
        std::size_t chosen;
    };
    const Case cases[] = {
        {"the first, down: stays", JsonText(list.at(0), "id"), -1, 0},
        {"the first, up: the second", JsonText(list.at(0), "id"), 1, 1},
        {"the last, up: stays", JsonText(list.at(last), "id"), 1, last},
        {"not in the list, up: the last", L"no-such-voice", 1, last},
        {"not in the list, down: the one before the last", L"no-such-voice", -1, last - 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetReaderVoice(test.stored);
        EXPECT_EQ(Change(VOICE_MENU_VOICE, test.direction), Announced("음성", JsonText(list.at(test.chosen), "name")));
        EXPECT_EQ(GetReaderVoice().ToStdWstring(), JsonText(list.at(test.chosen), "id"));
        EXPECT_EQ(DescribeVoiceMenuEntry(c), Announced("음성", JsonText(list.at(test.chosen), "name")));
    }
    SetReaderVoice(L"no-such-voice");
    EXPECT_EQ(DescribeVoiceMenuEntry(c), Announced("음성", L""));
}

// Without a voice list (a synthesiser that could not be made has none) the voice step says nothing,
// yet that empty announcement still goes through Speak, which ends the hold on the voice-on notice.
TEST_F(VoiceMenuTest, WithoutAVoiceListTheEmptyAnnouncementStillEndsTheNoticeHold) {
    ScreenFeatureController& c = Start();
    OndixSpeech& engine = Engine();
    Settle();
    SpeechContext* const handle = engine.handle;
    engine.handle = nullptr;  // no synthesiser: GetVoices gives no list
    ASSERT_TRUE(engine.GetVoices().is_null());
    c.keepNotice = true;
    c.voiceMenuEntry = VOICE_MENU_VOICE;
    StepVoiceMenuValue(c, 1);
    EXPECT_FALSE(c.keepNotice);
    engine.handle = handle;
}

// The keys: V held with Left and Right moves the selection (and does not toggle voice on V's
// release), with Up and Down changes the value; each step is spoken at once.
TEST_F(VoiceMenuTest, WorkedThroughTheKeys) {
    ScreenFeatureController& c = Start();
    Engine();
    const std::size_t before = alsa.played().size();

    EXPECT_EQ(Type("Caps+ V+ Left+ Left- V- Caps-"), "S S S P P P");
    EXPECT_EQ(c.voiceMenuEntry, VOICE_MENU_DUCKING);
    EXPECT_TRUE(PumpUntil([&] { return alsa.played().size() > before; }, std::chrono::seconds(30)));

    Type("Caps+ V+ Right+ Right- Right+ Right- V- Caps-");
    EXPECT_EQ(c.voiceMenuEntry, VOICE_MENU_PITCH);
    const int pitch = GetReaderPitch();
    Type("Caps+ V+ Up+ Up- Up+ Up- Down+ Down- V- Caps-");
    EXPECT_EQ(GetReaderPitch(), std::min(pitch + 5, 100));
    EXPECT_FALSE(c.voiceOn);
    EXPECT_EQ(StoredOr("/Reader/mode", -1), -1);

    // V alone toggles voice.
    Type("Caps+ V+ V- Caps-");
    EXPECT_TRUE(c.voiceOn);
    EXPECT_EQ(StoredOr("/Reader/mode", -1), 1);
}

}  // namespace
