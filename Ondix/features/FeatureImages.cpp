/*
 * Supplies images by resource name and draws a placeholder with wxGraphicsContext where no
 * embedded image loads. FeatureImage upper-cases the name, looks in a cache shared by its callers,
 * then tries the embedded resource and last Placeholder, which picks a drawing function by the
 * start of the name. Those functions hand their strokes to Paint, which provides a transparent
 * image and returns it once the drawing has landed. For the panel's buttons, _FOCUSED or _PRESSED
 * in the name chooses the look. An unrecognised name ends as an empty image.
 */
#include "features/FeatureImages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/intl.h>

#include "EmbeddedResources.h"
#include "features/Translated.h"
#include "shell/ResourceImages.h"

namespace {

// Colours of the placeholders: a white plate with black drawing reads on every colour scheme of the
// larger-text window; the panel's colours are its own.
const wxColour kInk(0, 0, 0);
const wxColour kPlate(255, 255, 255);
const wxColour kMarkRed(200, 0, 0);
const wxColour kTitleBar(0x38, 0x3a, 0x49);
const wxColour kPanel(0xf3, 0xf3, 0xf4);
const wxColour kFocus(0x00, 0x5f, 0xcc);
// Ink of a pressed function button, and the frame of a focused title-bar button.
const wxColour kOnYellow(255, 214, 0);

// InitAlpha makes a plain image fully opaque, so the alpha bytes are then zeroed; without that the
// corners outside the rounded plates would show as black.
wxImage ClearImage(int width, int height) {
    wxImage image(width, height);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(width) * height);
    return image;
}

// Runs `draw` on a graphics context over a transparent image of the given size.
template <class Draw>
wxImage Paint(int width, int height, Draw draw) {
    wxImage image = ClearImage(width, height);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    // Without a context nothing is drawn and the caller gets the fully transparent image, which
    // still counts as valid.
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        draw(*gc);
    }
    gc.reset();  // the drawing lands in the image when the context goes
    return image;
}

void Line(wxGraphicsContext& gc, double x1, double y1, double x2, double y2) { gc.StrokeLine(x1, y1, x2, y2); }

// The outline is stroked with the current pen even when the shape is filled, so a filled shape
// grows by half the pen's width on each side. The path is closed here; callers do not repeat the
// first point.
void Polygon(wxGraphicsContext& gc, std::initializer_list<wxPoint2DDouble> points, bool fill) {
    wxGraphicsPath path = gc.CreatePath();
    bool first = true;
    for (const wxPoint2DDouble& p : points) {
        if (first) path.MoveToPoint(p);
        else path.AddLineToPoint(p);
        first = false;
    }
    path.CloseSubpath();
    if (fill) gc.FillPath(path);
    gc.StrokePath(path);
}

// The largest bold font up to `maxPixels` high in which `text` fits `width`.
wxFont FittingFont(wxGraphicsContext& gc, const wxString& text, int maxPixels, double width) {
    // With maxPixels 48 the heights tried are 48, 46 and so on down to 10. Height 8 is the
    // fallback and is returned unmeasured, so very long text can still be wider than asked. The
    // context keeps the last font tried, which is why the caller sets the returned one itself.
    for (int pixels = maxPixels; pixels > 8; pixels -= 2) {
        wxFont font(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold());
        gc.SetFont(font, kInk);
        double w = 0, h = 0;
        gc.GetTextExtent(text, &w, &h);
        if (w <= width) return font;
    }
    return wxFont(wxFontInfo(wxSize(0, 8)).Family(wxFONTFAMILY_SWISS).Bold());
}

// cx is the middle of the text, but top is its upper edge, so a font that had to shrink leaves the
// text higher up rather than centred vertically. The extent is measured after the final font is
// set, since it depends on that font.
void CentredText(wxGraphicsContext& gc, const wxString& text, double cx, double top, int maxPixels, double width,
                 const wxColour& colour) {
    gc.SetFont(FittingFont(gc, text, maxPixels, width), colour);
    double w = 0, h = 0;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, cx - w / 2, top);
}

// ---- control-type images: 128 x 128, a white plate with a black symbol ----

