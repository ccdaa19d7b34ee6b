#include "camera/window/StatusLineFit.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/stattext.h>

namespace {

// Smaller than this no font is tried: the text is then placed at the room's corner as it comes.
constexpr int kSmallestPoints = 8;

// The label's size in its font, measured here: the toolkit measures a label that has never been
// on the screen in the default font, and one whose font changed in the font it had before.
wxSize LabelSize(wxStaticText* status, const wxFont& font) {
    wxClientDC dc(status);
    dc.SetFont(font);
    return dc.GetMultiLineTextExtent(status->GetLabel());
}

// `place` moved towards `low` as far as needed for `length` to end before `high`, never before `low`.
int MovedIn(int place, int length, int low, int high) { return std::max(low, std::min(place, high - length)); }

}  // namespace

void FitStatusLine(wxStaticText* status, const wxString& text, const wxRect& room) {
    wxFont font = status->GetFont();
    wxSize size;
    for (int points = kStatusPoints;; points = std::max(kSmallestPoints, points * 9 / 10)) {
        font.SetPointSize(points);
        status->SetFont(font);
        status->SetLabel(text);
        // Wrap breaks between words only; a word wider than the room stays whole and is measured.
        status->Wrap(std::max(1, room.width));
        size = LabelSize(status, font);
        if ((size.x <= room.width && size.y <= room.height) || points == kSmallestPoints) break;
    }
    const int x = MovedIn(kStatusLeft, size.x, room.x, room.x + room.width);
    const int y = MovedIn(kStatusTop, size.y, room.y, room.y + room.height);
    status->SetSize(x, y, size.x, size.y);
}

wxRect VisibleClientArea(wxWindow* window) {
    const wxSize client = window->GetClientSize();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    wxRect visible(origin, client);
    int index = wxDisplay::GetFromWindow(window);
    if (index == wxNOT_FOUND) index = 0;
    visible.Intersect(wxDisplay(static_cast<unsigned>(index)).GetGeometry());
    if (visible.IsEmpty()) return wxRect(wxPoint(0, 0), client);  // off the screen: the whole client area
    visible.Offset(-origin.x, -origin.y);
    return visible;
}
