// Every focusable control of every page has a name and a role for assistive technology (what the
// accessibility toolkit hands to AT-SPI), and Tab reaches each one, in layout order, scrolled into
// view. Also run with every font doubled.
#include <dlfcn.h>

#include <functional>
#include <memory>
#include <optional>

#include <cstdlib>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/hyperlink.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "account/OndixAccount.h"
#include "settings/PageListView.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixMagnifierPage.h"
#include "settings/pages/OndixShortcutPage.h"
#include "settings/pages/OndixTextPage.h"
#include "settings/pages/OndixVoicePage.h"
#include "shell/config/ConfigStore.h"
#include "settings/ColourDialog.h"
#include "settings/OndixSettingsPage.h"
#include "gtk_desktop.h"
#include "platform/real/x11/x11_services.h"
#include "shell/config/ConfigKeys.h"
#include "settings_test_env.h"

using namespace settingstest;

namespace {

// The accessible name and role of a control's widget, through the toolkit's accessibility objects.
struct Accessible {
    std::string name;
    int role = 0;
};

Accessible AccessibleOf(wxWindow* window) {
    using GetAccessibleFn = void* (*)(void*);
    using GetNameFn = const char* (*)(void*);
    using GetRoleFn = int (*)(void*);
    static const auto getAccessible = reinterpret_cast<GetAccessibleFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto getName = reinterpret_cast<GetNameFn>(::dlsym(RTLD_DEFAULT, "atk_object_get_name"));
    static const auto getRole = reinterpret_cast<GetRoleFn>(::dlsym(RTLD_DEFAULT, "atk_object_get_role"));
    Accessible result;
    if (!getAccessible || !getName || !getRole || !window->GetHandle()) return result;
    void* object = getAccessible(window->GetHandle());
    if (!object) return result;
    const char* name = getName(object);
    result.name = name ? name : "";
    result.role = getRole(object);
    return result;
}

// The controls of a page that take the keyboard focus, in the order the page holds them.
void CollectFocusable(wxWindow* window, std::vector<wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown()) continue;
        if (child->AcceptsFocus() && child->IsEnabled()) out.push_back(child);
        CollectFocusable(child, out);
    }
}

