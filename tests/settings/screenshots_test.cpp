// Screenshots of every settings page in Korean and Spanish, saved under the build folder
// (ONDIX_SCREENSHOT_DIR) for a person to look at, and checked here: nothing of a page lies outside
// its view unless a scroll bar that stays on the screen is drawn there, the list's selected row is
// in view, the title bar's buttons are on the screen, and the sign-in button stands out from the
// page. Also run with every font doubled and on a 1024 x 768 screen (the files get a suffix).
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/simplebook.h>
#include <wx/statbmp.h>

#include "account/OndixAccount.h"
#include "settings/OndixSettingsPage.h"
#include "settings/PageListView.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings_test_env.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;

namespace {

std::string ScreenshotDir() {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    return dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
}

// "_large_fonts" or "_1024x768" for the runs with every font doubled or on a small screen.
std::string Suffix() {
    if (std::getenv("ONDIX_LARGE_FONTS")) return "_large_fonts";
    const char* screen = std::getenv("ONDIX_SCREEN");
    if (screen && std::string(screen).rfind("1024x768", 0) == 0) return "_1024x768";
    return "";
}

// The whole screen as the user sees it, also written to `path`.
wxImage Shoot(const std::string& path) {
    auto shot = testsupport::runProcess({"import", "-window", "root", path}, std::chrono::seconds(20));
    EXPECT_EQ(shot.exitCode, 0) << shot.output;
    wxImage image;
    EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
    return image;
}

// The relative luminance of a colour and the contrast of two, as the accessibility guidelines
// define them.
double Luminance(unsigned char r, unsigned char g, unsigned char b) {
    auto channel = [](unsigned char v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double Contrast(const wxColour& a, const wxColour& b) {
    const double la = Luminance(a.Red(), a.Green(), a.Blue()), lb = Luminance(b.Red(), b.Green(), b.Blue());
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
int Distance(const wxColour& a, const wxColour& b) {
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) + std::abs(a.Blue() - b.Blue());
}
wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The pixels of `rect` (clipped to the image) that are far from `from`, counted by colour.
std::map<unsigned long, int> ColoursApartFrom(const wxImage& image, wxRect rect, const wxColour& from, int apart) {
    rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    std::map<unsigned long, int> counts;
    for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
        for (int x = rect.x; x < rect.GetRight() + 1; ++x) {
            const wxColour c = At(image, x, y);
            if (Distance(c, from) > apart) ++counts[c.GetRGB()];
        }
    return counts;
}

// A scroll bar of a scrolled widget that the toolkit shows (not one drawn only while the pointer
// moves), as its screen rectangle; empty when none is shown.
wxRect ShownScrollBar(wxWindow* scrolled, bool vertical) {
    GtkWidget* handle = scrolled->GetHandle();
    if (!handle || !GTK_IS_SCROLLED_WINDOW(handle)) return wxRect();
    auto* window = GTK_SCROLLED_WINDOW(handle);
    GtkWidget* bar = vertical ? gtk_scrolled_window_get_vscrollbar(window) : gtk_scrolled_window_get_hscrollbar(window);
    if (gtk_scrolled_window_get_overlay_scrolling(window) || !bar || !gtk_widget_get_mapped(bar) ||
        !gtk_widget_get_child_visible(bar))
        return wxRect();
    GtkAllocation inner{}, outer{};
    gtk_widget_get_allocation(bar, &inner);
    gtk_widget_get_allocation(handle, &outer);
    const wxPoint origin = scrolled->GetScreenPosition();
    return wxRect(origin.x + inner.x - outer.x, origin.y + inner.y - outer.y, inner.width, inner.height);
}

// Whether every scroll bar the page shows is drawn in `shot`.
bool ScrollBarsDrawn(OndixSettingsPage* page, const wxImage& shot) {
    for (const bool vertical : {false, true}) {
        const wxRect bar = ShownScrollBar(page, vertical);
        if (!bar.IsEmpty() && ColoursApartFrom(shot, bar, page->GetBackgroundColour(), 60).empty()) return false;
    }
    return true;
}

// Every shown control of a page lies inside the page's view, except across an edge where a scroll
// bar is shown; and such a scroll bar is drawn on the screen.
void ExpectAllInViewOrScrollable(OndixSettingsPage* page, const wxImage& shot) {
    page->Scroll(0, 0);
    Pump();
    const wxRect view(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize());
    const wxRect across = ShownScrollBar(page, false), down = ShownScrollBar(page, true);
    std::vector<wxWindow*> stack(page->GetChildren().begin(), page->GetChildren().end());
    while (!stack.empty()) {
        wxWindow* control = stack.back();
        stack.pop_back();
        if (!control->IsShown()) continue;
        stack.insert(stack.end(), control->GetChildren().begin(), control->GetChildren().end());
        const wxRect rect = control->GetScreenRect();
        const std::string what = wxString(control->GetClassInfo()->GetClassName()).ToStdString() + " \"" +
                                 control->GetLabel().utf8_string() + "\"";
        EXPECT_GE(rect.x, view.x) << what;
        EXPECT_GE(rect.y, view.y) << what;
        if (rect.GetRight() > view.GetRight()) {
            EXPECT_FALSE(across.IsEmpty()) << what << " runs past the right edge";
        }
        if (rect.GetBottom() > view.GetBottom()) {
            EXPECT_FALSE(down.IsEmpty()) << what << " runs past the bottom: " << rect.GetBottom() << " > " << view.GetBottom();
        }
    }
    // A shown scroll bar is on the screen: its slider differs from the page's background.
    EXPECT_TRUE(ScrollBarsDrawn(page, shot)) << "scroll bar drawn";
}

// Where the list's selected row shows the selection's colour (the list's background is white).
wxRect SelectedRowArea(OndixSettings* window) {
    PageListView* list = window->pageList;
    GtkWidget* scroller = list->GetHandle();
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    GtkWidget* listBox = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(scroller))));
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox), list->GetSelection());
    int x = 0, y = 0;
    if (!row || !gtk_widget_translate_coordinates(GTK_WIDGET(row), listBox, 0, 0, &x, &y)) return wxRect();
    const wxPoint origin = list->GetScreenPosition();
    return wxRect(origin.x + 2, origin.y + y - static_cast<int>(gtk_adjustment_get_value(scroll)) + 2, 40, 10);
}

