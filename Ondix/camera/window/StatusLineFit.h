// The camera window's status line stands whole where it can be seen: its text wrapped between
// words to the room there is, in its own large font or, where even one word would not fit, in
// the largest smaller one that does, at its own place or moved in as far as it must.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxStaticText;
class wxWindow;

// The status line's own place in the window and the size of its font, in points.
inline constexpr int kStatusLeft = 80;
inline constexpr int kStatusTop = 140;
inline constexpr int kStatusPoints = 100;

// Sets the status line's text, font, size and place so that it lies within `room` (in the
// coordinates of the status line's parent).
void FitStatusLine(wxStaticText* status, const wxString& text, const wxRect& room);

// The part of `window`'s client area that is on its screen, in client coordinates.
wxRect VisibleClientArea(wxWindow* window);
