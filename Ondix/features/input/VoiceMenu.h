// The voice menu: a spoken menu of five speech settings worked from the keyboard while the program
// key and V are held. Left and Right choose the entry (speech rate, pitch, volume, voice, audio
// ducking mode), Up and Down change its value; every change is applied at once, stored and
// announced. The selected entry is ScreenFeatureController::voiceMenuEntry and stays between uses.
//
// These run on the keyboard hook's action worker and need the controller's speech engine.
#pragma once

#include <cstdint>
#include <string>

class ScreenFeatureController;

enum VoiceMenuEntry : std::int32_t {
    VOICE_MENU_RATE = 0,
    VOICE_MENU_PITCH = 1,
    VOICE_MENU_VOLUME = 2,
    VOICE_MENU_VOICE = 3,
    VOICE_MENU_DUCKING = 4,
    VOICE_MENU_ENTRIES = 5,
};

// The announcement of the selected entry with its current value ("Speech rate 40", "Voice
// English"). Empty without a speech engine.
std::wstring DescribeVoiceMenuEntry(ScreenFeatureController& controller);

// Steps the selected entry's value up (direction 1) or down (0 or less), applies and stores it and
// returns the announcement. Empty, with nothing changed, without a speech engine or, for the voice
// entry, without voices.
std::wstring ChangeVoiceMenuValue(ScreenFeatureController& controller, int direction);

// Moves the selection one entry back (direction < 0) or forward, wrapping around.
void SelectVoiceMenuEntry(ScreenFeatureController& controller, int direction);

// What the hot-keys do: move the selection (Left, Right) or change the value (Up, Down), then
// stop what is being said and speak the announcement in its place. Nothing without a speech engine.
void StepVoiceMenuSelection(ScreenFeatureController& controller, int direction);
void StepVoiceMenuValue(ScreenFeatureController& controller, int direction);