wxImage ControlPicture(const wxString& name) {
    // A CONTROLS_ name that matches no branch below still gives a valid image: the bare plate.
    return Paint(128, 128, [&](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(kInk, 8));
        gc.SetBrush(wxBrush(kPlate));
        // The pen is 8 wide and centred on the edge, so the frame from 4 to 124 covers exactly 0
        // to 128.
        gc.DrawRoundedRectangle(4, 4, 120, 120, 20);
        gc.SetPen(wxPen(kInk, 10, wxPENSTYLE_SOLID));
        // The slider's thumb and the dot of a plain item are filled by this black brush; branches
        // that want outlines switch to a transparent one themselves.
        gc.SetBrush(wxBrush(kInk));
        auto box = [&](bool filled) {
            gc.SetBrush(filled ? wxBrush(kInk) : *wxTRANSPARENT_BRUSH);
            gc.DrawRectangle(30, 30, 68, 68);
        };
        auto check = [&] {
            wxPen pen(kInk, 12);
            pen.SetCap(wxCAP_ROUND);
            gc.SetPen(pen);
            Line(gc, 38, 66, 56, 84);
            Line(gc, 56, 84, 92, 42);
        };
        // Lines are 24 apart starting at y 40, so a count of 3 gives 40, 64 and 88, centred on the
        // plate's middle at 64.
        auto lines = [&](int count) {
            for (int i = 0; i < count; ++i) Line(gc, 30, 40 + i * 24, 98, 40 + i * 24);
        };
        if (name == "CONTROLS_BUTTON") {
            gc.SetBrush(wxBrush(kInk));
            gc.DrawRoundedRectangle(22, 40, 84, 48, 12);
        } else if (name == "CONTROLS_CHECKBOX_ON") {
            box(false);
            check();
        } else if (name == "CONTROLS_CHECKBOX_OFF") {
            box(false);
        } else if (name == "CONTROLS_RADIO_ON" || name == "CONTROLS_RADIO_OFF") {
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.DrawEllipse(28, 28, 72, 72);
            if (name == "CONTROLS_RADIO_ON") {
                gc.SetBrush(wxBrush(kInk));
                gc.DrawEllipse(50, 50, 28, 28);
            }
        } else if (name == "CONTROLS_MENU") {
            lines(3);
        } else if (name == "CONTROLS_MENU_CHECKED") {
            // Only the upper and lower menu lines are drawn, at the heights lines(3) uses; the
            // check mark takes the space between them, from y 42 to 84.
            Line(gc, 62, 40, 98, 40);
            Line(gc, 62, 88, 98, 88);
            check();
        } else if (name == "CONTROLS_MENU_EXPANDED" || name == "CONTROLS_ITEM_EXPANDED") {
            Polygon(gc, {{30, 44}, {98, 44}, {64, 88}}, true);
        } else if (name == "CONTROLS_MENU_COLLAPSED" || name == "CONTROLS_ITEM_COLLAPSED") {
            Polygon(gc, {{44, 30}, {88, 64}, {44, 98}}, true);
        } else if (name == "CONTROLS_COMBOBOX") {
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.DrawRectangle(20, 40, 88, 48);
            Polygon(gc, {{72, 56}, {96, 56}, {84, 72}}, true);
        } else if (name == "CONTROLS_SPINNER") {
            Polygon(gc, {{40, 56}, {88, 56}, {64, 28}}, true);
            Polygon(gc, {{40, 72}, {88, 72}, {64, 100}}, true);
        } else if (name == "CONTROLS_SLIDER") {
            Line(gc, 24, 64, 104, 64);
            gc.DrawRectangle(54, 38, 20, 52);
        } else if (name == "CONTROLS_ITEM" || name == "CONTROLS_ITEM_SELECTED") {
            if (name == "CONTROLS_ITEM_SELECTED") {
                gc.SetBrush(wxBrush(kInk));
                gc.DrawRectangle(20, 36, 88, 56);
                // The line lies on the black bar, so it needs the plate's white to be seen.
                gc.SetPen(wxPen(kPlate, 10));
                Line(gc, 34, 64, 94, 64);
            } else {
                gc.DrawEllipse(26, 54, 20, 20);
                Line(gc, 56, 64, 102, 64);
            }
        } else if (name == "CONTROLS_EDIT") {
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.DrawRectangle(20, 36, 88, 56);
            Line(gc, 48, 46, 48, 82);
        } else if (name == "CONTROLS_DATAITEM") {
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.DrawRectangle(24, 30, 80, 68);
            Line(gc, 24, 64, 104, 64);
            Line(gc, 64, 30, 64, 98);
        } else if (name == "CONTROLS_LINK") {
            CentredText(gc, "www", 64, 34, 44, 96, kInk);
            Line(gc, 22, 88, 106, 88);
        }
    });
}

wxImage DisabledMark() {
    return Paint(128, 128, [](wxGraphicsContext& gc) {
        // Both strokes are drawn in white first and then both in red, so no white cuts through the
        // red where they cross. The widths 34 and 20 leave a white edge of 7 pixels on each side
        // of the red, which keeps the mark visible over a black symbol.
        for (const auto& [colour, width] : {std::make_pair(kPlate, 34), std::make_pair(kMarkRed, 20)}) {
            wxPen pen(colour, width);
            pen.SetCap(wxCAP_ROUND);
            gc.SetPen(pen);
            Line(gc, 24, 24, 104, 104);
            Line(gc, 104, 24, 24, 104);
        }
    });
}