bool SelectedRowDrawn(OndixSettings* window, const wxImage& shot) {
    const wxRect area = SelectedRowArea(window);
    return !area.IsEmpty() && !ColoursApartFrom(shot, area, *wxWHITE, 60).empty();
}

// The title bar's logo and buttons: white glyphs on the dark title bar.
std::vector<wxWindow*> TitleBarParts(OndixSettings* window) {
    return {window->titleLogo, window->minimizeButton, window->closeButton};
}
bool TitleBarDrawn(OndixSettings* window, const wxImage& shot) {
    for (wxWindow* part : TitleBarParts(window))
        if (ColoursApartFrom(shot, part->GetScreenRect(), wxColour(0, 0, 0), 600).empty()) return false;
    return true;
}

// The list's selected row is in the list's view (scrolled to it) and drawn selected.
void ExpectSelectedRowInView(OndixSettings* window, const wxImage& shot) {
    PageListView* list = window->pageList;
    GtkWidget* scroller = list->GetHandle();
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    GtkWidget* listBox = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(scroller))));
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox), list->GetSelection());
    ASSERT_NE(row, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(row), listBox, 0, 0, &x, &y));
    const double top = gtk_adjustment_get_value(scroll), height = gtk_adjustment_get_page_size(scroll);
    EXPECT_GE(y, top - 1);
    EXPECT_LE(y + gtk_widget_get_allocated_height(GTK_WIDGET(row)), top + height + 1);
    // Rows that run past the list's view come with a scroll bar.
    if (gtk_adjustment_get_upper(scroll) > height + 1) { EXPECT_FALSE(ShownScrollBar(list, true).IsEmpty()); }
    // The selection's colour is in the row.
    EXPECT_TRUE(SelectedRowDrawn(window, shot)) << "the selected row is drawn";
}

