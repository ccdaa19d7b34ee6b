// Menu items whose shortcut column shows a hot-key name as it stands, such as "Ondix+F3": the keys
// belong to the keyboard hook, so the name is display text only and the menu binds no key.
#pragma once

#include <wx/string.h>

class wxMenu;
class wxMenuItem;

// Appends a plain command item with an empty help text; `shortcut` stands in the shortcut column.
// GTK would read text after a tab in the label as an accelerator, drop the program key it does not
// know and bind the bare key; there the label carries no tab and the name gets a label of its own.
wxMenuItem* AppendItemWithShortcutText(wxMenu* menu, int id, const wxString& label, const wxString& shortcut);

// The text the item shows in its shortcut column; empty when it shows none.
wxString ShortcutTextOf(const wxMenuItem* item);