// The control whose widget holds the window's keyboard focus (a choice's focus sits on a widget
// inside it, which the toolkit does not report as its own).
wxWindow* FocusedControl(wxWindow* topLevel, const std::vector<wxWindow*>& controls) {
    using GetFocusFn = void* (*)(void*);
    using GetParentFn = void* (*)(void*);
    static const auto getFocus = reinterpret_cast<GetFocusFn>(::dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
    static const auto getParent = reinterpret_cast<GetParentFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_parent"));
    if (!getFocus || !getParent) return nullptr;
    for (void* widget = getFocus(topLevel->GetHandle()); widget; widget = getParent(widget))
        for (wxWindow* control : controls)
            if (control->GetHandle() == widget) return control;
    return nullptr;
}

std::string RectText(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

bool InsideVisibleArea(wxWindow* control, wxWindow* page) {
    const wxRect area = page->GetScreenRect();
    const wxRect rect = control->GetScreenRect();
    // A control larger than the page shows from its start.
    const bool fitsWidth = rect.width <= area.width, fitsHeight = rect.height <= area.height;
    return area.Contains(rect.GetTopLeft()) &&
           (rect.GetRight() <= area.GetRight() || !fitsWidth) && (rect.GetBottom() <= area.GetBottom() || !fitsHeight);
}

}  // namespace

TEST(Accessibility, EveryControlHasANameAndARoleAndTabReachesIt) {
    SettingsEnv env("ko");
    testsupport::makeDirs(env.programFolder() + "/tessdata");
    testsupport::writeFile(env.programFolder() + "/tessdata/langs.json",
                           R"({"items": [{"code": "eng", "name": "English", "file": [{"path": "/tessdata", "name": "eng.traineddata"}]}]})");
    env.Start();
    WriteConfigLong("/OCR/engine", 1);
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("token");
        account->signedIn.Set(true);
    }
    env.ShowWindow();
    OndixSettings* window = env.Window();
    for (int index : {kGeneralPage, kShortcutPage, kCameraPage, kHighlightPage, kTextPage, kMagnifierPage,
                      kVoicePage, kOcrPage, kProfilePage}) {
        SCOPED_TRACE(index);
        env.SelectPage(index);
        OndixSettingsPage* page = window->Page(index);
        std::vector<wxWindow*> controls;
        CollectFocusable(page, controls);
        ASSERT_FALSE(controls.empty());
        for (wxWindow* control : controls) {
            const Accessible accessible = AccessibleOf(control);
            EXPECT_FALSE(accessible.name.empty()) << control->GetClassInfo()->GetClassName() << " "
                                                  << control->GetLabel();
            EXPECT_NE(accessible.role, 0) << control->GetLabel();
        }

        // Tab typed from the list walks the page's controls in order, each scrolled into view.
        window->pageList->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return window->pageList->HasKeyboardFocus(); }));
        wxUIActionSimulator keys;
        std::vector<wxWindow*> reached;
        for (std::size_t i = 0; i < controls.size() + 3 && reached.size() < controls.size(); ++i) {
            wxWindow* before = wxWindow::FindFocus();
            keys.Char(WXK_TAB);
            PumpUntil([&] { return wxWindow::FindFocus() != before; }, std::chrono::seconds(2));
            PumpFor(std::chrono::milliseconds(30));
            wxWindow* focused = FocusedControl(window, controls);
            if (!focused) continue;
            if (!reached.empty() && reached.back() == focused) continue;
            reached.push_back(focused);
            // What a screen reader announces is the widget that holds the focus (inside a choice,
            // a button): it has a name too.
            GtkWidget* holder = gtk_window_get_focus(GTK_WINDOW(window->GetHandle()));
            const char* heard = holder ? atk_object_get_name(gtk_widget_get_accessible(holder)) : nullptr;
            EXPECT_TRUE(heard && *heard) << "the focused widget of " << focused->GetClassInfo()->GetClassName();
            EXPECT_TRUE(InsideVisibleArea(focused, page))
                << "scrolled into view: " << focused->GetClassInfo()->GetClassName() << " " << focused->GetLabel()
                << " at " << RectText(focused->GetScreenRect()) << " in " << RectText(page->GetScreenRect());
        }
            EXPECT_EQ(reached, controls) << "layout order";
    }
    // The support address is a link.
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    EXPECT_EQ(AccessibleOf(general->supportLink).role, ATK_ROLE_LINK);
}

// Each kind of control on the live pages changes by keys alone, as the toolkit delivers them: the
// value one key step gives is stored. (In a radio box an arrow moves to the next item and Space
// chooses it.)
TEST(Accessibility, EveryKindOfControlChangesByKeys) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    OndixSettings* window = env.Window();
    auto* shortcut = env.PageAt<OndixShortcutPage>(kShortcutPage);
    auto* highlight = env.PageAt<OndixHighlightPage>(kHighlightPage);
    auto* text = env.PageAt<OndixTextPage>(kTextPage);
    auto* magnifier = env.PageAt<OndixMagnifierPage>(kMagnifierPage);
    auto* voice = env.PageAt<OndixVoicePage>(kVoicePage);
    ASSERT_TRUE(shortcut && highlight && text && magnifier && voice);
    struct Case {
        int page;
        wxWindow* control;
        std::vector<int> keys;
        const char* stored;
        int value;  // after one key from the defaults
    };
    const Case cases[] = {
        {kShortcutPage, shortcut->insertCheck, {WXK_SPACE}, "/Mon/key", 1},
        {kHighlightPage, highlight->pointerOpacitySlider, {WXK_RIGHT}, "/Highlight/cursorOpacity", 51},
        {kHighlightPage, highlight->pointerSizeSpin, {WXK_UP}, "/Highlight/cursorSize", 51},
        {kHighlightPage, highlight->pointerShapeRadio, {WXK_DOWN, WXK_SPACE}, "/Highlight/cursorShape", 1},
        {kTextPage, text->textPositionRadio, {WXK_DOWN, WXK_SPACE}, "/Text/position", 1},
        {kTextPage, text->autoHideTimeSpin, {WXK_UP}, "/Text/timeLimit", 4},
        {kMagnifierPage, magnifier->caretMethodChoice, {WXK_DOWN}, "/Magnifier/caret", 1},
        {kMagnifierPage, magnifier->borderWidthSpin, {WXK_DOWN}, "/Magnifier/borderWidth", 2},
        {kVoicePage, voice->rateSlider, {WXK_RIGHT}, "/Reader/rate", 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + wxString(c.control->GetClassInfo()->GetClassName()).ToStdString());
        env.SelectPage(c.page);
        c.control->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return FocusedControl(window, {c.control}) == c.control; }));
        wxUIActionSimulator keys;
        for (int key : c.keys) keys.Char(key);
        EXPECT_TRUE(PumpUntil([&] { return Stored(c.stored) == c.value; })) << Stored(c.stored);
    }
}

