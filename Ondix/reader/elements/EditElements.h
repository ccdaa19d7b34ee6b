// The edit family: editable text read through the text pattern (edits, terminals, WPF text views)
// or through the classic edit window's own messages (native edits and rich edits). All but the
// plain edit speak no name and no role of their own: the text is the point.
#pragma once

#include "reader/elements/OndixElement.h"

// Edits in general. Value: name " : " value. Line under the pointer: the text pattern's line there.
class OndixEditElement : public OndixElement {
public:
    // Sets dpiScale from the element's window and clears readPrecedingLabel.
    OndixEditElement(platform::ElementPtr element, platform::ControlTypeId controlType, std::int32_t elementKind);

    std::wstring GetValue() override;
    std::wstring GetSpokenValue(const Walker& walker, const Cache* cacheRequest) override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;

protected:
    // The line of a visible range under the point (terminal and WPF views): `unchanged` when the
    // same range as last time holds the same text.
    std::wstring VisibleLineAtPoint(platform::Point point, int* unchanged, bool rangePerLine);
};

// Terminal windows: one visible range, walked line by line from the top. At the caret, the edit's
// caret text; when the caret went down past lines that a program wrote (a command's output), those
// lines are spoken before the new caret line.
class OndixMovingTextElement : public OndixEditElement {
public:
    using OndixEditElement::OndixEditElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenRole() override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// WPF text views: one visible range per visual line.
class OndixWpfTextViewElement : public OndixEditElement {
public:
    using OndixEditElement::OndixEditElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenRole() override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Classic edit windows, asked through platform::editWindows(): the caret line and the line under
// the pointer. The same line, column and text (ignoring case) mean nothing new to speak.
class OndixNativeEditElement : public OndixEditElement {
public:
    using OndixEditElement::OndixEditElement;
    std::wstring GetSpokenName(platform::Point point, const Walker& walker, const Cache* cacheRequest, int* unchanged,
                               int* empty) override;
    std::wstring GetSpokenRole() override;
    std::wstring GetTextAtCaret(const Walker& walker, const Cache* cacheRequest, std::wstring* secondary,
                                int* caretStart, int* caretEnd) override;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};

// Rich edit windows: the classic caret line; under the pointer the whole value, or the name of the
// legacy object there.
class OndixNativeRichEditElement : public OndixNativeEditElement {
public:
    using OndixNativeEditElement::OndixNativeEditElement;
    std::wstring GetLineAtPoint(platform::Point point, int* unchanged) override;
};
