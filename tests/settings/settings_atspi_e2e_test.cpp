// The settings window of the real program as a screen reader meets it over AT-SPI2 (read here with
// libatspi), on a desktop with a window manager, with keys typed through XTest (xdotool): opening
// it with the program key and F2 focuses the selected page's row of a named list, each Down moves
// the focus and the selection to the next row, and the row says what it is ("General, list item,
// 1 of 9"); shown again after it was hidden, the focus is back on the selected row.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_sandbox.h"
#include "gtk_desktop.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// What a focus or selection event says about its source, read when it arrives.
struct Heard {
    std::string kind;  // "focus" or "selection"
    std::string name, role, parentName, parentRole;
    int index = -1, count = -1;
};

std::vector<Heard>& Log() {
    static std::vector<Heard> log;
    return log;
}

std::string Text(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void OnEvent(const AtspiEvent* event) {
    const std::string type = event->type ? event->type : "";
    const bool focus = type.find("state-changed:focused") != std::string::npos && event->detail1 == 1;
    const bool selection = type.find("selection-changed") != std::string::npos;
    if ((!focus && !selection) || !event->source) return;
    Heard heard;
    heard.kind = focus ? "focus" : "selection";
    heard.name = Text(atspi_accessible_get_name(event->source, nullptr));
    heard.role = Text(atspi_accessible_get_role_name(event->source, nullptr));
    heard.index = atspi_accessible_get_index_in_parent(event->source, nullptr);
    if (AtspiAccessible* parent = atspi_accessible_get_parent(event->source, nullptr)) {
        heard.parentName = Text(atspi_accessible_get_name(parent, nullptr));
        heard.parentRole = Text(atspi_accessible_get_role_name(parent, nullptr));
        heard.count = atspi_accessible_get_child_count(parent, nullptr);
        g_object_unref(parent);
    }
    Log().push_back(heard);
}

// Delivers the events that have arrived until `pred` holds or the time is up.
template <class Pred>
bool Listen(Pred pred, std::chrono::milliseconds timeout = 30s) {
    return testsupport::waitFor([&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return pred();
    }, timeout);
}

// The last focus event on a list item of the given name, as a reader would speak it.
bool FocusedRow(const std::string& name, int index) {
    for (auto it = Log().rbegin(); it != Log().rend(); ++it)
        if (it->kind == "focus")
            return it->name == name && it->role == "list item" && it->index == index && it->count == 9 &&
                   it->parentRole == "list box" && it->parentName == "Settings";
    return false;
}

bool SelectionChanged() {
    for (const Heard& heard : Log())
        if (heard.kind == "selection" && heard.role == "list box") return true;
    return false;
}

std::string Said() {
    std::string all;
    for (const Heard& h : Log())
        all += h.kind + ": " + h.name + ", " + h.role + ", " + std::to_string(h.index + 1) + " of " +
               std::to_string(h.count) + " in " + h.parentName + " (" + h.parentRole + ")\n";
    return all;
}

bool Xdotool(const std::string& args) {
    return std::system(("timeout 20 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

bool SettingsShown() {
    return !testsupport::runProcess({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"}, 10s).output.empty();
}

}  // namespace

TEST(SettingsAtspiEndToEnd, PageListIsANamedListWhoseRowsAreHeard) {
    ::unsetenv("NO_AT_BRIDGE");
    testsupport::Child bus({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    testsupport::Child wm({"evilwm"});
    ASSERT_EQ(atspi_init(), 0);
    AtspiEventListener* listener = atspi_event_listener_new_simple(&OnEvent, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:focused", nullptr));
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:selection-changed", nullptr));

    apptest::AppSandbox sandbox;
    sandbox.WriteUserSettings("hideOnStartup=1\r\n");
    sandbox.extraEnv = {"LANG=en_US.UTF-8", "LANGUAGE=en"};
    apptest::AppProcess app(sandbox, {"--noupdate"});
    ASSERT_TRUE(sandbox.WaitForTrace("started normal", 1, 60s)) << app.Output();
    // The window manager gives the focus to the window under the pointer: the middle of the screen,
    // where the window opens.
    ASSERT_TRUE(Xdotool("mousemove --sync 640 400"));

    // Insert is a program key by default; with F2 it opens the settings window.
    const std::vector<std::string> titles = {"General", "Shortcuts", "Camera magnifier", "Highlight", "Larger text",
                                             "Magnifier", "Voice", "Text recognition", "Profile"};
    ASSERT_TRUE(Xdotool("keydown Insert key F2 keyup Insert"));
    ASSERT_TRUE(testsupport::waitFor(SettingsShown, 30s)) << app.Output();
    EXPECT_TRUE(Listen([&] { return FocusedRow(titles[0], 0); })) << Said();

    // Each Down: the next row has the focus and is selected.
    for (int row = 1; row < 9; ++row) {
        SCOPED_TRACE(titles[row]);
        Log().clear();
        ASSERT_TRUE(Xdotool("key Down"));
        EXPECT_TRUE(Listen([&] { return FocusedRow(titles[row], row) && SelectionChanged(); })) << Said();
    }

    // Hidden with the same keys, shown again: the focus is back on the selected (last) row.
    ASSERT_TRUE(Xdotool("keydown Insert key F2 keyup Insert"));
    ASSERT_TRUE(testsupport::waitFor([] { return !SettingsShown(); }, 30s));
    Log().clear();
    ASSERT_TRUE(Xdotool("keydown Insert key F2 keyup Insert"));
    ASSERT_TRUE(testsupport::waitFor(SettingsShown, 30s));
    EXPECT_TRUE(Listen([&] { return FocusedRow(titles[8], 8); })) << Said();

    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    atspi_event_listener_deregister(listener, "object:selection-changed", nullptr);
    g_object_unref(listener);
}
