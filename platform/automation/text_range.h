// A span of text inside an element's text (TextPattern, automation_patterns.h): the caret, the
// selection, a line under the pointer. Offsets count wchar_t units of the element's text.
//
// A range is a mutable object: the move and expand calls change it in place; clone() gives an
// independent copy. A range whose element went away fails its calls with ElementNotAvailable.
//
// Units: Character (one wchar_t), Format (a run of uniformly formatted text), Word, Line
// (including its line break), Paragraph, Page and Document. Move calls return how many units they
// really moved, which is less than asked at either end of the text.
//
// AT-SPI2 mapping: the Text interface. Offsets are character offsets of atspi_text_get_text;
// units map to atspi_text_get_string_at_offset granularities (char, word, line, paragraph; format
// runs come from atspi_text_get_attribute_run); bounding rectangles from atspi_text_get_range_extents
// per line (screen coordinates); the enclosing element from the Hypertext interface's link at the
// range's start; scrolling from atspi_text_scroll_substring_to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_types.h"

namespace platform {

class TextRange;
using TextRangePtr = std::shared_ptr<TextRange>;

enum class TextUnit : std::int32_t {
    Character = 0,
    Format = 1,
    Word = 2,
    Line = 3,
    Paragraph = 4,
    Page = 5,
    Document = 6,
};

enum class TextEndpoint : std::int32_t { Start = 0, End = 1 };

class TextRange {
public:
    virtual ~TextRange() = default;

    virtual CallResult<TextRangePtr> clone() = 0;

    // True when both ranges lie in the same text and have the same endpoints.
    virtual CallResult<bool> compare(const TextRangePtr& other) = 0;

    // Where this range's `endpoint` lies relative to `other`'s `otherEndpoint`: negative before, 0
    // at the same place, positive after. The value is the distance in characters.
    virtual CallResult<int> compareEndpoints(TextEndpoint endpoint, const TextRangePtr& other,
                                         TextEndpoint otherEndpoint) = 0;

    // Grows (or shrinks) the range to the whole unit that holds its start.
    virtual CallStatus expandToEnclosingUnit(TextUnit unit) = 0;

    // Moves the whole range by `count` units (negative: backward). A degenerate range stays
    // degenerate; any other range is first set to the unit at its start and spans one unit
    // afterwards. Returns the number of units moved (signed).
    virtual CallResult<int> move(TextUnit unit, int count) = 0;

    // Moves one endpoint by `count` units; when it passes the other endpoint, that one follows
    // (the range becomes degenerate). Returns the number of units moved (signed).
    virtual CallResult<int> moveEndpointByUnit(TextEndpoint endpoint, TextUnit unit, int count) = 0;

    // Puts `endpoint` at `other`'s `otherEndpoint` (the other endpoint follows when passed).
    // Fails with InvalidArgument when `other` lies in another element's text.
    virtual CallStatus moveEndpointByRange(TextEndpoint endpoint, const TextRangePtr& other,
                                       TextEndpoint otherEndpoint) = 0;

    // The text, at most `maxLength` characters (-1: all of it).
    virtual CallResult<std::wstring> getText(int maxLength = -1) = 0;

    // One rectangle per line the range covers, in screen pixels; an empty vector when the range
    // has no extent on the screen (commonly: a degenerate range).
    virtual CallResult<std::vector<RectD>> getBoundingRectangles() = 0;

    // The innermost element whose text holds the whole range (a link in a document, or the element
    // of the text pattern itself). Fetched without cache.
    virtual CallResult<ElementPtr> getEnclosingElement() = 0;

    virtual CallStatus scrollIntoView(bool alignToTop) = 0;
};

}  // namespace platform
