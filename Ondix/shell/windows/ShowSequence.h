// The show sequence of the windows that can be brought up from several places (dashboard, screen
// panel, settings window): restore when minimised, give the focus to the default control only when
// the window was hidden, raise it (which also asks for the foreground), show it, and refresh its
// content only when it was hidden. A window already shown is only raised. GUI thread only.
#pragma once

template <class Window, class FocusDefault, class Refresh>
void BringWindowForward(Window* window, FocusDefault focusDefault, Refresh refresh) {
    const bool wasHidden = !window->IsShown();
    if (window->IsIconized()) window->Iconize(false);
    if (wasHidden) focusDefault();
    window->Raise();
    window->Show();
    if (wasHidden) refresh();
}
