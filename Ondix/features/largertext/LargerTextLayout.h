// The arithmetic of the larger-text window, free of windows so that it can be checked on its own:
// the size limits taken from the monitor, the icon area beside the text, the window size for a
// text, the placement next to the pointer, the wrapping of the text into lines and the scrolling
// that keeps the caret line in view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/screen.h"

// Lines scrolled by one scroll operation, and the pixels of one line of scrolling.
constexpr int kLargerTextScrollUnit = 5;
constexpr int kLargerTextScrollStep = 4 * kLargerTextScrollUnit;  // 20 lines, 100 pixels

struct LargerTextLimits {
    int maxWidth = 0;
    int maxHeight = 0;
};

// The largest window: from half the monitor's width (widthPercent 0) to all of it (100), and
// 1/2.2 of its height. Without a monitor: 1000 wide and 3 x fontSize + 10 high, at most 610.
LargerTextLimits LargerTextSizeLimits(const platform::Rect* monitor, int widthPercent, int fontSize);

// The height of the typing-mode window (two lines and a bit).
int LargerTextTypingHeight(int fontSize);

// The resource name of the control-type image of an element kind, or null when the kind has none.
const char* ControlImageName(std::int32_t kind);

// The mark drawn over the image of a control that is not enabled.
extern const char* const kDisabledMarkImage;

// What the icon area beside the text is made of.
struct IconAreaInput {
    int fontSize = 40;
    std::int32_t contents = 0;   // bit 2: the image, bit 4: the secondary text
    std::int32_t kind = 0;
    bool typing = false;
    bool enabled = true;
    int imageWidth = 0, imageHeight = 0;  // stored size of the kind's image (0 x 0: missing or none)
    int markWidth = 0, markHeight = 0;    // stored size of the disabled mark
    int textWidth = 0, textHeight = 0;    // the secondary text measured in the secondary font
};

struct IconAreaPlan {
    bool present = false;        // false: no icon area at all (width and height 0)
    int width = 0, height = 0;
    bool drawImage = false;
    int imageX = 8, imageY = 8, imageWidth = 0, imageHeight = 0;
    bool drawMark = false;
    int markX = 0, markY = 8, markWidth = 0, markHeight = 0;
    bool drawText = false;
    int textX = 0, textY = 0;
};

// The extra image height of a font size: ceil((fontSize - 100) x 1.5), -90 at 40 and 150 at 200.
int IconExtraHeight(int fontSize);

// Lays the icon area out: the image scaled to E + 139 pixels high at (8, 8), the mark at half the
// image's scale in its top-right corner, the secondary text after it, the whole E + 155 high.
IconAreaPlan PlanIconArea(const IconAreaInput& input);

// The size of the text part of the window in normal mode: no wider than the limit, 60 pixels
// wider than the text when it is short (the full limit with keepFullWidth), as high as the laid-out
// text or the icon area, at most the height limit.
struct TextPartSize {
    int width = 0;
    int height = 0;
};
TextPartSize LargerTextNormalSize(const LargerTextLimits& limits, int textWidth, int bestWidth, int bestHeight,
                                  int iconHeight, bool keepFullWidth);

// Where the window goes for a pointer at `point`: centred across it, 70 pixels below it (position
// 0) or above it (any other value), kept on the monitor when the monitor is known.
platform::Point LargerTextPlacement(platform::Point point, int width, int height, std::int32_t position,
                                    const platform::Rect* monitor);

// One line of wrapped text: characters [start, end) of the text, its width without the blanks it
// ends with.
struct TextLineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    int width = 0;
};

// Wraps a one-paragraph text into lines no wider than maxWidth, breaking after blanks; a word
// wider than a line is broken between characters. `extents[i]` is the width of the text's first
// i + 1 characters. An empty text gives one empty line.
std::vector<TextLineSpan> WrapTextLines(const std::wstring& text, const std::vector<int>& extents, int maxWidth);

// The index of the line that holds the character at `position` (the last line for the end of the
// text); -1 when the position is negative or beyond the end.
int LineOfPosition(const std::vector<TextLineSpan>& lines, std::size_t textLength, long position);

// The scroll offset (pixels from the top) that shows the line at lineTop..lineTop+lineHeight: the
// offset stays when the line is in view, else the line is centred; always within the content.
int ScrollOffsetShowingLine(int offset, int lineTop, int lineHeight, int viewHeight, int contentHeight);

// An offset kept within 0 .. contentHeight - viewHeight.
int ClampScrollOffset(int offset, int viewHeight, int contentHeight);
