// The settings window of the real program as a screen reader meets it over AT-SPI2 (read here with
// libatspi), on a desktop with a window manager, with keys typed through XTest (xdotool): opening
// it with the program key and F2 focuses the selected page's row of a named list, each Down moves
// the focus and the selection to the next row, and the row says what it is ("General, list item,
// 1 of 9"); shown again after it was hidden, the focus is back on the selected row. On every page
// each focusable control has a name, and the buttons of each radio group stand in the tree in the
// order they stand on the screen.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_sandbox.h"
#include "shell/app/InstanceChannel.h"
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

// Moves the pointer and waits until the display reports it there (xdotool's own wait never ends
// when the pointer already stands at the target, as it does in the middle of a new display).
bool MovePointer(int x, int y) {
    const std::string target = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
    return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)) && testsupport::waitFor([&] {
               return testsupport::runProcess({"xdotool", "getmouselocation"}, 10s).output.rfind(target, 0) == 0;
           }, 20s);
}

bool SettingsShown() {
    return !testsupport::runProcess({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"}, 10s).output.empty();
}

const std::vector<std::string> kPageTitles = {"General", "Shortcuts", "Camera magnifier", "Highlight", "Larger text",
                                              "Magnifier", "Voice", "Text recognition", "Profile"};

// Where an object's top left corner is on the screen, (y, x): sorted, top to bottom, then left to
// right.
std::pair<int, int> ScreenPlace(AtspiAccessible* object) {
    std::pair<int, int> place{-1, -1};
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
        if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            place = {rect->y, rect->x};
            g_free(rect);
        }
        g_object_unref(component);
    }
    return place;
}

// One accessible object as the walk read it.
struct Node {
    AtspiAccessible* object = nullptr;  // owned by the walk
    std::string name, role;
    bool focusable = false, selected = false, checked = false;
    std::pair<int, int> place;  // on the screen, (y, x)
};

// The showing objects under `root` (itself included), parents before their children; the objects
// are released when it goes.
struct Walk {
    std::vector<Node> nodes;
    ~Walk() {
        for (Node& node : nodes) g_object_unref(node.object);
    }
    void Add(AtspiAccessible* object) {
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        Node node;
        node.object = object;
        node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
        node.selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
        node.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        g_object_unref(states);
        if (!showing) {
            g_object_unref(object);
            return;
        }
        node.name = Text(atspi_accessible_get_name(object, nullptr));
        node.role = Text(atspi_accessible_get_role_name(object, nullptr));
        node.place = ScreenPlace(object);
        nodes.push_back(node);
        const int count = atspi_accessible_get_child_count(object, nullptr);
        for (int i = 0; i < count; ++i)
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) Add(child);
    }
};

// The settings window's frame in the tree (a new reference), or null.
AtspiAccessible* SettingsFrame() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int a = 0; a < apps && !found; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app) continue;
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !found; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (!window) continue;
            if (Text(atspi_accessible_get_name(window, nullptr)) == "Settings") {
                // Read afresh: a page shown since the last walk changes what is showing.
                atspi_accessible_clear_cache(window);
                found = window;
            }
            else g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// The names of the objects `object` is a member of (its radio group), sorted.
std::vector<std::string> GroupMembers(AtspiAccessible* object) {
    std::vector<std::string> names;
    GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
    for (guint r = 0; relations && r < relations->len; ++r) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, r);
        if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_MEMBER_OF)
            for (int t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                AtspiAccessible* target = atspi_relation_get_target(relation, t);
                names.push_back(Text(atspi_accessible_get_name(target, nullptr)));
                g_object_unref(target);
            }
        g_object_unref(relation);
    }
    if (relations) g_array_free(relations, TRUE);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The accessibility bus and a window manager, for every test of the suite: the AT-SPI library keeps
