// How the AT-SPI2 back end reads what toolkits give differently from the platform the program was
// written for, against our GTK3 test program: chosen radio buttons, submenu items, trees given as
// flat tables, and the event bodies of GTK and Qt.
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <iterator>

#include "atspi_fixture.h"
#include "platform/real/atspi/atspi_bus.h"
#include "platform/real/atspi/atspi_markup.h"
#include "platform/real/atspi/atspi_roles.h"

namespace {

using namespace atspitest;

class AtspiToolkitMappingTest : public AtspiTest {
protected:
    static void command(const std::string& line) {
        app().send(line);
        ASSERT_FALSE(app().waitForLine("done " + line.substr(0, line.find(' '))).empty()) << line;
    }
    static std::wstring names(const std::vector<ElementPtr>& elements) {
        std::wstring out;
        for (const auto& e : elements) out += e->currentName().valueOr(L"?") + L";";
        return out;
    }
};

TEST(AtspiEventBodies, BothToolkitFormsAreEvents) {
    struct Case {
        const char* text;
        bool event;
    };
    const Case cases[] = {
        {"('', 1, 0, <0>, @a{sv} {})", true},                           // GTK
        {"('', 1, 0, <0>, (':1.5', objectpath '/org/a11y/atspi/accessible/root'))", true},  // Qt 5 and 6
        {"('', 1, 0, <0>)", true},
        {"('', 1, 0)", false},
        {"(1, 1, 0, <0>, @a{sv} {})", false},
    };
    for (const Case& c : cases) {
        GVariant* body = g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr);
        ASSERT_TRUE(body) << c.text;
        EXPECT_EQ(platform::atspi::isEventBody(body), c.event) << c.text;
        g_variant_unref(body);
    }
}

