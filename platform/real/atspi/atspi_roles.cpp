// The role table of the AT-SPI2 back end.
#include "platform/real/atspi/atspi_roles.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cstring>

namespace platform::atspi {

namespace {

// A menu whose parent passes this test is an entry of that parent. spokenRoleOf and
// controlTypeOfRole both rely on it, so they agree on which menus are items.
bool isMenuContainer(std::uint32_t role) {
    return role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

// Parents whose table cells stand for tree items, for spokenRoleOf and controlTypeOfRole alike.
bool isTreeRole(std::uint32_t role) { return role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TREE; }

// Blocks of running text: what a document or a page is made of.
bool isTextBlockRole(std::uint32_t role) {
    return role == ATSPI_ROLE_PARAGRAPH || role == ATSPI_ROLE_HEADING || role == ATSPI_ROLE_BLOCK_QUOTE ||
           role == ATSPI_ROLE_FOOTNOTE || role == ATSPI_ROLE_COMMENT || role == ATSPI_ROLE_DEFINITION;
}

// Boxes that hold text the user may type into when they are editable (a web page's editable part).
bool isEditableBoxRole(std::uint32_t role) { return role == ATSPI_ROLE_SECTION || role == ATSPI_ROLE_PANEL; }

}  // namespace

// These are the two roles for which spokenRoleOf and controlTypeOfRole look at parentRole. A new
// case there that depends on the parent has to be added here as well, so that the two stay in
// step.
bool readsByParent(std::uint32_t role) { return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_TABLE_CELL; }

bool isLabelledControlRole(std::uint32_t role) {
    switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_CALENDAR:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_PAGE_TAB_LIST: return true;
    default: return false;
    }
}

namespace {
// Tests the prefix only, so "Qt" and "Qt5" both match. Null gives false, and a one-letter "Q"
// stops at its terminator without reading further.
bool isQt(const char* toolkitName) { return toolkitName && toolkitName[0] == 'Q' && toolkitName[1] == 't'; }
}  // namespace

// In UTF-16 a character above U+FFFF takes two units, so offsets after it differ from a count of
// characters.
bool countsUtf16Offsets(const char* toolkitName) { return isQt(toolkitName); }

namespace {
// The whole name must match, in this case: "gtk" in small letters is not taken for GTK 4.
bool isGtk4(const char* toolkitName) { return toolkitName && std::strcmp(toolkitName, "GTK") == 0; }

// The states are packed 32 to a word: state 40 is bit 8 of word 1.
void setState(StateSet& states, int state) { states.words[state / 32] |= 1u << (state % 32); }
}  // namespace

// Works on a copy and only adds states, never clears one. isEnabledState looks at ENABLED alone,
// so a GTK 4 object that reports just SENSITIVE counts as enabled only after passing through here.
StateSet statesAsMeant(const char* toolkitName, StateSet states) {
    if (!isGtk4(toolkitName)) return states;
    if (states.has(ATSPI_STATE_SENSITIVE)) setState(states, ATSPI_STATE_ENABLED);
    if (states.has(ATSPI_STATE_VISIBLE)) setState(states, ATSPI_STATE_SHOWING);
    return states;
}

TextQuirks textQuirksOf(const char* toolkitName) {
    TextQuirks quirks;
    if (isGtk4(toolkitName)) quirks.wholeTextNeedsLength = quirks.linesFromParagraphs = quirks.windowCoordinates = true;
    return quirks;
}

// The span starts at the paragraph's start, and its end is exclusive and takes in the line break.
// With paragraphStart 10, the text "ab\n" and pos 11, the search starts at index 1, finds the
// break at 2 and gives 10 to 13.
LineSpan lineOfParagraph(int paragraphStart, const std::wstring& paragraph, int pos, int length) {
    const int from = std::max(0, pos - paragraphStart);
    if (std::size_t(from) <= paragraph.size()) {
        const std::size_t br = paragraph.find(L'\n', std::size_t(from));
        if (br != std::wstring::npos) return {paragraphStart, paragraphStart + int(br) + 1};
    }
    // The paragraph ends before its break: the break is the line's too.
    const int end = paragraphStart + int(paragraph.size());
    // At the end of the whole text no break follows, so the end must not pass `length`. "abc" at
    // 10 ends at 13: with length 20 the span is 10 to 14, with length 13 it is 10 to 13.
    return {paragraphStart, end < length ? end + 1 : end};
}

namespace {

// The humps of a single CamelCase word ("GtkStackPage": 3), each a capital followed by a small letter
// or a digit ("GTKWindow" is no class name here); -1 for anything else.
int humpsOf(const std::wstring& word) {
    if (word.empty() || word.size() > 64) return -1;
    int humps = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const wchar_t c = word[i];
        if (c >= L'A' && c <= L'Z') {
            // The last character has no successor, so a capital there fails too, as does a capital
            // followed by another.
            if (i + 1 >= word.size() || !((word[i + 1] >= L'a' && word[i + 1] <= L'z') || (word[i + 1] >= L'0' && word[i + 1] <= L'9')))
                return -1;
            ++humps;
        } else if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) || i == 0) {
            // The first character must be a capital, so a result other than -1 is at least 1.
            return -1;
        }
    }
    return humps;
}