// its connection to the bus it first met. The tests that only read the window share one program.
class SettingsAtspiEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("NO_AT_BRIDGE");
        bus_ = new testsupport::Child({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
        wm_ = new testsupport::Child({"evilwm"});
    }
    static void TearDownTestSuite() {
        shared_.reset();
        delete wm_;
        delete bus_;
    }

    void SetUp() override {
        ASSERT_GE(atspi_init(), 0);
        Log().clear();
    }

    // The real program, started hidden, in English.
    struct Program {
        apptest::AppSandbox sandbox;
        std::unique_ptr<apptest::AppProcess> process;
        Program() {
            sandbox.WriteUserSettings("hideOnStartup=1\r\n");
            sandbox.extraEnv = {"LANG=en_US.UTF-8", "LANGUAGE=en"};
            process = std::make_unique<apptest::AppProcess>(sandbox, std::vector<std::string>{"--noupdate"});
            EXPECT_TRUE(sandbox.WaitForTrace("started normal", 1, 60s)) << process->Output();
            // The window manager gives the focus to the window under the pointer: the middle of
            // the screen, where the window opens.
            EXPECT_TRUE(MovePointer(640, 400));
        }
    };

    // Opens the settings window with the program key (Insert, by default) and F2.
    static bool OpenWithKeys() {
        return Xdotool("keydown Insert key F2 keyup Insert") && testsupport::waitFor(SettingsShown, 30s);
    }

    // The shared program with its settings window open, the focus in the page list.
    static bool OpenSharedWindow() {
        if (!shared_) {
            shared_ = std::make_unique<Program>();
            if (!OpenWithKeys()) shared_.reset();
        }
        return shared_ != nullptr;
    }

    // Walks the settings window's showing objects once `ready` holds for a walk (bounded wait).
    template <class Pred>
    static std::unique_ptr<Walk> WalkWhen(Pred ready) {
        std::unique_ptr<Walk> walk;
        testsupport::waitFor([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            walk = std::make_unique<Walk>();
            if (AtspiAccessible* frame = SettingsFrame()) walk->Add(frame);
            return ready(*walk);
        }, 30s);
        return walk;
    }

    // Moves the page list's focus to its first row and down to `row`, and walks the window once the
    // row's page shows.
    static std::unique_ptr<Walk> ShowPage(int row) {
        EXPECT_TRUE(Xdotool("key Home"));
        for (int i = 0; i < row; ++i) EXPECT_TRUE(Xdotool("key Down"));
        return WalkWhen([&](const Walk& walk) {
            for (const Node& node : walk.nodes)
                if (node.role == "list item" && node.name == kPageTitles[row]) return node.selected;
            return false;
        });
    }

    static testsupport::Child* bus_;
    static testsupport::Child* wm_;
    static std::unique_ptr<Program> shared_;
};

testsupport::Child* SettingsAtspiEndToEnd::bus_ = nullptr;
testsupport::Child* SettingsAtspiEndToEnd::wm_ = nullptr;
std::unique_ptr<SettingsAtspiEndToEnd::Program> SettingsAtspiEndToEnd::shared_;

TEST_F(SettingsAtspiEndToEnd, PageListIsANamedListWhoseRowsAreHeard) {
    AtspiEventListener* listener = atspi_event_listener_new_simple(&OnEvent, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:focused", nullptr));
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:selection-changed", nullptr));

    Program program;
    ASSERT_TRUE(OpenWithKeys()) << program.process->Output();
    EXPECT_TRUE(Listen([&] { return FocusedRow(kPageTitles[0], 0); })) << Said();

    // Each Down: the next row has the focus and is selected.
    for (int row = 1; row < 9; ++row) {
        SCOPED_TRACE(kPageTitles[row]);
        Log().clear();
        ASSERT_TRUE(Xdotool("key Down"));
        EXPECT_TRUE(Listen([&] { return FocusedRow(kPageTitles[row], row) && SelectionChanged(); })) << Said();
    }

    // Hidden with the same keys, shown again: the focus is back on the selected (last) row.
    ASSERT_TRUE(Xdotool("keydown Insert key F2 keyup Insert"));
    ASSERT_TRUE(testsupport::waitFor([] { return !SettingsShown(); }, 30s));
    Log().clear();
    ASSERT_TRUE(OpenWithKeys());
    EXPECT_TRUE(Listen([&] { return FocusedRow(kPageTitles[8], 8); })) << Said();

    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    atspi_event_listener_deregister(listener, "object:selection-changed", nullptr);
    g_object_unref(listener);
}

// Another process of the user's sends the settings window its reload message (21025) over the
// program's channel: the shown page takes the settings as they are stored now.
TEST_F(SettingsAtspiEndToEnd, TheReloadMessageReloadsTheShownPage) {
    Program program;
    ASSERT_TRUE(OpenWithKeys()) << program.process->Output();
    const std::string box = "Hide the start screen when starting";
    auto checkBox = [&](bool checked) {
        return WalkWhen([&](const Walk& walk) {
            for (const Node& node : walk.nodes)
                if (node.role == "check box" && node.name == box) return node.checked == checked;
            return false;
        });
    };
    auto found = [&](const std::unique_ptr<Walk>& walk, bool checked) {
        for (const Node& node : walk->nodes)
            if (node.role == "check box" && node.name == box) return node.checked == checked;
        return false;
    };
    ASSERT_TRUE(found(checkBox(true), true)) << "stored as 1 when the program started";

    program.sandbox.WriteUserSettings("hideOnStartup=0\r\n");
    // Without the message the page keeps what it shows: walked again and again for two seconds
    // after the file changed, the box stays checked.
    for (const auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
        ASSERT_TRUE(found(WalkWhen([](const Walk&) { return true; }), true)) << "changed without the message";
        std::this_thread::sleep_for(200ms);
    }
    InstanceMessage reload;
    reload.message = 21025;
    const bool answered = [&] {
        testsupport::ScopedEnv home("HOME", program.sandbox.home);
        return SendToRunningInstance(InstanceChannelName(), reload);
    }();
    ASSERT_TRUE(answered) << program.process->Output();
    EXPECT_TRUE(found(checkBox(false), false)) << "the page shows the stored value again";
}

// On each page, what takes the keyboard focus says what it is: no button, box, slider, field or
// list item without a name.
TEST_F(SettingsAtspiEndToEnd, EveryFocusableControlOfEveryPageHasAName) {
    ASSERT_TRUE(OpenSharedWindow());
    int focusable = 0;
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(kPageTitles[row]);
        std::unique_ptr<Walk> walk = ShowPage(row);
        ASSERT_FALSE(walk->nodes.empty());
        for (const Node& node : walk->nodes) {
            // The toolkit marks a scrolled area focusable, but it takes the focus only when nothing
            // inside it can (the page list's rows can).
            if (!node.focusable || node.role == "scroll pane") continue;
            ++focusable;
            EXPECT_FALSE(node.name.empty()) << node.role << " at " << node.place.second << "," << node.place.first;
        }
    }
    EXPECT_GT(focusable, 50);
}

