// Plain text and panes. Their GetTargetElement names the element under the pointer to read instead
// of the pane or text itself; a text element's spoken name is the line, format run or paragraph
// under the pointer, depending on where it sits.
#pragma once

#include "reader/elements/OndixElement.h"

class OndixTextElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // Without a text pattern of its own: the descendant under the (logical) point.
    platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                          const Cache* cacheRequest) override;
    // The name asked now: a text the platform labels by another ("Title:") reads with it then.
    std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetDescription(const Walker& walker) override;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
    std::wstring GetSpokenRole() override;
};

// A pane reads its name (and asks for recognition of its image) only when it has no children.
class OndixPaneElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // A focusable pane: the innermost element under the (logical) point inside the pane, groups and
    // documents passed through.
    platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                          const Cache* cacheRequest) override;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Panes of host windows whose content must be found from the pane on through its next siblings.
class OndixLookupPaneElement : public OndixPaneElement {
public:
    using OndixPaneElement::OndixPaneElement;
    platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                          const Cache* cacheRequest) override;
};