// ---- the screen panel ----

enum class Look { Normal, Focused, Pressed };

// Compares capitals only and so relies on FeatureImage having upper-cased the name. A name with
// both parts counts as focused.
Look LookOf(const wxString& name) {
    if (name.Contains("_FOCUSED")) return Look::Focused;
    if (name.Contains("_PRESSED")) return Look::Pressed;
    return Look::Normal;
}

// A title-bar button (80 x 80): the symbol in white on the dark bar, framed when focused, on a
// lighter square when pressed.
wxImage TitleButton(const wxString& name) {
    const Look look = LookOf(name);
    return Paint(80, 80, [&](wxGraphicsContext& gc) {
        gc.SetBrush(wxBrush(look == Look::Pressed ? wxColour(0x59, 0x5c, 0x6b) : kTitleBar));
        gc.SetPen(look == Look::Focused ? wxPen(kOnYellow, 6) : *wxTRANSPARENT_PEN);
        // Inset by 3 so that the 6-wide focus frame stays whole: it covers 0 to 80.
        gc.DrawRoundedRectangle(3, 3, 74, 74, 10);
        wxPen pen(*wxWHITE, 7);
        pen.SetCap(wxCAP_ROUND);
        gc.SetPen(pen);
        gc.SetBrush(*wxWHITE_BRUSH);
        if (name.StartsWith("CLOSE2")) {
            Line(gc, 24, 24, 56, 56);
            Line(gc, 56, 24, 24, 56);
        } else if (name.StartsWith("MINIMIZE2")) {
            Line(gc, 22, 52, 58, 52);
        } else {  // TOP2: a pin
            gc.DrawEllipse(26, 14, 28, 28);
            Line(gc, 40, 40, 40, 66);
            Line(gc, 24, 42, 56, 42);
        }
    });
}

// White on a transparent ground, so it needs a dark surface behind it. The ring ends at x 65 with
// its pen, clear of the text that starts at 76.
wxImage PanelLogo() {
    return Paint(240, 80, [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(*wxWHITE, 6));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.DrawEllipse(10, 14, 52, 52);
        gc.SetFont(wxFont(wxFontInfo(wxSize(0, 44)).Family(wxFONTFAMILY_SWISS).Bold()), *wxWHITE);
        gc.DrawText("Ondix", 76, 12);
    });
}

struct FunctionPicture {
    const char* feature;    // the part of the resource name after FN_SCREEN_
    const char* messageId;  // the feature's name
};

// wxTRANSLATE only marks the names for the catalog; the translation itself happens in
// FunctionButton when the picture is drawn.
const FunctionPicture kFunctions[] = {
    {"HIGHLIGHT", wxTRANSLATE("하이라이트")}, {"TEXT", wxTRANSLATE("큰글자")},
    {"LENS", wxTRANSLATE("돋보기")},          {"FULLSCREEN", wxTRANSLATE("전체확대")},
    {"VOICE", wxTRANSLATE("음성")},
};

// Draws in the coordinates of the 224-wide function button, in the area above the name, which
// starts at y 160. The paper colour must match the button's ground, because the arrow's outline is
// drawn with it.
void FeatureSymbol(wxGraphicsContext& gc, const wxString& feature, const wxColour& ink, const wxColour& paper) {
    wxPen pen(ink, 10);
    pen.SetCap(wxCAP_ROUND);
    gc.SetPen(pen);
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (feature == "HIGHLIGHT") {
        gc.DrawEllipse(62, 30, 100, 100);
        gc.SetBrush(wxBrush(ink));
        // The outline in the paper colour separates the arrow from the ring it overlaps; both are
        // filled or drawn in the same ink.
        gc.SetPen(wxPen(paper, 3));
        Polygon(gc, {{100, 60}, {100, 116}, {114, 102}, {126, 126}, {136, 120}, {124, 98}, {142, 96}}, true);
    } else if (feature == "TEXT") {
        gc.SetFont(wxFont(wxFontInfo(wxSize(0, 100)).Family(wxFONTFAMILY_SWISS).Bold()), ink);
        double w = 0, h = 0;
        gc.GetTextExtent("Aa", &w, &h);
        // 112 is half the button's width, so the letters are centred whatever width the font gives
        // them.
        gc.DrawText("Aa", 112 - w / 2, 28);
    } else if (feature == "LENS") {
        gc.DrawEllipse(60, 30, 76, 76);
        Line(gc, 126, 98, 160, 132);
    } else if (feature == "FULLSCREEN") {
        gc.DrawRectangle(52, 36, 120, 88);
        Line(gc, 70, 54, 94, 54);
        Line(gc, 70, 54, 70, 78);
        Line(gc, 154, 106, 130, 106);
        Line(gc, 154, 106, 154, 82);
    } else if (feature == "VOICE") {
        gc.SetBrush(wxBrush(ink));
        Polygon(gc, {{62, 64}, {86, 64}, {116, 38}, {116, 122}, {86, 96}, {62, 96}}, true);
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        wxGraphicsPath wave = gc.CreatePath();
        // The angles are in radians: from -0.9 to 0.9 clockwise is an arc of about 103 degrees
        // that bulges to the right, away from the loudspeaker.
        wave.AddArc(118, 80, 26, -0.9, 0.9, true);
        gc.StrokePath(wave);
        wxGraphicsPath outer = gc.CreatePath();
        outer.AddArc(118, 80, 46, -0.9, 0.9, true);
        gc.StrokePath(outer);
    }
}

