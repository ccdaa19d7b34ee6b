// Patterns of the AT-SPI2 back end, read against our GTK3 test program.
#include <cstdlib>
#include <string>

#include "atspi_fixture.h"
#include "platform/automation/automation_patterns.h"

namespace {

using namespace atspitest;
using testsupport::waitFor;

// The tests drive the GTK program with commands or real key presses, then read the result back
// through the automation interface. Most single reads carry a valueOr fallback that the check
// would reject, so a failed call shows up as a failed expectation; keep that when adding checks.
class AtspiPatternsTest : public AtspiTest {
protected:
    // Keys to the test program's window through the X server, as a user types them.
    static bool keys(const std::string& keys) {
        // The first --sync waits for the window to be found, the second for it to be active, so
        // the keys cannot go to whatever window had the keyboard before. The argument enters the
        // shell command unquoted: several keys may be given, separated by spaces, but shell
        // characters would be interpreted.
        const std::string command =
            "xdotool search --sync --name 'Ondix GTK Test' windowactivate --sync key --delay 20 " + keys;
        // Zero means that the shell ran and xdotool succeeded, so callers assert on it before they
        // wait for an effect.
        return std::system(command.c_str()) == 0;
    }
    // Sends a command and waits for the program to have run it.
    static void command(const std::string& line) {
        app().send(line);
        // The answer names only the command's first word: "editable 0" waits for "done editable".
        // Without a space, find gives npos and substr keeps the whole line, so "toggle" waits for
        // "done toggle". A failed ASSERT here returns from this helper only; the calling test runs
        // on.
        ASSERT_FALSE(app().waitForLine("done " + line.substr(0, line.find(' '))).empty()) << line;
    }
    // A successful call with a null pattern means not offered. A failed call is recorded as a test
    // failure as well as returning false, so an error cannot pass for an absent pattern.
    static bool offers(const ElementPtr& e, PatternId id) {
        auto p = e->getCurrentPattern(id);
        EXPECT_TRUE(p.ok()) << "pattern " << id << " error " << int(p.error());
        return p.ok() && p.value();
    }
};

TEST_F(AtspiPatternsTest, ControlsOfferThePatternsOfTheirKind) {
    // The lists need not be complete: a pattern in neither of them is not checked for that
    // control.
    struct Case {
        const wchar_t* name;
        ControlTypeId type;
        std::vector<PatternId> offered;
        std::vector<PatternId> absent;
    };
    const Case cases[] = {
        {L"Press", controltype::Button, {pattern::Invoke, pattern::LegacyIAccessible},
         {pattern::Toggle, pattern::Value, pattern::Text, pattern::Selection, pattern::ExpandCollapse}},
        {L"Remember me", controltype::CheckBox, {pattern::Toggle}, {pattern::Value, pattern::Text, pattern::Selection}},
        {L"Entry", controltype::Edit, {pattern::Value, pattern::Text, pattern::Text2},
         {pattern::Toggle, pattern::Selection, pattern::RangeValue}},
        {L"Notes", controltype::Document, {pattern::Value, pattern::Text, pattern::Text2}, {pattern::Toggle}},
        {L"Fruits", controltype::List, {pattern::Selection}, {pattern::Toggle, pattern::Value, pattern::Text}},
        {L"File", controltype::MenuItem, {pattern::ExpandCollapse}, {pattern::Toggle, pattern::Text}},
        {L"Ondix GTK Test", controltype::Window, {pattern::Window}, {pattern::Toggle, pattern::Text, pattern::Invoke}},
    };
    for (const Case& c : cases) {
        // Narrows the name one character at a time, which is enough for the ASCII names in this
        // table; a name with other letters would need a real conversion.
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        ElementPtr e = control(c.name, c.type);
        ASSERT_TRUE(e);
        for (PatternId id : c.offered) EXPECT_TRUE(offers(e, id)) << "pattern " << id;
        for (PatternId id : c.absent) EXPECT_FALSE(offers(e, id)) << "pattern " << id;
    }

    // A pattern named by the cache request comes with the element; one not named is refused.
    ElementPtr check = control(L"Remember me", controltype::CheckBox);
    ASSERT_TRUE(check);
    CacheRequest request;
    request.addPattern(pattern::Toggle);
    request.addPattern(pattern::Value);
    auto cached = check->buildUpdatedCache(request);
    ASSERT_TRUE(cached.ok());
    auto toggle = cached.value()->getCachedPatternAs<TogglePattern>();
    ASSERT_TRUE(toggle.ok() && toggle.value());
    EXPECT_TRUE(toggle.value()->currentToggleState().ok());
    auto value = cached.value()->getCachedPattern(pattern::Value);
    ASSERT_TRUE(value.ok());
    // Value was requested but a check box has none, so the read succeeds with null. Invoke was
    // never requested, and asking for it is an error instead.
    EXPECT_FALSE(value.value());
    EXPECT_EQ(cached.value()->getCachedPattern(pattern::Invoke).error(), CallError::InvalidArgument);

    // The access key comes from the mnemonic; a control without one has none.
    EXPECT_EQ(check->getCurrent<std::wstring>(property::AccessKey).valueOr(L"?"), L"Alt+R");
    // The fallback "?" keeps a failed read apart from the empty string that stands for no access
    // key.
    EXPECT_EQ(control(L"Press", controltype::Button)->getCurrent<std::wstring>(property::AccessKey).valueOr(L"?"), L"");

    // The frame is no dialog and not modal.
    ElementPtr window = frame();
    auto windowPattern = window->getCurrentPatternAs<WindowPattern>();
    ASSERT_TRUE(windowPattern.ok() && windowPattern.value());
    EXPECT_FALSE(windowPattern.value()->currentIsModal().valueOr(true));
    // The fallback is the dialog role itself, so a role that cannot be read fails the check.
    EXPECT_NE(window->getCurrent<std::int32_t>(property::LegacyIAccessibleRole).valueOr(kLegacyRoleDialog),
              kLegacyRoleDialog);
}

TEST_F(AtspiPatternsTest, CheckBoxFollowsItsToggles) {
    ElementPtr check = control(L"Remember me", controltype::CheckBox);
    ASSERT_TRUE(check);
    auto toggle = check->getCurrentPatternAs<TogglePattern>();
    ASSERT_TRUE(toggle.ok() && toggle.value());
    EXPECT_EQ(toggle.value()->currentToggleState().valueOr(ToggleState::Indeterminate), ToggleState::Off);
    EXPECT_EQ(check->getCurrent<std::int32_t>(property::ToggleState).valueOr(-1), std::int32_t(ToggleState::Off));

    command("toggle");
    // Polled, as the new state may be visible here later than the program's "done" line. A failed
    // read falls back to Off and so keeps the wait going.
    EXPECT_TRUE(waitFor([&] { return toggle.value()->currentToggleState().valueOr(ToggleState::Off) == ToggleState::On; }));
    EXPECT_EQ(check->getCurrent<std::int32_t>(property::ToggleState).valueOr(-1), std::int32_t(ToggleState::On));
    EXPECT_TRUE(check->getCurrent<std::int32_t>(property::LegacyIAccessibleState).valueOr(0) & legacystate::Checked);

    // The second toggle also leaves the box off, the state the test expects at its start.
    command("toggle");
    EXPECT_TRUE(waitFor([&] { return toggle.value()->currentToggleState().valueOr(ToggleState::On) == ToggleState::Off; }));
    EXPECT_FALSE(check->getCurrent<std::int32_t>(property::LegacyIAccessibleState).valueOr(0) & legacystate::Checked);
}

TEST_F(AtspiPatternsTest, EntryValueAndReadOnly) {
    ElementPtr entry = control(L"Entry", controltype::Edit);
    ASSERT_TRUE(entry);
    auto value = entry->getCurrentPatternAs<ValuePattern>();
    ASSERT_TRUE(value.ok() && value.value());

    // The text mixes UTF-8 lengths: ü and ß take two bytes each and the emoji four, so its 7
    // characters are 12 bytes. A conversion that goes byte by byte would not give the same wide
    // string.
    command("settext Grüße 😀");
    EXPECT_TRUE(waitFor([&] { return value.value()->currentValue().valueOr(L"") == L"Grüße 😀"; }));
    EXPECT_EQ(entry->getCurrent<std::wstring>(property::ValueValue).valueOr(L""), L"Grüße 😀");
    EXPECT_FALSE(value.value()->currentIsReadOnly().valueOr(true));

    command("editable 0");
    // The fallbacks of the two waits are opposite: false while waiting for read-only, true while
    // waiting for editable, so a failed read ends neither.
    EXPECT_TRUE(waitFor([&] { return value.value()->currentIsReadOnly().valueOr(false); }));
    EXPECT_TRUE(entry->getCurrent<bool>(property::ValueIsReadOnly).valueOr(false));
    command("editable 1");
    EXPECT_TRUE(waitFor([&] { return !value.value()->currentIsReadOnly().valueOr(true); }));
    // Without text the command empties the entry; the fallback "x" keeps a failed read from
    // looking empty.
    command("settext");
    EXPECT_TRUE(waitFor([&] { return value.value()->currentValue().valueOr(L"x").empty(); }));
}

TEST_F(AtspiPatternsTest, ListSelectionAndItems) {
    ElementPtr list = control(L"Fruits", controltype::List);
    ASSERT_TRUE(list);
    std::vector<ElementPtr> items = children(list);
    ASSERT_EQ(items.size(), 3u);
    auto selection = list->getCurrentPatternAs<SelectionPattern>();
    ASSERT_TRUE(selection.ok() && selection.value());

    command("selectrow 1");
    // The size is checked before element 0 is touched. Elements are matched with compareElements,
    // since two pointers may differ and still stand for the same control.
    ASSERT_TRUE(waitFor([&] {
        auto selected = selection.value()->currentSelection();
        return selected.ok() && selected.value().size() == 1 &&
               automation().compareElements(selected.value()[0], items[1]).valueOr(false);
    }));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        auto item = items[i]->getCurrentPatternAs<SelectionItemPattern>();
        ASSERT_TRUE(item.ok() && item.value());
        // The fallback is the opposite of what is expected: for row 1 it is false where true is
        // wanted, for rows 0 and 2 true where false is wanted.
        EXPECT_EQ(item.value()->currentIsSelected().valueOr(i != 1), i == 1);
        EXPECT_EQ(items[i]->getCurrent<bool>(property::SelectionItemIsSelected).valueOr(i != 1), i == 1);
        auto container = item.value()->currentSelectionContainer();
        ASSERT_TRUE(container.ok() && container.value());
        EXPECT_TRUE(automation().compareElements(container.value(), list).valueOr(false));
    }
    EXPECT_TRUE(items[1]->getCurrent<std::int32_t>(property::LegacyIAccessibleState).valueOr(0) & legacystate::Selected);

