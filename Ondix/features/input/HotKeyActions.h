// The work of the hot-keys: what each action of the key state machine (HotKeyEngine) does to the
// screen features, the windows and the voice menu. Run on the keyboard hook's action worker, one
// action after the other in the order of the keys.
#pragma once

#include "features/input/HotKeyEngine.h"

class ScreenFeatureController;

class HotKeyActions {
public:
    void Run(ScreenFeatureController& controller, const HotKeyAction& action);

private:
    void ProgramKeyPressed(ScreenFeatureController& controller, bool doublePress);
    void ProgramKeyReleased(ScreenFeatureController& controller, bool otherKeyUsed);

    // A tap of the program key may show the larger-text window again (armed by a single press
    // when /Mon/ondixKeyAction asks for it).
    bool reshowArmed_ = false;
};

// Scrolls the larger text one step up or down while larger text is on; a running window that its
// auto-hide put away is shown again first. Also the program key's wheel (MouseHook).
void ScrollLargerText(ScreenFeatureController& controller, bool up);
