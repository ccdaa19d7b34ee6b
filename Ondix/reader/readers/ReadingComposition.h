// The pieces the focus and pointer readers compose around an element's name: the extra text
// (access key or position), the tree level with the memory that decides whether it comes first,
// and the detail tail behind the name.
#pragma once

#include <cstdint>
#include <string>

#include "reader/elements/OndixElement.h"

// The extra text: the access key of a menu item or button, the position of a list, tab or tree item.
std::wstring ComposeExtraText(OndixElement& element, const OndixElement::Walker& walker,
                              const OndixElement::Cache* cacheRequest);

// A control's label and its value, as "label : value"; one of them alone when the other is empty (a
// value of blanks counts as empty). A
// label that ends with its own colon ("Copies:") is not given a second one.
std::wstring ComposeLabelAndValue(const std::wstring& label, const std::wstring& value);

// The level of a tree item and whether it is spoken before the name.
struct LevelReading {
    std::wstring text;   // "level %d"; empty for other elements
    std::int32_t level = -1;
    platform::NativeWindowHandle treeWindow = 0;
    bool first = false;  // the level changed inside the same tree
};
LevelReading ComposeLevel(OndixElement& element, const OndixElement::Walker& walker,
                          const OndixElement::Cache* cacheRequest);
// Remembers the tree window and level of the reading (null and -1 for other elements).
void StoreTreeMemory(const LevelReading& level);

// Appends ", " and `piece` when the piece is not empty.
void AppendPiece(std::wstring& text, const std::wstring& piece);

// The larger-text window's secondary line: the extra text, then the level.
std::wstring ComposeSecondary(const std::wstring& extraText, const std::wstring& levelText);

// The translated word for a disabled control.
std::wstring UnavailableText();