// The type name a language binding gives a class it registers: the binding's or module's prefix,
// then the class's name ("Gjs_SidebarRow" from gjs, "__main__+ProbeWindow" from Python).
bool looksLikeBindingClassName(const std::wstring& name) {
    // Cuts at the last separator, since the prefix may hold some itself: "__main__+ProbeWindow" is
    // cut at 8, leaving "ProbeWindow".
    const std::size_t cut = name.find_last_of(L"_+");
    // A separator at the very start is no prefix. This keeps a label with a mnemonic's mark, such
    // as "_Retry", from being taken for a class.
    if (cut == std::wstring::npos || cut == 0 || name.size() > 128) return false;
    bool letter = false;
    for (std::size_t i = 0; i < cut; ++i) {
        const wchar_t c = name[i];
        const bool isLetter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        // A space in the prefix ends the test, so ordinary phrases with an underscore further on
        // are not matched.
        if (!isLetter && !(c >= L'0' && c <= L'9') && c != L'_' && c != L'+' && c != L'.') return false;
        letter |= isLetter;
    }
    // The prefix starts as a type or module name does: a capital ("Gjs") or an underscore ("__main__").
    return letter && (name[0] == L'_' || (name[0] >= L'A' && name[0] <= L'Z')) && humpsOf(name.substr(cut + 1)) >= 1;
}

}  // namespace

// Without a prefix two humps are needed: "Retry" has one and stays a label, "GtkStackPage" has
// three.
bool looksLikeClassName(const std::wstring& name) { return humpsOf(name) >= 2 || looksLikeBindingClassName(name); }

std::wstring nameAsMeant(const char* toolkitName, std::wstring name) {
    if (!isGtk4(toolkitName)) return name;
    if (looksLikeClassName(name)) return std::wstring();
    // The label twice, with one space between: its text with the mnemonic's mark ("_Retry Retry"),
    // then its text.
    for (std::size_t space = name.find(L' '); space != std::wstring::npos; space = name.find(L' ', space + 1)) {
        // Each space is tried as the middle, because the label may hold spaces. In "_Save As Save
        // As" the space at 5 gives "Save", which differs from the rest, and the one at 8 gives
        // "Save As", which equals it.
        std::wstring first = name.substr(0, space);
        first.erase(std::remove(first.begin(), first.end(), L'_'), first.end());
        // The rest must match to its end. An empty first half is passed over, or a name of a
        // single space would match as an empty label given twice.
        if (!first.empty() && name.compare(space + 1, std::wstring::npos, first) == 0) return first;
    }
    return name;
}

bool makesRowObjectsPerRequest(const char* toolkitName) { return isQt(toolkitName); }

bool answersStringAtOffset(const char* toolkitName) { return !isQt(toolkitName); }

bool namesMayBeRichText(const char* toolkitName) { return isQt(toolkitName); }

bool comboBoxNameIsItsChoice(const char* toolkitName) { return isQt(toolkitName); }

bool tellsInnerTextFocusAsLoss(const char* toolkitName) { return isGtk4(toolkitName); }

bool pressedPushButtonsToggle(const char* toolkitName) { return isGtk4(toolkitName); }

bool mayBeFocusPartRole(std::uint32_t role) { return role == ATSPI_ROLE_TOGGLE_BUTTON; }

bool ownsFocusPartsRole(std::uint32_t role) { return role == ATSPI_ROLE_COMBO_BOX; }

bool isRadioRole(std::uint32_t role) { return role == ATSPI_ROLE_RADIO_BUTTON || role == ATSPI_ROLE_RADIO_MENU_ITEM; }

// MENU counts whatever its parent is, so focusFollowsEvents and mayStayNamedAsFocusRole hold for
// menus too.
bool isMenuItemRole(std::uint32_t role) {
    return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM ||
           role == ATSPI_ROLE_TEAROFF_MENU_ITEM || role == ATSPI_ROLE_MENU;
}

bool focusFollowsEvents(std::uint32_t role) {
    return isMenuItemRole(role) || role == ATSPI_ROLE_PAGE_TAB || role == ATSPI_ROLE_LIST_ITEM;
}