// A colour button's name says its colour, and says the new one once a colour is chosen.
TEST(Accessibility, ColourButtonsNameTheirColour) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    auto* highlight = env.PageAt<OndixHighlightPage>(kHighlightPage);
    auto* magnifier = env.PageAt<OndixMagnifierPage>(kMagnifierPage);
    ASSERT_TRUE(highlight && magnifier);
    struct Case {
        int page;
        wxWindow* button;
        const char* shown;  // before: the default colour
    };
    const Case cases[] = {
        {kHighlightPage, highlight->pointerColourButton, "#FFFF00"},
        {kHighlightPage, highlight->caretColourButton, "#009FE3"},
        {kMagnifierPage, magnifier->borderColourButton, "#009FE3"},
    };
    auto endsWith = [](const std::string& name, const std::string& tail) {
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    const wxColour chosen(0x20, 0x40, 0x60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        env.SelectPage(c.page);
        EXPECT_TRUE(endsWith(AccessibleOf(c.button).name, c.shown)) << AccessibleOf(c.button).name;
        ScopedColourChooser chooser([&](wxWindow*, const wxColour&) { return std::optional<wxColour>(chosen); });
        Click(c.button);
        EXPECT_TRUE(endsWith(AccessibleOf(c.button).name, "#204060")) << AccessibleOf(c.button).name;
    }
}