// The buttons of each radio group stand in the tree in their order on the screen (top to bottom,
// left to right), which is the order of the choices, so that a reader says "Circle, 1 of 4" for the
// first: their order among their parent's children and their index in it.
TEST_F(SettingsAtspiEndToEnd, RadioButtonsStandInTheTreeInTheirScreenOrder) {
    struct Group {
        int row;  // the page
        std::vector<std::string> choices;  // as the screen shows them
    };
    const std::vector<std::string> highlightShapes = {"Circle", "Star", "Heart", "Rounded square"};
    const Group groups[] = {
        {3, highlightShapes},              // the pointer's shape
        {3, highlightShapes},              // the caret's shape
        {4, {"Below", "Above"}},           // the larger-text window's position, side by side
        {5, {"Rounded square", "Circle"}},  // the lens's shape
    };
    ASSERT_TRUE(OpenSharedWindow());
    int shownRow = -1;
    std::unique_ptr<Walk> walk;
    std::size_t groupOnPage = 0;
    for (const Group& group : groups) {
        SCOPED_TRACE(kPageTitles[group.row] + " " + group.choices.front());
        if (group.row != shownRow) {
            walk = ShowPage(group.row);
            shownRow = group.row;
            groupOnPage = 0;
        }
        // The page's radio groups by their parents, from the top of the page down.
        std::vector<AtspiAccessible*> parents;
        for (const Node& node : walk->nodes) {
            if (node.role != "radio button") continue;
            AtspiAccessible* parent = atspi_accessible_get_parent(node.object, nullptr);
            if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
            else g_object_unref(parent);
        }
        std::stable_sort(parents.begin(), parents.end(),
                         [](AtspiAccessible* a, AtspiAccessible* b) { return ScreenPlace(a) < ScreenPlace(b); });
        ASSERT_LT(groupOnPage, parents.size());
        AtspiAccessible* parent = parents[groupOnPage++];
        std::vector<std::string> sortedChoices = group.choices;
        std::sort(sortedChoices.begin(), sortedChoices.end());
        std::vector<std::string> names;
        std::vector<std::pair<int, int>> places;
        const int count = atspi_accessible_get_child_count(parent, nullptr);
        for (int i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, nullptr);
            if (!child) {
                ADD_FAILURE() << "no child " << i;
                continue;
            }
            EXPECT_EQ(Text(atspi_accessible_get_role_name(child, nullptr)), "radio button");
            EXPECT_EQ(atspi_accessible_get_index_in_parent(child, nullptr), i);
            names.push_back(Text(atspi_accessible_get_name(child, nullptr)));
            places.push_back(ScreenPlace(child));
            // Still one group of all the choices after the buttons were moved.
            EXPECT_EQ(GroupMembers(child), sortedChoices) << names.back();
            g_object_unref(child);
        }
        for (AtspiAccessible* p : parents) g_object_unref(p);
        EXPECT_EQ(names, group.choices);
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end()) &&
                    std::adjacent_find(places.begin(), places.end()) == places.end())
            << "children not in screen order";
    }
}
