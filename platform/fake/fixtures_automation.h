// Ready-made applications for the fake accessibility back end: the kinds of windows the screen
// reader's element classes are made for. Each function adds one application to the desktop of a
// FakeAutomation and returns its top-level node; the nodes that tests usually reach for carry the
// keys listed here (FakeAutomation::node(key)). The applications lie side by side on a
// 1280 x 800 screen, so several can be added to one desktop. Buttons, items and links are
// focusable and invokable; no fixture takes the focus (tests call FakeAutomation::setFocus).
//
// Texts are laid out as fake_automation_tree.h describes (8 x 16 pixels per character).
#pragma once

#include "platform/fake/fake_automation.h"

namespace platform::fixtures {

// A modal question dialog, window kDialogWindow at (400, 300, 480, 200), legacy role dialog:
//   "dialog.message"  Text "Save the changes to the document before closing?"
//   "dialog.dontAsk"  CheckBox "Do not ask again" (toggle off, focusable)
//   "dialog.format"   Group "Format" with RadioButtons "dialog.plain" "Plain text" (selected)
//                     and "dialog.rich" "Rich text"
//   "dialog.details"  Button "Details" with a Toggle pattern (on)
//   "dialog.save"     Button "Save" (access key "Alt+S"), "dialog.discard" Button "Don't save",
//   "dialog.cancel"   Button "Cancel" (help text "Return to the document"),
//   "dialog.help"     Button "Help" (access key "Alt+H", disabled)
constexpr NativeWindowHandle kDialogWindow = 0x2001;
FakeNode& addDialog(FakeAutomation& automation);

// A text editor, window kEditorWindow at (100, 100, 600, 400):
//   "editor.menuBar"  MenuBar with MenuItems "File" and "Edit" (collapsed)
//   "editor.text"     Edit "Text editor" (class "TextView", window kEditorTextWindow, focusable,
//                     Value and Text / Text2 patterns, caret at 0) holding kEditorText, laid out
//                     from (100, 140)
//   "editor.status"   Text "Ln 1, Col 1" in a StatusBar
constexpr NativeWindowHandle kEditorWindow = 0x3001;
constexpr NativeWindowHandle kEditorTextWindow = 0x3002;
extern const wchar_t* const kEditorText;
FakeNode& addEditor(FakeAutomation& automation);

// A file list, window kListWindow at (700, 100, 300, 400):
//   "list"            List "Documents" (Selection pattern, focusable) with, in order:
//                     Text "Recent" (a group header), ListItems "list.report" "report.txt"
//                     (selected), "list.notes" "notes.txt", "list.photo" "photo.png"; every item
//                     has a SelectionItem pattern, legacy state bits and is focusable
constexpr NativeWindowHandle kListWindow = 0x4001;
FakeNode& addList(FakeAutomation& automation);

// A folder tree, window kTreeWindow at (100, 520, 300, 260):
//   "tree"            Tree "Folders" (window kTreeControlWindow) with
//   "tree.home"       TreeItem "Home" (expanded) holding "tree.documents" "Documents" (expanded;
//                     holds "tree.letters" "Letters", a leaf) and "tree.music" "Music" (leaf);
//   "tree.system"     TreeItem "System" (collapsed)
//   Expand states come with the matching legacy state bits (expanded 0x200, collapsed 0x400).
constexpr NativeWindowHandle kTreeWindow = 0x5001;
constexpr NativeWindowHandle kTreeControlWindow = 0x5002;
FakeNode& addTree(FakeAutomation& automation);

// An application with an open menu, window kMenuWindow at (420, 520, 400, 260):
//   "menu.bar"        MenuBar with "menu.file" MenuItem "File" (expanded) and "menu.view" "View"
//   "menu.popup"      Menu "File" (window kMenuPopupWindow), a top-level element of the desktop as
//                     open menus are, with MenuItems "menu.open" "Open" (access key "O"),
//                     "menu.wrap" "Word wrap" (leaf, legacy checked), "menu.recent" "Recent files"
//                     (collapsed), Separator, "menu.exit" "Exit"
constexpr NativeWindowHandle kMenuWindow = 0x6001;
constexpr NativeWindowHandle kMenuPopupWindow = 0x6002;
FakeNode& addMenu(FakeAutomation& automation);

// A browser, window kBrowserWindow at (850, 520, 420, 270):
//   "browser.content" Pane holding
//   "browser.page"    Document "Example page" (read-only Value, focusable, Text pattern) with
//                     kBrowserText laid out from (860, 560); its children:
//   "browser.link"    Hyperlink "terms of use" (invokable, focusable), the text's span [38, 50)
//   "browser.prices"  DataGrid "Prices" with HeaderItems "browser.itemHeader" "Item" and
//                     "browser.priceHeader" "Price", and DataItems "browser.apple" "Apple" and
//                     "browser.applePrice" "1.20" whose TableItem pattern names those headers
constexpr NativeWindowHandle kBrowserWindow = 0x7001;
extern const wchar_t* const kBrowserText;
FakeNode& addBrowser(FakeAutomation& automation);

}  // namespace platform::fixtures
