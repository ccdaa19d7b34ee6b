// The settings window's pages are built after the start, one page each time the GUI thread is idle,
// so that the dashboard is not kept from the screen by them; whatever needs the window shown first
// builds what is still missing (OndixSettings).
#pragma once

// From now on, each idle moment of the GUI thread builds one missing page, until none is left or
// the window is gone.
void BuildSettingsPagesWhenIdle();
