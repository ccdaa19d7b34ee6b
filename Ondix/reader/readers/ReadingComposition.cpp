/*
 * Builds the text that goes around an element's name by joining the pieces that are not empty. The
 * tree memory it compares against is the pair of shared atomics from ReaderState. ComposeLevel
 * reads that pair and StoreTreeMemory overwrites it, so a reading must be composed before its
 * level is stored, or the level would never count as changed.
 */
#include "reader/readers/ReadingComposition.h"

#include "features/common/Translated.h"
#include "reader/readers/ReaderState.h"

namespace ct = platform::controltype;

std::wstring ComposeExtraText(OndixElement& element, const OndixElement::Walker& walker,
                              const OndixElement::Cache* cacheRequest) {
    std::wstring extra;
    const platform::ControlTypeId type = element.controlType;
    if (type == ct::MenuItem || type == ct::Button) extra = element.GetAccessKey();
    if (type == ct::ListItem || type == ct::TabItem || type == ct::TreeItem) {
        // The property ids are loaded at each call, as they are zero until registered.
        std::wstring position =
            element.GetPositionText(walker, cacheRequest, itemIndexPropertyId.load(), itemCountPropertyId.load());
        if (!position.empty() && !extra.empty()) extra += L", ";
        extra += position;
    }
    return extra;
}

std::wstring ComposeLabelAndValue(const std::wstring& label, const std::wstring& value) {
    if (label.empty()) return value;
    if (value.find_first_not_of(L" \t\r\n") == std::wstring::npos) return label;
    // Blanks after the colon are cut so that one remains: "Copies: " and "2" give "Copies: 2",
    // while "Name" and "Ann" give "Name : Ann". The full-width colon counts too.
    const std::size_t last = label.find_last_not_of(L" \t");
    if (last != std::wstring::npos && (label[last] == L':' || label[last] == L'\xFF1A'))
        return label.substr(0, last + 1) + L" " + value;
    return label + L" : " + value;
}

LevelReading ComposeLevel(OndixElement& element, const OndixElement::Walker& walker,
                          const OndixElement::Cache* cacheRequest) {
    LevelReading reading;
    if (element.controlType != ct::TreeItem || !walker) return reading;
    reading.level = element.GetLevel(walker, cacheRequest, &reading.treeWindow);
    if (reading.level < 0) return reading;  // an item of a list shown as a tree
    reading.text = L"level " + std::to_wstring(reading.level);
    // Going from level 2 to 3 in one tree window sets this; entering another tree does not,
    // whatever its level.
    reading.first = reading.level != lastTreeLevel.load() && reading.treeWindow == lastTreeWindow.load();
    return reading;
}

void StoreTreeMemory(const LevelReading& level) {
    // Storing a default reading clears the memory, so the next tree item with a nonzero window
    // does not put its level first.
    lastTreeWindow = level.treeWindow;
    lastTreeLevel = level.level;
}

void AppendPiece(std::wstring& text, const std::wstring& piece) {
    if (piece.empty()) return;
    // A reading without a name goes on with its first detail, not with a second separator.
    const bool separated = text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, L", ") == 0);
    // "Save" and "Alt+S" give "Save, Alt+S"; a text already ending in the separator gets no second
    // one.
    if (!separated) text += L", ";
    text += piece;
}

std::wstring ComposeSecondary(const std::wstring& extraText, const std::wstring& levelText) {
    std::wstring secondary = extraText;
    if (!levelText.empty()) {
        if (!secondary.empty()) secondary += L", ";
        secondary += levelText;
    }
    return secondary;
}

std::wstring UnavailableText() { return TranslatedWide(wxTRANSLATE("unavailable")); }
