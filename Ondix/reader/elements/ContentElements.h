// Elements whose text is not simply their name: data items (cells and rows of grids), documents,
// groups, hyperlinks, images and windows. Their spoken name is what lies under the pointer: a
// descendant there, or the text line there.
#pragma once

#include "reader/elements/OndixElement.h"

// Whether the cell has children decides most answers. With them, the spoken name is sought there
// or taken from the cell's name, and no line is given; without them, header, name and value serve.
class OndixDataItemElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetLabel(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetDescription(const Walker& walker) override;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest) override;
    // The caret text comes from the value alone; walker, cache request and the three outputs are
    // not used.
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    // Ignores the point and compares with the line of the previous call, so asking has an effect
    // on the next answer.
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Remembers the last line range read under the pointer, so that moving along one line is not taken
// for a new one.
class OndixDocumentElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest) override;
    // Stores its result in lastCaretText, also when that is empty.
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
    // Empty, so no role is spoken for a document.
    std::wstring GetSpokenRole() override;
};

// Overrides GetTextAtCaret but not GetSpokenValue, which stays that of OndixElement.
class OndixGroupElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // The focusable parent of a group that cannot take the focus.
    platform::ElementPtr GetTargetElement(platform::Point point, const Walker& walker,
                                          const Cache* cacheRequest) override;
    // A focusable group speaks its own name; otherwise the text depends on whether it is a control
    // element and can be invoked.
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Keeps no state between calls in its own code. Its spoken name depends on whether the link can be
// invoked and has a name.
class OndixHyperlinkElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Treated as text first and as a picture second: a line under the pointer goes before the name.
class OndixImageElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    // `empty` reports that there was neither a text line nor a name; it is left alone otherwise.
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Speaks its name only when it is a modal window (or, without a Window pattern, invokable).
class OndixWindowElement : public OndixElement {
public:
    using OndixElement::OndixElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    // Ignores the point; a window has no line of its own to give.
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};