// The window and its title bar's buttons are on the screen, the buttons drawn there.
void ExpectTitleBarOnScreen(OndixSettings* window, const wxImage& shot) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_TRUE(screen.Contains(window->GetScreenRect())) << window->GetScreenRect().x << "," << window->GetScreenRect().y;
    for (wxWindow* part : TitleBarParts(window)) {
        const wxRect rect = part->GetScreenRect();
        EXPECT_TRUE(screen.Contains(rect)) << rect.x << "," << rect.y;
    }
    EXPECT_TRUE(TitleBarDrawn(window, shot)) << "drawn white";
}

// The signed-out Profile page: the sign-in button's picture against the page and its label.
void ExpectSignInButtonStandsOut(OndixProfilePage* page, const wxImage& shot) {
    wxButton* button = page->loginButton;
    ASSERT_TRUE(button->IsShownOnScreen());
    const wxRect rect = button->GetScreenRect();
    const wxColour background = At(shot, rect.x - 4, rect.y + rect.height / 2);
    const auto ink = ColoursApartFrom(shot, rect, background, 60);
    unsigned long inkColour = 0;
    int inkCount = 0, total = 0;
    for (const auto& [colour, count] : ink) {
        total += count;
        if (count > inkCount) inkCount = count, inkColour = colour;
    }
    wxColour dominant;
    dominant.SetRGB(static_cast<wxUint32>(inkColour));
    EXPECT_GT(inkCount, rect.width * rect.height / 50) << "a picture, not a speck";
    EXPECT_GE(Contrast(dominant, background), 4.5) << dominant.GetAsString(wxC2S_HTML_SYNTAX).ToStdString() << " on "
                                                    << background.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
    // The label is drawn beside the picture: ink right of the picture's width.
    const int pictureWidth = button->GetBitmap().GetWidth();
    const wxRect labelArea(rect.x + pictureWidth + 4, rect.y, rect.width - pictureWidth - 4, rect.height);
    EXPECT_GT(labelArea.width, 0);
    EXPECT_FALSE(ColoursApartFrom(shot, labelArea, background, 200).empty()) << "the label is drawn";
}

