// Elements that live in collections: lists, list items, tree items, tab controls, tab items and
// menu items. They give the position of an item in its container ("3 / 10"), the state words of
// items, the level of a tree item and the text a list, a tab control or a list item shows under
// the pointer.
#pragma once

#include "reader/elements/OndixElement.h"

class OndixListElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

class OndixListItemElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // The only child, when the item cannot take the focus and that child can.
    platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                          const Cache* cacheRequest) override;
    std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
    // The provider's ItemIndex / ItemCount, else the count of list items in the list.
    std::wstring GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                 platform::PropertyId itemIndexPropertyId,
                                 platform::PropertyId itemCountPropertyId) override;
    std::wstring GetStateText() override;

private:
    // The text under the point of a focusable item (steps shared by the spoken name and the label);
    // nullopt when the item is not focusable.
    std::optional<std::wstring> FocusableText(platform::Point point, const Walker& walker, const Cache* cacheRequest,
                                              const std::wstring& name);
};

class OndixTreeItemElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // The name; a row without one of its own is labelled by the text of its row's cells.
    std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
    std::wstring GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                 platform::PropertyId itemIndexPropertyId,
                                 platform::PropertyId itemCountPropertyId) override;
    // 0 for a top-level item, the number of tree item ancestors otherwise; -1 (no level) for an item
    // of a list shown as a tree, where no item opens.
    std::int32_t GetLevel(const Walker& walker, const Cache* cacheRequest,
                          platform::NativeWindowHandle* treeWindow) override;
    std::wstring GetStateText() override;

private:
    std::int32_t LevelInTree(const Walker& walker, const Cache* cacheRequest, platform::NativeWindowHandle* treeWindow);
};

class OndixTabElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

class OndixTabItemElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
    std::wstring GetPositionText(const Walker& walker, const Cache* cacheRequest,
                                 platform::PropertyId itemIndexPropertyId,
                                 platform::PropertyId itemCountPropertyId) override;
};

class OndixMenuItemElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetStateText() override;
};
