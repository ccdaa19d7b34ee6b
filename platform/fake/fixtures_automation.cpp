/*
 * Builds small accessibility trees, one per imitated application, by chaining calls on the nodes
 * of a FakeAutomation. The helpers at the top set the facts that nodes of one kind share, and each
 * add function hangs its nodes under the desktop root. add() gives back the new child, so the
 * calls after it in a chain describe that child and not its parent. Rectangles are in screen
 * coordinates, so moving an application means changing each of its nodes. References to earlier
 * nodes are used after later ones are added, which needs them to stay valid.
 */
#include "platform/fake/fixtures_automation.h"

namespace platform::fixtures {

const wchar_t* const kEditorText = L"First line of text\nSecond line\n\nFourth line after an empty one";
// The link in addBrowser() hard-codes a place in this text. "terms of use" has 12 characters and
// starts at 29 + 9 = 38, hence the span 38 to 50 and, at 8 x 16 pixels per character, the
// rectangle (932, 576, 96, 16). Changing words before the link means changing both.
const wchar_t* const kBrowserText = L"Welcome to the example page.\nRead the terms of use before you start.\n";

namespace {

// The process id is made from the window handle, so each application gets an id of its own.
// Callers can go on chaining to add or override facts, as addDialog() does.
FakeNode& appWindow(FakeAutomation& automation, const wchar_t* key, const wchar_t* name, const wchar_t* className,
                    NativeWindowHandle handle, double x, double y, double width, double height) {
    return automation.root()
        .add(controltype::Window, name)
        .key(key)
        .className(className)
        .window(handle)
        .processId(static_cast<std::int32_t>(handle))
        .rect(x, y, width, height)
        .windowPattern(false);
}

// The fixed width of 90 suits buttons placed 100 apart: Save ends at 610 and Don't save starts at
// 620.
FakeNode& button(FakeNode& parent, const wchar_t* key, const wchar_t* name, double x, double y) {
    return parent.add(controltype::Button, name).key(key).rect(x, y, 90, 28).focusable().invokable();
}

// x and width are those of the list in addList(), so only y varies. The selected flag goes to both
// the selection pattern and the legacy state, which keeps the two views in agreement.
FakeNode& listItem(FakeNode& list, const wchar_t* key, const wchar_t* name, double y, bool selected) {
    return list.add(controltype::ListItem, name)
        .key(key)
        .rect(710, y, 280, 20)
        .focusable()
        .selectionItem(selected)
        .legacy(34, selected ? legacystate::Selected : 0);
}

FakeNode& treeItem(FakeNode& parent, const wchar_t* key, const wchar_t* name, double x, double y,
                   ExpandCollapseState state) {
    // The legacy bits are derived from the state so that the two cannot disagree; a LeafNode gets
    // 0, neither expanded nor collapsed.
    std::uint32_t bits = state == ExpandCollapseState::Expanded    ? legacystate::Expanded
                         : state == ExpandCollapseState::Collapsed ? legacystate::Collapsed
                                                                   : 0;
    return parent.add(controltype::TreeItem, name)
        .key(key)
        .rect(x, y, 200, 20)
        .focusable()
        .expandCollapse(state)
        .legacy(36, bits);
}

// Unlike treeItem(), this does not turn the state into legacy bits: the caller passes the bits it
// wants, as Word wrap does with Checked, and the other items have 0.
FakeNode& menuItem(FakeNode& parent, const wchar_t* key, const wchar_t* name, double x, double y,
                   ExpandCollapseState state, std::uint32_t legacyBits = 0) {
    return parent.add(controltype::MenuItem, name)
        .key(key)
        .rect(x, y, 160, 22)
        .focusable()
        .invokable()
        .expandCollapse(state)
        .legacy(12, legacyBits);
}

}  // namespace

FakeNode& addDialog(FakeAutomation& automation) {
    FakeNode& dialog = appWindow(automation, L"dialog", L"Save changes?", L"Dialog", kDialogWindow, 400, 300, 480, 200)
                           .windowPattern(true)
                           .legacy(kLegacyRoleDialog, 0);
    dialog.add(controltype::Text, L"Save the changes to the document before closing?")
        .key(L"dialog.message")
        .rect(420, 320, 440, 20);
    dialog.add(controltype::CheckBox, L"Do not ask again")
        .key(L"dialog.dontAsk")
        .rect(420, 350, 200, 20)
        .focusable()
        .toggle(ToggleState::Off);
    FakeNode& format = dialog.add(controltype::Group, L"Format").key(L"dialog.format").rect(420, 380, 440, 24);
    format.add(controltype::RadioButton, L"Plain text")
        .key(L"dialog.plain")
        .rect(420, 382, 150, 20)
        .focusable()
        .selectionItem(true);
    format.add(controltype::RadioButton, L"Rich text")
        .key(L"dialog.rich")
        .rect(580, 382, 150, 20)
        .focusable()
        .selectionItem(false);
    button(dialog, L"dialog.details", L"Details", 420, 420).toggle(ToggleState::On);
    button(dialog, L"dialog.save", L"Save", 520, 460).accessKey(L"Alt+S");
    button(dialog, L"dialog.discard", L"Don't save", 620, 460);
    button(dialog, L"dialog.cancel", L"Cancel", 720, 460).helpText(L"Return to the document");
    button(dialog, L"dialog.help", L"Help", 420, 460).accessKey(L"Alt+H").enabled(false);
    return dialog;
}

FakeNode& addEditor(FakeAutomation& automation) {
    FakeNode& editor =
        appWindow(automation, L"editor", L"notes.txt - Editor", L"EditorWindow", kEditorWindow, 100, 100, 600, 400);
    FakeNode& bar = editor.add(controltype::MenuBar, L"Application").key(L"editor.menuBar").rect(100, 116, 600, 22);
    menuItem(bar, L"editor.file", L"File", 100, 116, ExpandCollapseState::Collapsed);
    menuItem(bar, L"editor.edit", L"Edit", 160, 116, ExpandCollapseState::Collapsed);
    FakeTextOptions options;
    options.pattern2 = true;
    editor.add(controltype::Edit, L"Text editor")
        .key(L"editor.text")
        .className(L"TextView")
        .window(kEditorTextWindow)
        .rect(100, 140, 600, 320)
        .focusable()
        .value(kEditorText)
        .text(kEditorText, options);
    // The second add() moves the chain on to the text: the first key and rectangle belong to the
    // bar, the second pair to the text inside it.
    editor.add(controltype::StatusBar, L"")
        .key(L"editor.statusBar")
        .rect(100, 470, 600, 30)
        .add(controltype::Text, L"Ln 1, Col 1")
        .key(L"editor.status")
        .rect(104, 474, 200, 20);
    return editor;
}

FakeNode& addList(FakeAutomation& automation) {
    FakeNode& window = appWindow(automation, L"listWindow", L"Files", L"FilesWindow", kListWindow, 700, 100, 300, 400);
    FakeNode& list = window.add(controltype::List, L"Documents")
                         .key(L"list")
                         .rect(710, 130, 280, 300)
                         .focusable()
                         .selectionContainer();
    // A plain Text without a selection pattern, so the list's first child is not an item, and the
    // items start one row lower, at 130 + 20 = 150.
    list.add(controltype::Text, L"Recent").key(L"list.header").rect(710, 130, 280, 20);
    listItem(list, L"list.report", L"report.txt", 150, true);
    listItem(list, L"list.notes", L"notes.txt", 170, false);
    listItem(list, L"list.photo", L"photo.png", 190, false);
    return window;
}

FakeNode& addTree(FakeAutomation& automation) {
    FakeNode& window =
        appWindow(automation, L"treeWindow", L"Folders", L"FoldersWindow", kTreeWindow, 100, 520, 300, 260);
    FakeNode& tree = window.add(controltype::Tree, L"Folders")
                         .key(L"tree")
                         .window(kTreeControlWindow)
                         .rect(110, 550, 280, 220)
                         .focusable();
    // Each row lies 20 below the one before it in reading order, and each level 20 further right:
    // Home (110, 550), Documents (130, 570), Letters (150, 590), then Music at (130, 610). A row
    // inserted in the middle moves those after it.
    FakeNode& home = treeItem(tree, L"tree.home", L"Home", 110, 550, ExpandCollapseState::Expanded);
    FakeNode& documents = treeItem(home, L"tree.documents", L"Documents", 130, 570, ExpandCollapseState::Expanded);
    treeItem(documents, L"tree.letters", L"Letters", 150, 590, ExpandCollapseState::LeafNode);
    treeItem(home, L"tree.music", L"Music", 130, 610, ExpandCollapseState::LeafNode);
    treeItem(tree, L"tree.system", L"System", 110, 630, ExpandCollapseState::Collapsed);
    return window;
}

FakeNode& addMenu(FakeAutomation& automation) {
    // Open menus are top-level elements of the desktop, in front of the windows (added first, so
    // that hit testing finds them before the window below).
    FakeNode& popup = automation.root()
                          .add(controltype::Menu, L"File")
                          .key(L"menu.popup")
                          .className(L"Menu")
                          .window(kMenuPopupWindow)
                          .processId(static_cast<std::int32_t>(kMenuWindow))
                          .rect(420, 558, 160, 120);
    menuItem(popup, L"menu.open", L"Open", 420, 560, ExpandCollapseState::LeafNode).accessKey(L"O");
    menuItem(popup, L"menu.wrap", L"Word wrap", 420, 582, ExpandCollapseState::LeafNode, legacystate::Checked);
    menuItem(popup, L"menu.recent", L"Recent files", 420, 604, ExpandCollapseState::Collapsed);
    popup.add(controltype::Separator, L"").key(L"menu.separator").rect(420, 626, 160, 4);
    menuItem(popup, L"menu.exit", L"Exit", 420, 632, ExpandCollapseState::LeafNode);

    // Its process id becomes kMenuWindow, the value given to the popup above, which ties the two
    // together although neither is the other's child.
    FakeNode& window =
        appWindow(automation, L"menuWindow", L"Viewer", L"ViewerWindow", kMenuWindow, 420, 520, 400, 260);
    FakeNode& bar = window.add(controltype::MenuBar, L"Application").key(L"menu.bar").rect(420, 536, 400, 22);
    // Expanded because its popup is open; the bar ends at 536 + 22 = 558, where the popup starts.
    menuItem(bar, L"menu.file", L"File", 420, 536, ExpandCollapseState::Expanded);
    menuItem(bar, L"menu.view", L"View", 480, 536, ExpandCollapseState::Collapsed);
    return window;
}

FakeNode& addBrowser(FakeAutomation& automation) {
    FakeNode& window = appWindow(automation, L"browser", L"Example page - Browser", L"BrowserWindow", kBrowserWindow,
                                 850, 520, 420, 270);
    FakeNode& content = window.add(controltype::Pane, L"").key(L"browser.content").rect(850, 550, 420, 240);
    FakeNode& page = content.add(controltype::Document, L"Example page")
                         .key(L"browser.page")
                         .rect(860, 560, 400, 120)
                         .focusable()
                         .value(L"https://example.invalid/", true)
                         .text(kBrowserText);
    // "Read the " is 9 characters of line 1, which starts at offset 29.
    page.add(controltype::Hyperlink, L"terms of use")
        .key(L"browser.link")
        .rect(860 + 9 * 8, 560 + 16, 12 * 8, 16)
        .focusable()
        .invokable()
        .span(38, 50);
    FakeNode& grid = page.add(controltype::DataGrid, L"Prices").key(L"browser.prices").rect(860, 610, 300, 60);
    // The headers are made before the cells since tableItem() takes their addresses. Each cell
    // names the header above it: Apple at x 860 has Item, 1.20 at x 1010 has Price.
    FakeNode& itemHeader = grid.add(controltype::HeaderItem, L"Item").key(L"browser.itemHeader").rect(860, 610, 150, 20);
    FakeNode& priceHeader = grid.add(controltype::HeaderItem, L"Price").key(L"browser.priceHeader").rect(1010, 610, 150, 20);
    grid.add(controltype::DataItem, L"Apple")
        .key(L"browser.apple")
        .rect(860, 630, 150, 20)
        .value(L"Apple", true)
        .tableItem({&itemHeader}, {});
    grid.add(controltype::DataItem, L"1.20")
        .key(L"browser.applePrice")
        .rect(1010, 630, 150, 20)
        .value(L"1.20", true)
        .tableItem({&priceHeader}, {});
    return window;
}

}  // namespace platform::fixtures