void CapturePages(const std::string& language) {
    SettingsEnv env(language);
    testsupport::makeDirs(env.programFolder() + "/tessdata");
    testsupport::writeFile(env.programFolder() + "/tessdata/langs.json",
                           R"({"items": [{"code": "eng", "name": "English", "file": [{"path": "/tessdata", "name": "eng.traineddata"}]},
                                         {"code": "kor", "name": "Korean"}, {"code": "spa", "name": "Spanish"}]})");
    env.Start();
    WriteConfigLong("/OCR/engine", 1);
    OndixAccount* account = GetAccount();
    account->sessionToken.Set("token");
    account->signedIn.Set(true);
    account->userName.Set("reader@example.com");
    account->userDisplayName.Set("Min-jun");
    env.ShowWindow();
    OndixSettings* window = env.Window();
    testsupport::makeDirs(ScreenshotDir());
    const std::pair<int, const char*> pages[] = {
        {kGeneralPage, "general"}, {kShortcutPage, "shortcut"}, {kCameraPage, "camera"}, {kHighlightPage, "highlight"},
        {kTextPage, "text"},       {kMagnifierPage, "magnifier"}, {kVoicePage, "voice"}, {kOcrPage, "ocr"},
        {kProfilePage, "profile"}};
    // Shot again until what the checks look at is painted and laid out as in the shot before (the
    // page's scroll bars come and go while its layout settles), bounded; the checks then read the
    // last shot.
    auto shoot = [&](const std::string& name, const std::function<wxString()>& layout,
                     const std::function<bool(const wxImage&)>& painted) {
        window->Raise();
        wxImage shot;
        wxString before;
        PumpUntil(
            [&] {
                const wxString now = layout();
                shot = Shoot(ScreenshotDir() + "/settings_" + name + "_" + language + Suffix() + ".png");
                const bool settled = now == before && now == layout();
                before = now;
                return settled && shot.IsOk() && painted(shot);
            },
            testsupport::scaledBound(std::chrono::seconds(10)));
        return shot;
    };
    const auto where = [](std::initializer_list<wxRect> rects) {
        wxString text;
        for (const wxRect& r : rects) text << r.x << "," << r.y << "," << r.width << "," << r.height << ";";
        return text;
    };
    for (const auto& [index, name] : pages) {
        SCOPED_TRACE(name);
        env.SelectPage(index);
        if (index == kGeneralPage) window->ShowUpdateState(0);
        OndixSettingsPage* page = window->Page(index);
        // Shown from its top, as the checks measure it.
        page->Scroll(0, 0);
        Pump();
        const auto layout = [&] {
            return where({ShownScrollBar(page, false), ShownScrollBar(page, true), SelectedRowArea(window),
                          wxRect(page->GetVirtualSize()), page->GetScreenRect()});
        };
        const wxImage shot = shoot(name, layout, [&](const wxImage& s) {
            return ScrollBarsDrawn(page, s) && SelectedRowDrawn(window, s) &&
                   (index != kGeneralPage || TitleBarDrawn(window, s));
        });
        ASSERT_TRUE(shot.IsOk());
        ExpectAllInViewOrScrollable(page, shot);
        ExpectSelectedRowInView(window, shot);
        if (index == kGeneralPage) ExpectTitleBarOnScreen(window, shot);
    }

    // The logo button with the focus shows the heavy focus look (yellow plate, black frame).
    env.SelectPage(kGeneralPage);
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    // The toolkit draws the focus look only in the active window.
    ASSERT_TRUE(PumpUntil([&] {
        testsupport::runProcess({"xdotool", "search", "--name", "^" + window->GetTitle().utf8_string() + "$", "windowfocus"});
        return window->IsActive();
    }));
    general->logoButton->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == general->logoButton; }));
    general->ScrollIntoView(general->logoButton);
    {
        const wxRect logo = general->logoButton->GetScreenRect().Intersect(
            wxRect(general->ClientToScreen(wxPoint(0, 0)), general->GetClientSize()));
        const auto yellow = [&](const wxImage& shot) {
            int count = 0;
            for (int y = logo.y; y <= logo.GetBottom(); ++y)
                for (int x = logo.x; x <= logo.GetRight(); ++x)
                    if (x >= 0 && y >= 0 && x < shot.GetWidth() && y < shot.GetHeight() &&
                        Distance(At(shot, x, y), wxColour("#ffd400")) < 30)
                        ++count;
            return count;
        };
        const int heavyFrame = (logo.width + logo.height) * 2 * 3;
        const wxImage focusShot = shoot(
            "general_logo_focused", [&] { return where({general->logoButton->GetScreenRect()}); },
            [&](const wxImage& s) { return yellow(s) > heavyFrame; });
        EXPECT_GT(yellow(focusShot), heavyFrame) << "the focus look is drawn: a heavy frame";
    }

    // Signed out, the Profile page offers the sign-in.
    env.SelectPage(kProfilePage);
    account->sessionToken.Set("");
    account->signedIn.Set(false);
    window->ReloadCurrentPage();
    auto* profile = env.PageAt<OndixProfilePage>(kProfilePage);
    const auto signInLayout = [&] { return where({profile->loginButton->GetScreenRect()}); };
    const wxImage shot = shoot("profile_signed_out", signInLayout, [&](const wxImage& s) {
        const wxRect rect = profile->loginButton->GetScreenRect();
        return profile->loginButton->IsShownOnScreen() &&
               !ColoursApartFrom(s, rect, At(s, rect.x - 4, rect.y + rect.height / 2), 60).empty();
    });
    ASSERT_TRUE(shot.IsOk());
    ExpectSignInButtonStandsOut(profile, shot);
    ExpectAllInViewOrScrollable(window->Page(kProfilePage), shot);
}

}  // namespace

TEST(Screenshots, PagesKorean) { CapturePages("ko"); }
TEST(Screenshots, PagesSpanish) { CapturePages("es"); }