// A feature button (224 x 240): symbol and name in black on white; focused with a thick blue
// frame; pressed (the feature is on) in yellow on the panel's dark colour.
wxImage FunctionButton(const wxString& name) {
    // FN_SCREEN_LENS_EN leaves LENS_EN, which matches LENS because an underscore follows. LENSES
    // would not match. The length is compared first, so the character after the feature is read
    // only when there is one.
    wxString rest = name.Mid(std::strlen("FN_SCREEN_"));
    const FunctionPicture* picture = nullptr;
    for (const FunctionPicture& candidate : kFunctions)
        if (rest.StartsWith(candidate.feature) &&
            (rest.length() == std::strlen(candidate.feature) || rest[std::strlen(candidate.feature)] == '_'))
            picture = &candidate;
    // An unknown feature gives an empty image instead of a blank button.
    if (!picture) return wxImage();
    const Look look = LookOf(name);
    const wxColour paper = look == Look::Pressed ? kTitleBar : kPlate;
    const wxColour ink = look == Look::Pressed ? kOnYellow : kInk;
    return Paint(224, 240, [&](wxGraphicsContext& gc) {
        gc.SetBrush(wxBrush(paper));
        gc.SetPen(look == Look::Focused ? wxPen(kFocus, 14) : wxPen(wxColour(0x99, 0x99, 0xa0), 4));
        // Inset by 8 so that the 14-wide focus frame fits: across, it covers 1 to 223 of the 224
        // pixels.
        gc.DrawRoundedRectangle(8, 8, 208, 224, 24);
        FeatureSymbol(gc, picture->feature, ink, paper);
        CentredText(gc, Translated(picture->messageId), 112, 160, 48, 184, ink);
    });
}

wxImage Placeholder(const wxString& name) {
    // Must come before the prefix test below, which would also accept this name and give a bare
    // plate.
    if (name == "CONTROLS_X") return DisabledMark();
    if (name.StartsWith("CONTROLS_")) return ControlPicture(name);
    if (name.StartsWith("FN_SCREEN_")) return FunctionButton(name);
    if (name.StartsWith("TOP2") || name.StartsWith("MINIMIZE2") || name.StartsWith("CLOSE2")) return TitleButton(name);
    if (name == "SCREEN_LOGO") return PanelLogo();
    return wxImage();
}

}  // namespace

wxImage FeatureImage(const wxString& resourceName) {
    static std::mutex lock;
    static std::map<wxString, wxImage> cache;
    const wxString name = resourceName.Upper();
    // The lock is held through loading and drawing as well, so two callers cannot build the same
    // image twice. Nothing called from here may call FeatureImage again, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;

    // The program's own image when it carries one; else the placeholder drawn here.
    wxImage image;
    if (FindEmbeddedResource(resourceName.utf8_string())) image = LoadResourceImage(resourceName);
    // Covers both cases: no embedded image of that name, and one that did not load.
    if (!image.IsOk()) image = Placeholder(name);
    // Empty results are stored too, so an unknown name is resolved only once.
    cache[name] = image;
    return image;
}

wxImage FeatureLanguageImage(const char* imageId) { return FeatureImage(Translated(imageId)); }

// A function button stored at 224 x 240 is shown at 112 x 120.
wxBitmap HalfSizeBitmap(const wxImage& image) {
    if (!image.IsOk()) return wxBitmap();
    return ScaleBitmap(wxBitmap(image), wxSize(image.GetWidth() / 2, image.GetHeight() / 2));
}
