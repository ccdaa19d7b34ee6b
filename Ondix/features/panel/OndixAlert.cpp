#include "features/panel/OndixAlert.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <wx/dcclient.h>
#include <wx/image.h>

#include "features/common/OurWindows.h"
#include "shell/windows/ResourceImages.h"

namespace {

constexpr int kShowMilliseconds = 1000;

// The picture of each state, by index; states outside the table show state 0's.
const char* const kPictures[] = {
    "highlight_on", "highlight_off", "text_on",       "text_off",  "lens_on",
    "lens_off",     "fullscreen_on", "fullscreen_off", "voice_on", "voice_off",
};

}  // namespace

OndixAlert::OndixAlert(wxWindow*, wxWindowID, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, pos, size,
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR, "frame"),
      hideTimer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    MakeOverlayWindow(this);  // never activated, absent from the task bar, transparent to the mouse
    Bind(wxEVT_PAINT, &OndixAlert::OnPaint, this);

    wxImage cleared(size.GetWidth(), size.GetHeight());
    cleared.InitAlpha();
    std::fill_n(cleared.GetAlpha(), size.GetWidth() * size.GetHeight(), 0);
    image = wxBitmap(cleared, 32);

    Bind(wxEVT_TIMER, &OndixAlert::OnHideTimer, this, hideTimer.GetId());
    Hide();
}

const char* OndixAlert::StateImageName(std::int32_t state) {
    if (state < 0 || state >= static_cast<std::int32_t>(std::size(kPictures))) return kPictures[0];
    return kPictures[state];
}

void OndixAlert::ShowState(std::int32_t newState) {
    state = newState;
    DrawState();
    CentreOnScreen(wxBOTH);
    if (!IsShown()) ShowWithoutActivating();
    Refresh();
    if (hideTimer.IsRunning()) hideTimer.Stop();
    hideTimer.StartOnce(kShowMilliseconds);
}

void OndixAlert::DrawState() {
    wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) size = wxSize(image.GetWidth(), image.GetHeight());
    // A clear picture of the window's size; the state's image, scaled to the window's height, goes
    // at its top-left corner and its own alpha decides what shows. A missing image leaves it clear.
    wxImage canvas(size.GetWidth(), size.GetHeight(), true);
    canvas.InitAlpha();
    std::fill_n(canvas.GetAlpha(), size.GetWidth() * size.GetHeight(), 0);
    const wxImage stored = LoadResourceImage(StateImageName(state));
    if (stored.IsOk() && stored.GetHeight() > 0) {
        const float factor = static_cast<float>(stored.GetHeight()) / static_cast<float>(size.GetHeight());
        wxImage scaled = stored.Scale(static_cast<int>(std::floor(stored.GetWidth() / factor)),
                                      static_cast<int>(std::floor(stored.GetHeight() / factor)),
                                      wxIMAGE_QUALITY_HIGH);
        if (!scaled.HasAlpha()) scaled.InitAlpha();
        canvas.Paste(scaled, 0, 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
    }
    image = wxBitmap(canvas, 32);
}

void OndixAlert::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(image, 0, 0, true);
}

void OndixAlert::OnHideTimer(wxTimerEvent&) { Hide(); }
