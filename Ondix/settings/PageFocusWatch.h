// Tells a settings page when the keyboard focus moves to a widget inside it. The toolkit reports
// focus only for widgets it made itself: a choice's focus sits on a button inside the choice, and
// reaching it with Tab sends no focus event. This watch listens to the page's own widget instead.
// GUI thread only.
#pragma once

class OndixSettingsPage;
class wxWindow;

// From now on, every focus change inside `page` scrolls the focused control into view (after the
// change has been handled). The watch ends with the page's widget.
void WatchFocusInside(OndixSettingsPage* page);

// The descendant of `page` whose widget holds the keyboard focus or contains the widget that does;
// nullptr when the focus is elsewhere.
wxWindow* FocusedControlInside(OndixSettingsPage* page);