    // Position in the set where the program gives it; no value (not a failure) where it does not.
    const PropertyId index = automation().registerProperty(L"ItemIndex", PropertyType::Int).value();
    const PropertyId count = automation().registerProperty(L"ItemCount", PropertyType::Int).value();
    // Rows are selected from 0 but positions count from 1: items[1] is number 2 of 3.
    for (auto [id, expected] : {std::pair{index, 2}, std::pair{count, 3}}) {
        auto read = items[1]->getCurrentPropertyValue(id);
        ASSERT_TRUE(read.ok());
        if (const auto* n = std::get_if<std::int32_t>(&read.value())) EXPECT_EQ(*n, expected);
        else EXPECT_TRUE(std::holds_alternative<std::monostate>(read.value()));
    }
}

TEST_F(AtspiPatternsTest, MenuExpandsAndCollapses) {
    ElementPtr menu = control(L"File", controltype::MenuItem);
    ASSERT_TRUE(menu);
    auto expand = menu->getCurrentPatternAs<ExpandCollapsePattern>();
    ASSERT_TRUE(expand.ok() && expand.value());
    // LeafNode is neither of the states waited for, so a failed read satisfies no check below.
    auto state = [&] { return expand.value()->currentExpandCollapseState().valueOr(ExpandCollapseState::LeafNode); };
    EXPECT_EQ(state(), ExpandCollapseState::Collapsed);

    ASSERT_TRUE(keys("F10"));
    EXPECT_TRUE(waitFor([&] { return state() == ExpandCollapseState::Expanded; }));
    EXPECT_EQ(menu->getCurrent<std::int32_t>(property::ExpandCollapseState).valueOr(-1),
              std::int32_t(ExpandCollapseState::Expanded));
    EXPECT_TRUE(menu->getCurrent<std::int32_t>(property::LegacyIAccessibleState).valueOr(0) & legacystate::Expanded);

    // Closes the menu again, which also gives the keyboard back to the window's controls.
    ASSERT_TRUE(keys("Escape"));
    EXPECT_TRUE(waitFor([&] { return state() == ExpandCollapseState::Collapsed; }));
    EXPECT_TRUE(menu->getCurrent<std::int32_t>(property::LegacyIAccessibleState).valueOr(0) & legacystate::Collapsed);
}