// The colour dialog at the pages' font, every control named; a palette colour chosen and confirmed
// is stored; Escape typed on the desktop (with a window manager) cancels it, and the settings
// window has the focus back on the colour button.
TEST(Accessibility, ColourDialogIsLegibleNamedAndGivesTheFocusBack) {
    SettingsEnv env("ko");
    platform::setWindows(platform::makeX11Windows());  // the desktop's own windows and focus
    env.Start();
    testsupport::Child wm({"evilwm"});
    ASSERT_TRUE(testsupport::waitFor([] {
        return testsupport::runProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
               std::string::npos;
    }));
    env.ShowWindow();
    OndixSettings* window = env.Window();
    ASSERT_TRUE(PumpUntil([&] {
        testsupport::runProcess({"xdotool", "search", "--name", "^" + window->GetTitle().utf8_string() + "$",
                                 "windowactivate"});
        return window->IsActive();
    }));
    auto* highlight = env.PageAt<OndixHighlightPage>(kHighlightPage);
    ASSERT_NE(highlight, nullptr);
    env.SelectPage(kHighlightPage);
    wxButton* button = highlight->pointerColourButton;

    // Acts on the dialog once it is shown and active; `act` returns true when it is done with it.
    auto whileOpen = [](std::function<bool(ColourDialog*)> act) {
        auto* timer = new wxTimer;
        timer->Bind(wxEVT_TIMER, [timer, act](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<ColourDialog*>(top); dialog && dialog->IsShownOnScreen() && dialog->IsActive())
                    if (act(dialog)) timer->Stop();
        });
        timer->Start(50);
        return std::unique_ptr<wxTimer>(timer);
    };

    const wxColour stored = GetHighlightCursorColor();
    wxColour offered;
    {
        auto timer = whileOpen([&](ColourDialog* dialog) {
            std::vector<wxWindow*> controls;
            CollectFocusable(dialog, controls);
            EXPECT_GE(controls.size(), 20u);
            for (wxWindow* control : controls) {
                EXPECT_FALSE(AccessibleOf(control).name.empty()) << control->GetClassInfo()->GetClassName();
                EXPECT_GE(control->GetFont().GetPointSize(), 16);
            }
            Click(dialog->paletteButtons[3]);
            offered = dialog->Colour();
            dialog->EndModal(wxID_OK);
            return true;
        });
        Click(button);
    }
    EXPECT_NE(offered, stored);
    EXPECT_EQ(GetHighlightCursorColor(), offered);

    button->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return FocusedControl(window, {button}) == button; }));
    // The pointer away from the window, so that the window manager's focus-follows-pointer does not
    // hand the focus back.
    ASSERT_EQ(testsupport::runProcess({"xdotool", "mousemove", "--sync", "2", "2"}).exitCode, 0);
    {
        bool typed = false;
        auto timer = whileOpen([&](ColourDialog* dialog) {
            if (!typed) typed = testsupport::runProcess({"xdotool", "key", "Escape"}).exitCode == 0;
            return typed;
        });
        Click(button);
        EXPECT_TRUE(typed);
    }
    EXPECT_EQ(GetHighlightCursorColor(), offered) << "cancelled: nothing stored";
    EXPECT_TRUE(PumpUntil([&] { return window->IsActive() && FocusedControl(window, {button}) == button; }))
        << "the focus is back on the colour button";
}

// The pages' heavy text is drawn in the heaviest weight the chosen face has, for Korean as for
// Latin text: every run of a label's text uses a face of its family that no other face outweighs.
TEST(Accessibility, PageTextUsesTheHeaviestWeightOfItsFace) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kGeneralPage);
    int runs = 0;
    std::vector<GtkWidget*> stack{env.Window()->Page(kGeneralPage)->GetHandle()};
    while (!stack.empty()) {
        GtkWidget* widget = stack.back();
        stack.pop_back();
        if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c; c = c->next) stack.push_back(GTK_WIDGET(c->data));
            g_list_free(children);
        }
        if (!GTK_IS_LABEL(widget) || !gtk_widget_get_mapped(widget)) continue;
        PangoLayoutIter* iter = pango_layout_get_iter(gtk_label_get_layout(GTK_LABEL(widget)));
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            if (!run) continue;
            PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
            PangoFontMap* fonts = pango_font_get_font_map(run->item->analysis.font);
            PangoFontFamily** families = nullptr;
            int count = 0;
            pango_font_map_list_families(fonts, &families, &count);
            int heaviest = 0;
            for (int f = 0; f < count; ++f) {
                if (std::string(pango_font_family_get_name(families[f])) != pango_font_description_get_family(used))
                    continue;
                PangoFontFace** faces = nullptr;
                int faceCount = 0;
                pango_font_family_list_faces(families[f], &faces, &faceCount);
                for (int i = 0; i < faceCount; ++i) {
                    PangoFontDescription* face = pango_font_face_describe(faces[i]);
                    if (pango_font_description_get_style(face) == PANGO_STYLE_NORMAL)
                        heaviest = std::max(heaviest, static_cast<int>(pango_font_description_get_weight(face)));
                    pango_font_description_free(face);
                }
                g_free(faces);
            }
            g_free(families);
            EXPECT_EQ(pango_font_description_get_weight(used), heaviest)
                << gtk_label_get_text(GTK_LABEL(widget)) << ": " << pango_font_description_to_string(used);
            pango_font_description_free(used);
            ++runs;
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
    }
    EXPECT_GT(runs, 5);
}