// The bus's match rules: an event name's member and detail, from one application or from all, of
// one object or of all; a name, sender or path that could end a quoted value gives a broader rule,
// never a wrong one.
TEST(AtspiEventRules, AnEventNameSenderAndPathBecomeAMatchRule) {
    struct Case {
        const char* name;
        const char* sender;
        const char* path;
        const char* rule;
    };
    const std::string any = "type='signal',interface='org.a11y.atspi.Event.Object'";
    const Case cases[] = {
        {"object:state-changed:showing", "", "", ",member='StateChanged',arg0='showing'"},
        {"object:text-caret-moved", ":1.7", "", ",member='TextCaretMoved',sender=':1.7'"},
        {"object:property-change:accessible-name", ":1.0", "",
         ",member='PropertyChange',arg0='accessible-name',sender=':1.0'"},
        {"object:property-change:accessible-name", ":1.0", "/org/a11y/atspi/accessible/24",
         ",member='PropertyChange',arg0='accessible-name',sender=':1.0',path='/org/a11y/atspi/accessible/24'"},
        {"object:text-changed", ":1.0", "/org/a11y/atspi/accessible/2',member='x",
         ",member='TextChanged',sender=':1.0'"},
        {"object:text-changed", ":1.0", "accessible/2", ",member='TextChanged',sender=':1.0'"},
        {"object:text-changed", "", "/org/a11y/atspi/accessible/2", ",member='TextChanged'"},
        {"object:children-changed", "", "", ",member='ChildrenChanged'"},
        {"object:state-changed:", "", "", ",member='StateChanged'"},
        {"", "", "", ""},
        {"object:state-changed:showing'", "", "", ""},
        {"object:text-changed", ":1.0',member='x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::atspi::Bus::objectEventRule(c.name, c.sender, c.path), any + c.rule)
            << c.name << " " << c.sender << " " << c.path;
}

TEST(AtspiToolkitNames, QtCountsInUtf16AndMakesRowsPerRequest) {
    struct Case {
        const char* toolkit;
        bool qt;
    };
    for (const Case& c : {Case{"Qt", true}, Case{"Qt6", true}, Case{"GTK", false}, Case{"gail", false},
                          Case{"Gecko", false}, Case{"Chromium", false}, Case{"VCL", false}, Case{"Q", false},
                          Case{"", false}, Case{nullptr, false}}) {
        const std::string name = c.toolkit ? c.toolkit : "(none)";
        EXPECT_EQ(platform::atspi::countsUtf16Offsets(c.toolkit), c.qt) << name;
        EXPECT_EQ(platform::atspi::makesRowObjectsPerRequest(c.toolkit), c.qt) << name;
    }
}

// GTK 4 ("GTK"; GTK 3's bridge says "gtk") marks usable objects sensitive without enabled and visible
// without showing; other toolkits' states stay as they are.
TEST(AtspiToolkitStates, Gtk4SensitiveAndVisibleReadAsEnabledAndShowing) {
    using platform::atspi::StateSet;
    auto with = [](std::initializer_list<int> states) {
        StateSet s;
        for (int state : states) s.words[state / 32] |= 1u << (state % 32);
        return s;
    };
    struct Case {
        const char* toolkit;
        StateSet states;
        bool enabled, showing;
    };
    const Case cases[] = {
        {"GTK", with({ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE, ATSPI_STATE_FOCUSABLE}), true, true},
        {"GTK", with({ATSPI_STATE_VISIBLE}), false, true},   // an insensitive GTK 4 control
        {"GTK", with({ATSPI_STATE_SENSITIVE}), true, false},  // a hidden one
        {"gtk", with({ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE}), false, false},
        {"Qt", with({ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE}), false, false},
        {nullptr, with({ATSPI_STATE_SENSITIVE}), false, false},
    };
    for (const Case& c : cases) {
        const StateSet s = platform::atspi::statesAsMeant(c.toolkit, c.states);
        const std::string name = c.toolkit ? c.toolkit : "(none)";
        EXPECT_EQ(platform::atspi::isEnabledState(s), c.enabled) << name;
        EXPECT_EQ(s.has(ATSPI_STATE_SHOWING), c.showing) << name;
        EXPECT_TRUE(s.has(ATSPI_STATE_FOCUSABLE) == c.states.has(ATSPI_STATE_FOCUSABLE)) << name;
    }
}

// GTK 4 names an object without a name by its class (its own, or one a language binding registered),
// and may give a button its label twice (with and without its mnemonic's mark).
TEST(AtspiToolkitNames, Gtk4ClassNamesAreNoNamesAndADoubledLabelReadsOnce) {
    struct Case {
        const char* toolkit;
        const wchar_t* given;
        const wchar_t* meant;
    };
    const Case cases[] = {
        {"GTK", L"GtkMenuButton", L""},
        {"GTK", L"EditorSourceView", L""},
        {"GTK", L"GtkStackPage", L""},
        {"GTK", L"KgxTerminal", L""},
        {"GTK", L"AdwTabView2", L""},
        {"GTK", L"Gjs_SidebarRow", L""},  // classes registered by language bindings
        {"GTK", L"Gjs_Sidebar", L""},
        {"GTK", L"__main__+ProbeWindow", L""},
        {"GTK", L"Re_fresh", L"Re_fresh"},
        {"GTK", L"snake_case", L"snake_case"},
        {"GTK", L"_Open", L"_Open"},
        {"GTK", L"Gjs_ sidebar", L"Gjs_ sidebar"},
        {"GTK", L"Cancel Cancel", L"Cancel"},
        {"GTK", L"Save As Save As", L"Save As"},
        {"GTK", L"_Retry Retry", L"Retry"},  // the label with its mnemonic's mark, then without
        {"GTK", L"_Discard\u2026 Discard\u2026", L"Discard\u2026"},
        {"GTK", L"_Retry Retry later", L"_Retry Retry later"},
        {"GTK", L"Basic", L"Basic"},
        {"GTK", L"Main Menu", L"Main Menu"},
        {"GTK", L"GNOME", L"GNOME"},
        {"GTK", L"Cancel  Cancel", L"Cancel  Cancel"},
        {"GTK", L"Cancel Cancels", L"Cancel Cancels"},
        {"GTK", L"notes.txt", L"notes.txt"},
        {"GTK", L"GtkMenuButton Open", L"GtkMenuButton Open"},
        {"GTK", L"", L""},
        {"gtk", L"GtkMenuButton", L"GtkMenuButton"},
        {"gtk", L"Cancel Cancel", L"Cancel Cancel"},
        {"Qt", L"QPushButton", L"QPushButton"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(platform::atspi::nameAsMeant(cases[i].toolkit, cases[i].given), cases[i].meant) << "case " << i;
}

// GTK 4.8's lines are taken from its paragraphs (which start right), cut at the first line break at or
// after the offset, the break the line's own; measured replies of a text view holding
// "First line of the text\nSecond line\nThird line\n" (46 characters).
TEST(AtspiToolkitText, Gtk4LinesComeFromParagraphsCutAtTheirBreak) {
    struct Case {
        int paragraphStart;
        const wchar_t* paragraph;
        int pos, length;
        int start, end;
    };
    const Case cases[] = {
        {0, L"First line of the text", 0, 46, 0, 23},
        {0, L"First line of the text", 5, 46, 0, 23},
        {0, L"First line of the text\nSecond line", 22, 46, 0, 23},  // asked at the break
        {23, L"Second line", 24, 46, 23, 35},
        {35, L"Third line\n", 45, 46, 35, 46},
        {46, L"", 46, 46, 46, 46},  // the empty line after the last break
        {0, L"15", 1, 2, 0, 2},     // an entry: one line, no break
    };
    for (const Case& c : cases) {
        const auto line = platform::atspi::lineOfParagraph(c.paragraphStart, c.paragraph, c.pos, c.length);
        EXPECT_EQ(line.start, c.start) << c.pos;
        EXPECT_EQ(line.end, c.end) << c.pos;
    }
    EXPECT_TRUE(platform::atspi::textQuirksOf("GTK").linesFromParagraphs);
    EXPECT_FALSE(platform::atspi::textQuirksOf("gtk").linesFromParagraphs);
    EXPECT_FALSE(platform::atspi::textQuirksOf("Qt").windowCoordinates);
}

// Qt gives names and descriptions as it holds them: rich text reads as its plain text; a name that
// only holds a '<' stays as it is.
TEST(AtspiRichText, TagsGoAndEntitiesAreDecoded) {
    struct Case {
        std::wstring in, out;
    };
    const Case cases[] = {
        {L"<p style='white-space:pre'>Enforcing a window position &amp; size</p>",
         L"Enforcing a window position & size"},
        {L"  <b>Bold</b> and <i>italic</i>", L"Bold and italic"},
        {L"<html><head><style>p {}</style></head><body><p>One</p><p>Two<br/>Three</p></body></html>",
         L"One Two Three"},
        {L"<p>&lt;tag&gt; &quot;q&quot; &#65;&#x42;&nbsp;c</p>", L"<tag> \"q\" AB c"},
        {L"<p>a &unknown; b</p>", L"a &unknown; b"},
        {L"<p>unclosed <b", L"unclosed"},
        {L"a < b", L"a < b"},
        {L"<3 you", L"<3 you"},
        {L"x <b>y</b>", L"x <b>y</b>"},  // rich text opens with a tag
        {L"<no end", L"<no end"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::atspi::plainTextOf(c.in), c.out);
}

// Which toolkits give rich names and name their combo boxes by their choice; which controls take
// the focus for the combo box they are part of.
TEST(AtspiToolkitNames, QtNamesMayBeRichAndNameCombosByTheirChoice) {
    for (const char* toolkit : {"Qt", "Qt6", "GTK", "gail", "Gecko", "VCL", "", static_cast<const char*>(nullptr)}) {
        const bool qt = toolkit && std::string(toolkit).rfind("Qt", 0) == 0;
        EXPECT_EQ(platform::atspi::namesMayBeRichText(toolkit), qt) << (toolkit ? toolkit : "(none)");
        EXPECT_EQ(platform::atspi::comboBoxNameIsItsChoice(toolkit), qt) << (toolkit ? toolkit : "(none)");
    }
    EXPECT_TRUE(platform::atspi::mayBeFocusPartRole(ATSPI_ROLE_TOGGLE_BUTTON));
    EXPECT_FALSE(platform::atspi::mayBeFocusPartRole(ATSPI_ROLE_PUSH_BUTTON));
    EXPECT_TRUE(platform::atspi::ownsFocusPartsRole(ATSPI_ROLE_COMBO_BOX));
    EXPECT_FALSE(platform::atspi::ownsFocusPartsRole(ATSPI_ROLE_PANEL));
}

TEST_F(AtspiToolkitMappingTest, ACheckedRadioButtonIsTheChosenOne) {
    ElementPtr small = control(L"Small", controltype::RadioButton);
    ElementPtr large = control(L"Large", controltype::RadioButton);
    ASSERT_TRUE(small && large);
    for (const auto& [radio, chosen] : {std::pair{small, true}, std::pair{large, false}}) {
        auto item = radio->getCurrentPatternAs<SelectionItemPattern>();
        ASSERT_TRUE(item.ok() && item.value());
        EXPECT_EQ(item.value()->currentIsSelected().valueOr(!chosen), chosen);
    }
}

TEST_F(AtspiToolkitMappingTest, AMenuThatOpensASubmenuIsAMenuItemThatOpens) {
    ElementPtr recent = control(L"Recent", controltype::MenuItem);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->currentControlType().valueOr(0), controltype::MenuItem);
    EXPECT_EQ(recent->getCurrent<std::wstring>(property::LocalizedControlType).valueOr(L""), L"menu item");
    auto open = recent->getCurrentPatternAs<ExpandCollapsePattern>();
    ASSERT_TRUE(open.ok() && open.value());
    EXPECT_EQ(open.value()->currentExpandCollapseState().valueOr(ExpandCollapseState::Expanded),
              ExpandCollapseState::Collapsed);
    // A plain item opens nothing; a highlighted item is no selected one.
    ElementPtr close = control(L"Close", controltype::MenuItem);
    ASSERT_TRUE(close);
    auto leaf = close->getCurrentPatternAs<ExpandCollapsePattern>();
    EXPECT_TRUE(leaf.ok() && !leaf.value());
}

TEST_F(AtspiToolkitMappingTest, TheRowsOfAFlatTreeTableAreWalkedAsATree) {
    command("expandtree");
    ElementPtr tree = control(L"Food", controltype::Tree);
    ASSERT_TRUE(tree);
    ElementPtr fruit, vegetables;
    testsupport::waitFor([&] {
        fruit = control(L"Fruit", controltype::TreeItem);
        vegetables = control(L"Vegetables", controltype::TreeItem);
        return fruit && vegetables && children(fruit).size() == 2;
    }, std::chrono::seconds(20));
    ASSERT_TRUE(fruit && vegetables);
    EXPECT_EQ(names(children(tree)), L"Food;Fruit;Vegetables;");  // the column header, then the top rows
    EXPECT_EQ(names(children(fruit)), L"Apple;Pear;");
    EXPECT_EQ(names(children(vegetables)), L"Leek;");
    ElementPtr pear = children(fruit).back();
    auto parent = pear->rawParent();
    ASSERT_TRUE(parent.ok() && parent.value());
    EXPECT_EQ(parent.value()->currentName().valueOr(L""), L"Fruit");
    auto before = pear->rawPreviousSibling();
    ASSERT_TRUE(before.ok() && before.value());
    EXPECT_EQ(before.value()->currentName().valueOr(L""), L"Apple");
    auto after = pear->rawNextSibling();
    EXPECT_TRUE(after.ok() && !after.value());
    auto last = tree->rawLastChild();
    ASSERT_TRUE(last.ok() && last.value());
    EXPECT_EQ(last.value()->currentName().valueOr(L""), L"Vegetables");
    auto top = parent.value()->rawParent();
    ASSERT_TRUE(top.ok() && top.value());
    EXPECT_TRUE(automation().compareElements(top.value(), tree).valueOr(false));
    // GTK keeps one object per row: rows at different places, and rows read twice, compare as they are.
    EXPECT_FALSE(automation().compareElements(before.value(), pear).valueOr(true));
    EXPECT_TRUE(automation().compareElements(children(fruit).back(), pear).valueOr(false));
    EXPECT_EQ(pear->currentControlType().valueOr(0), controltype::TreeItem);
    EXPECT_EQ(pear->getCurrent<std::wstring>(property::LocalizedControlType).valueOr(L""), L"tree item");
}

}  // namespace