// A list far longer than a walk should go through, whose program gives no "posinset" or "setsize",
// numbers its rows by their place and counts them by its children; a short one gives no number (its
// rows are counted by a walk).
class AtspiLongListTest : public AtspiTest {};

TEST_F(AtspiLongListTest, RowsOfALongListAreNumberedByTheirPlace) {
    app().send("longlist 300");
    // Waits here with a bound of its own, as filling 300 rows can take long on a slow machine.
    ASSERT_FALSE(app().waitForLine("done longlist", std::chrono::seconds(60)).empty());
    ElementPtr list;
    // The list sits in a window of its own, so each try starts again from the desktop root until
    // both the window and the list in it are found.
    ASSERT_TRUE(waitFor([&] {
        auto root = automation().getRootElement();
        ElementPtr window = root.ok() ? findElement(root.value(), L"Ondix GTK Long List", controltype::Window, 200) : nullptr;
        list = window ? findElement(window, L"Long list", controltype::List, 50) : nullptr;
        return list != nullptr;
    }, std::chrono::seconds(60)));
    const PropertyId index = automation().registerProperty(L"ItemIndex", PropertyType::Int).value();
    const PropertyId count = automation().registerProperty(L"ItemCount", PropertyType::Int).value();
    EXPECT_EQ(list->getCurrent<std::int32_t>(count).valueOr(-1), 300);
    const std::vector<ElementPtr> rows = children(list);
    ASSERT_EQ(rows.size(), 300u);
    // First, middle and last row: places 0, 149 and 299 must read as 1, 150 and 300. The size was
    // asserted above, so the indexing stays in range.
    for (std::size_t at : {std::size_t(0), std::size_t(149), std::size_t(299)}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(rows[at]->currentControlType().valueOr(0), controltype::ListItem);
        EXPECT_EQ(rows[at]->getCurrent<std::int32_t>(index).valueOr(-1), std::int32_t(at + 1));
    }

    ElementPtr fruits = control(L"Fruits", controltype::List);
    ASSERT_TRUE(fruits);
    // Read as a raw value, so that a successful answer holding nothing can be told from a failed
    // call.
    auto shortCount = fruits->getCurrentPropertyValue(count);
    ASSERT_TRUE(shortCount.ok());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(shortCount.value()));
}

}  // namespace
