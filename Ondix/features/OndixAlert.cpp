/*
 * Shows a short notice in the middle of the screen when a feature is switched on or off. ShowState
 * records the state, has DrawState prepare the whole picture as a bitmap, shows the window without
 * activating it and starts a one-shot timer that hides it again. OnPaint only copies the prepared
 * bitmap, so a change of state needs DrawState first and a Refresh after it. The picture is an
 * embedded image if one loads, else text drawn here.
 */
#include "features/OndixAlert.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/intl.h>

#include "features/OurWindows.h"
#include "features/Translated.h"
#include "EmbeddedResources.h"
#include "shell/ResourceImages.h"

namespace {

// Time on the screen, counted from the latest ShowState.
constexpr int kShowMilliseconds = 1000;

// Entries alternate between on and off, so an even state means on: state 4 is lens_on and state 5
// lens_off.
struct StatePicture {
    const char* imageName;
    const char* featureId;  // message id of the feature's name
    bool on;
};

// Index = state; states outside the table show state 0.
const StatePicture kPictures[] = {
    {"highlight_on", wxTRANSLATE("하이라이트"), true},   {"highlight_off", wxTRANSLATE("하이라이트"), false},
    {"text_on", wxTRANSLATE("큰글자"), true},            {"text_off", wxTRANSLATE("큰글자"), false},
    {"lens_on", wxTRANSLATE("돋보기"), true},            {"lens_off", wxTRANSLATE("돋보기"), false},
    {"fullscreen_on", wxTRANSLATE("전체확대"), true},    {"fullscreen_off", wxTRANSLATE("전체확대"), false},
    {"voice_on", wxTRANSLATE("음성"), true},             {"voice_off", wxTRANSLATE("음성"), false},
};

const StatePicture& PictureOf(std::int32_t state) {
    if (state < 0 || state >= static_cast<std::int32_t>(std::size(kPictures))) return kPictures[0];
    return kPictures[state];
}

// Picks the largest bold font, up to `maxPixels` high, in which `text` fits `width`.
wxFont FittingFont(wxDC& dc, const wxString& text, int maxPixels, int width) {
    // With maxPixels 40 the heights tried are 40, 36 and so on down to 12; 8 is returned
    // unmeasured. The last font tried stays selected, so callers set the returned one.
    for (int pixels = maxPixels; pixels > 8; pixels -= 4) {
        wxFont font(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold());
        dc.SetFont(font);
        if (dc.GetTextExtent(text).GetWidth() <= width) return font;
    }
    return wxFont(wxFontInfo(wxSize(0, 8)).Family(wxFONTFAMILY_SWISS).Bold());
}

// Until the state pictures are among the program's images, the indicator draws its own: the
// feature's name and its new state in large high-contrast letters on a black plate, opaque all over
// (X11 without a compositing manager has no per-pixel alpha to show rounded edges with).
wxImage DrawPlaceholder(const StatePicture& picture, int width, int height) {
    wxBitmap canvas(width, height, 24);
    {
        // The block ends the drawing and releases the bitmap before it is converted to an image
        // below.
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        const int border = std::max(4, width / 40);
        const wxColour accent = picture.on ? wxColour(255, 230, 0) : wxColour(255, 255, 255);
        dc.SetPen(wxPen(accent, border));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Inset by half the border so that the stroke stays inside: at width 400 the border is 10
        // and the rectangle runs from 5 to 395, its stroke from 0 to 400.
        dc.DrawRectangle(border / 2, border / 2, width - border, height - border);

        // At width 400 this is 340, which leaves 30 on each side: 10 for the frame and 20 clear.
        const int textWidth = width - 6 * border;
        const wxString name = Translated(picture.featureId);
        const wxString onOff = Translated(picture.on ? wxTRANSLATE("켬") : wxTRANSLATE("끔"));

        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(FittingFont(dc, name, height / 6, textWidth));
        wxSize nameSize = dc.GetTextExtent(name);
        dc.SetFont(FittingFont(dc, onOff, height / 3, textWidth));
        wxSize stateSize = dc.GetTextExtent(onOff);

        const int gap = height / 16;
        // Both sizes are measured before anything is drawn, because the two lines are centred as
        // one block. With height 320, a name 60 high and a state 100 high, the gap is 20, top is
        // 70 and the state starts at 150.
        int top = (height - nameSize.GetHeight() - gap - stateSize.GetHeight()) / 2;
        dc.SetFont(FittingFont(dc, name, height / 6, textWidth));
        dc.DrawText(name, (width - nameSize.GetWidth()) / 2, top);
        dc.SetFont(FittingFont(dc, onOff, height / 3, textWidth));
        dc.SetTextForeground(accent);
        dc.DrawText(onOff, (width - stateSize.GetWidth()) / 2, top + nameSize.GetHeight() + gap);
        dc.SelectObject(wxNullBitmap);
    }
    wxImage image = canvas.ConvertToImage();
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), width * height, 255);
    return image;
}

}  // namespace

// The parent and id arguments are ignored: the notice is a top-level window of its own. It starts
// hidden, with a fully clear bitmap of the requested size, so OnPaint has something to draw and
// DrawState a size to fall back on.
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

const char* OndixAlert::StateImageName(std::int32_t state) { return PictureOf(state).imageName; }

// A call while the notice is still up replaces the picture and starts the full second again. The
// picture is drawn before the window is shown, so the previous state does not appear first.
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
    // Falls back on the size of the previous bitmap, since the sizes below are used for scaling
    // and must not be zero.
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) size = wxSize(image.GetWidth(), image.GetHeight());
    const StatePicture& picture = PictureOf(state);
    wxImage stored;
    if (FindEmbeddedResource(picture.imageName)) stored = LoadResourceImage(picture.imageName);
    if (!stored.IsOk() || stored.GetHeight() <= 0) {
        image = wxBitmap(DrawPlaceholder(picture, size.GetWidth(), size.GetHeight()), 32);
        return;
    }
    // The stored picture scaled to the window's height, drawn at the top-left corner on a clear
    // picture: its own alpha decides what shows.
    const float factor = static_cast<float>(stored.GetHeight()) / static_cast<float>(size.GetHeight());
    wxImage scaled = stored.Scale(static_cast<int>(std::floor(stored.GetWidth() / factor)),
                                  static_cast<int>(std::floor(stored.GetHeight() / factor)), wxIMAGE_QUALITY_HIGH);
    if (!scaled.HasAlpha()) scaled.InitAlpha();
    wxImage canvas(size.GetWidth(), size.GetHeight(), true);
    canvas.InitAlpha();
    std::fill_n(canvas.GetAlpha(), size.GetWidth() * size.GetHeight(), 0);
    canvas.Paste(scaled, 0, 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
    image = wxBitmap(canvas, 32);
}

void OndixAlert::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(image, 0, 0, true);
}

// The window is only hidden, not destroyed, so the next ShowState uses it again.
void OndixAlert::OnHideTimer(wxTimerEvent&) { Hide(); }