bool mayStayNamedAsFocusRole(std::uint32_t role) { return role == ATSPI_ROLE_ROOT_PANE || isMenuItemRole(role); }

// Only the two roles of readsByParent can change. A cell in a plain table stays a table cell.
std::uint32_t spokenRoleOf(std::uint32_t role, std::uint32_t parentRole) {
    if (role == ATSPI_ROLE_MENU && isMenuContainer(parentRole)) return ATSPI_ROLE_MENU_ITEM;
    if (role == ATSPI_ROLE_TABLE_CELL && isTreeRole(parentRole)) return ATSPI_ROLE_TREE_ITEM;
    return role;
}

const wchar_t* classNameOfRole(std::uint32_t role) { return role == ATSPI_ROLE_TERMINAL ? L"TermControl" : L""; }

bool isEnabledState(const StateSet& states) { return states.has(ATSPI_STATE_ENABLED); }

// The checks before the switch must come first: SECTION, PANEL and TEXT have cases of their own
// below, which would otherwise hide the editable and single-line forms.
ControlTypeId controlTypeOfRole(std::uint32_t role, std::uint32_t parentRole, bool hasName, const StateSet& states) {
    using namespace controltype;
    if (isTextBlockRole(role) || (isEditableBoxRole(role) && states.has(ATSPI_STATE_EDITABLE))) return Edit;
    // GTK3 gives its one-line entries the text role: they read as edits.
    if (role == ATSPI_ROLE_TEXT && states.has(ATSPI_STATE_SINGLE_LINE)) return Edit;
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON: return Button;
    case ATSPI_ROLE_TOGGLE_BUTTON: return Button;
    case ATSPI_ROLE_CHECK_BOX: return CheckBox;
    case ATSPI_ROLE_COMBO_BOX: return ComboBox;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT: return Edit;
    case ATSPI_ROLE_LINK: return Hyperlink;
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return Image;
    case ATSPI_ROLE_LIST_ITEM: return ListItem;
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return List;
    case ATSPI_ROLE_MENU: return isMenuContainer(parentRole) ? MenuItem : Menu;
    case ATSPI_ROLE_POPUP_MENU: return Menu;
    case ATSPI_ROLE_MENU_BAR: return MenuBar;
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM: return MenuItem;
    case ATSPI_ROLE_RADIO_BUTTON: return RadioButton;
    case ATSPI_ROLE_SLIDER: return Slider;
    case ATSPI_ROLE_SPIN_BUTTON: return Spinner;
    case ATSPI_ROLE_PAGE_TAB_LIST: return Tab;
    case ATSPI_ROLE_PAGE_TAB: return TabItem;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_TERMINAL: return Text;
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return Tree;
    case ATSPI_ROLE_TREE_ITEM: return TreeItem;
    case ATSPI_ROLE_PANEL: return hasName ? Group : Pane;  // unnamed: a layout box (Qt's button boxes)
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_ARTICLE: return Group;
    // Boxes that only lay out their children: panes, which the readers pass through.
    case ATSPI_ROLE_FILLER: return Pane;
    case ATSPI_ROLE_TABLE: return DataGrid;
    case ATSPI_ROLE_TABLE_CELL: return isTreeRole(parentRole) ? TreeItem : DataItem;
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    // TEXT gets here only without SINGLE_LINE.
    case ATSPI_ROLE_TEXT: return Document;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
    case ATSPI_ROLE_WINDOW: return Window;
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_ROOT_PANE:  // a window's box of all its parts (LibreOffice names it as its window)
    case ATSPI_ROLE_DESKTOP_FRAME: return Pane;
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_COLUMN_HEADER: return HeaderItem;
    case ATSPI_ROLE_PROGRESS_BAR: return ProgressBar;
    case ATSPI_ROLE_SCROLL_BAR: return ScrollBar;
    case ATSPI_ROLE_STATUS_BAR: return StatusBar;
    case ATSPI_ROLE_TOOL_BAR: return ToolBar;
    case ATSPI_ROLE_TOOL_TIP: return ToolTip;
    case ATSPI_ROLE_SEPARATOR: return Separator;
    case ATSPI_ROLE_CALENDAR: return Calendar;
    default: return Custom;
    }
}

// A filler with a name is kept as content here, although controlTypeOfRole makes it a pane either
// way.
bool isLayoutOnly(std::uint32_t role, bool hasName) {
    return role == ATSPI_ROLE_REDUNDANT_OBJECT || (role == ATSPI_ROLE_FILLER && !hasName);
}

}  // namespace platform::atspi
