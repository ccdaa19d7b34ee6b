// How AT-SPI2 roles and states read in the accessibility layer's terms.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/automation_types.h"

namespace platform::atspi {

// The state set as AT-SPI2 sends it (two 32-bit words) and the tests on it.
struct StateSet {
    std::uint32_t words[2] = {0, 0};
    bool has(int state) const { return state >= 0 && state < 64 && (words[state / 32] >> (state % 32)) & 1u; }
};

// The control type of an AT-SPI2 role (AtspiRole numbers). Unknown roles read as Custom. A few roles
// read by where they stand (rolesByParent): `parentRole` is the parent's role for those, and
// ATSPI_ROLE_INVALID (0) when it is not known.
//  - a menu inside a menu bar or a menu is the item that opens a submenu: a menu item;
//  - a table cell of a tree table is a row of a tree (AT-SPI2 trees are flat tables): a tree item.
//  - a panel without a name only lays out its children: a pane; a named one is a group.
// Others read by their `states`:
//  - a text of one line is an edit (GTK3's entries), of several lines a document;
//  - the blocks of text in documents and pages (paragraphs, headings, quotes) are edits, read by their
//    line at the caret and under the pointer; so is a section or panel the user can type into (an
//    editable part of a web page).
ControlTypeId controlTypeOfRole(std::uint32_t role, std::uint32_t parentRole = 0, bool hasName = true,
                                const StateSet& states = StateSet());

// The class name an object reads: this desktop has no window classes, but the reader tells a
// terminal's text by the class name of the terminal control of the platform it was written for.
const wchar_t* classNameOfRole(std::uint32_t role);

// Whether an object is enabled. A control that cannot be used lacks the enabled state; a text that
// takes no input of its own (a document's paragraph) lacks the sensitive state without being
// disabled.
bool isEnabledState(const StateSet& states);

// True for the roles whose control type depends on the parent's role.
bool readsByParent(std::uint32_t role);

// The role whose localized name the element reads as its role, where the control type differs from
// what the toolkit's own role name says (a submenu item, a tree row); the role itself otherwise.
std::uint32_t spokenRoleOf(std::uint32_t role, std::uint32_t parentRole);

// Controls that take input and may be named by a label beside them (labelled-by relation).
bool isLabelledControlRole(std::uint32_t role);

// Whether a toolkit (its Application.ToolkitName) counts text offsets in UTF-16 code units rather
// than in characters: Qt 5 and 6 do (measured: "a😀bc" has 5 characters there).
bool countsUtf16Offsets(const char* toolkitName);
// Whether a toolkit makes a new object for a cell of a tree or table each time one is asked for: Qt
// 5 and 6 do (measured: a focus event and the tree's children name one row under different paths).
bool makesRowObjectsPerRequest(const char* toolkitName);
// Whether a toolkit answers a text's GetStringAtOffset (words, lines by granularity): Qt 5 and 6 do
// not (measured: the call fails as an unknown object), and give the same units by GetTextAtOffset.
bool answersStringAtOffset(const char* toolkitName);

// GTK 4 serves AT-SPI itself rather than through ATK's bridge, and some of what it reports means
// something else than GTK 3's (measured on GTK 4.8, ToolkitName "GTK"; GTK 3's bridge says "gail").
// The states as GTK 3 would report them: GTK 4.8 marks a usable object sensitive but never enabled,
// and no object showing, only visible. Other toolkits' states as they are.
StateSet statesAsMeant(const char* toolkitName, StateSet states);
// The object's own name: GTK 4 names an object that has none by its class ("GtkMenuButton",
// "EditorSourceView"), which is no name, and may give a button its label twice ("Cancel Cancel"),
// which is the label once. Other toolkits' names as they are.
std::wstring nameAsMeant(const char* toolkitName, std::wstring name);
// What a toolkit's text and coordinates do differently (GTK 4.8, measured):
//  - GetText(0, -1) answers "" for entries and labels: the whole text is asked up to CharacterCount;
//  - a line from GetStringAtOffset starts at the offset asked on the first line and at the break
//    before the line on the others; its paragraphs start right but, asked at a line break, end at the
//    next line's end: lines are taken from the paragraphs, cut at the first break;
//  - extents come relative to the window whatever is asked (screen coordinates fail for characters):
//    they are asked in window coordinates and moved by the window's place on the screen.
struct TextQuirks {
    bool wholeTextNeedsLength = false;
    bool linesFromParagraphs = false;
    bool windowCoordinates = false;
};
TextQuirks textQuirksOf(const char* toolkitName);
// The line that holds `pos`, from the paragraph (start, text) a toolkit with linesFromParagraphs gives
// there: the paragraph's text up to and with the first line break at or after `pos`, or with the
// break after it (in a text of `length` characters), as GTK 3 gives a line.
struct LineSpan {
    int start = 0;
    int end = 0;
};
LineSpan lineOfParagraph(int paragraphStart, const std::wstring& paragraph, int pos, int length);

// A single CamelCase word of two humps or more ("GtkStackPage", "KgxTerminal"), or a class name a
// language binding registers ("Gjs_SidebarRow", "__main__+ProbeWindow"): a class's name.
bool looksLikeClassName(const std::wstring& name);

// Whether a toolkit hands names and descriptions over as it holds them, rich text included (Qt:
// measured, a tool tip reads "<p style='white-space:pre'>…</p>"); their tags are then left out.
bool namesMayBeRichText(const char* toolkitName);
// Whether a toolkit names a combo box by its current choice and its label only by the labelled-by
// relation, and tells a new choice by a change of that name (Qt 5 and 6 on this platform).
bool comboBoxNameIsItsChoice(const char* toolkitName);

// Whether a toolkit tells the focus of a text field's inner text, which it does not export, as a
// loss of the field's own focus: GTK 4.8 (measured on gnome-text-editor's search entry, whose
// GtkText takes the focus: the field tells "focused" 0 as it gains the focus and again as it loses it,
// and its states never show focused). A field told so right after the focus left another object has
// taken the focus.
bool tellsInnerTextFocusAsLoss(const char* toolkitName);
// Whether a toolkit gives its toggle buttons the push button's role and tells them toggled only by
// the pressed state, its plain buttons never pressed (GTK 4.8): a push button seen pressed toggles.
bool pressedPushButtonsToggle(const char* toolkitName);

// A control that takes the focus in place of the combo box it is part of (GTK3 gives a plain combo
// box's focus to the toggle button that opens its menu): the role of such a part, and of its owner.
bool mayBeFocusPartRole(std::uint32_t role);
bool ownsFocusPartsRole(std::uint32_t role);
// How many levels of layout boxes may stand between such a part and its owner.
constexpr int kFocusPartDepth = 3;

// Radio buttons and radio menu items: chosen when checked.
bool isRadioRole(std::uint32_t role);
// Menu items of every kind, and menus that open from a menu item.
bool isMenuItemRole(std::uint32_t role);

// Objects whose focus is told by their focus gains and losses rather than by their states: GTK's menu
// items, the page tab LibreOffice focuses as a dialog opens (its state not yet focused), and list
// items (GTK's list box tells a row's gain before the row's state shows it; with a long list the
// focus may move on before it does).
bool focusFollowsEvents(std::uint32_t role);

// Objects a toolkit may leave named as the focus while a text inside their window has it back and
// moves its caret: LibreOffice tells nothing as a menu closes (its menus keep their focused state),
// and tells its window's root pane focused after a dialog closed, before its paragraph.
bool mayStayNamedAsFocusRole(std::uint32_t role);

// True for objects the control and content views skip: redundant objects and fillers without name.
bool isLayoutOnly(std::uint32_t role, bool hasName);

}  // namespace platform::atspi
