/*
 * Computes sizes, positions and line breaks from plain numbers and keeps no state between calls.
 * The size limits and the planned icon height feed the window size, which is then placed beside
 * the pointer. For the text itself, the wrapped lines let a character position be turned into a
 * line, and that line into a scroll offset.
 */
#include "features/largertext/LargerTextLayout.h"

#include <algorithm>
#include <cstdint>

const char* const kDisabledMarkImage = "CONTROLS_X";

namespace {

// Ceiling of a / b for a >= 0, b > 0, in exact integer arithmetic.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The ideographic space and the no-break space count as blanks too, so a line may also break at
// them.
bool IsBlank(wchar_t c) { return c == L' ' || c == 0x3000 || c == 0xA0; }

}  // namespace

LargerTextLimits LargerTextSizeLimits(const platform::Rect* monitor, int widthPercent, int fontSize) {
    LargerTextLimits limits;
    if (!monitor || monitor->isEmpty()) {
        limits.maxWidth = 1000;
        // The cap of 610 is reached at font size 200; size 40 gives 130.
        limits.maxHeight = std::min(3 * fontSize + 10, 610);
        return limits;
    }
    // 64-bit operands keep the products below from overflowing. A monitor 1920 wide at 50 percent
    // gives 150 x 1920 / 200 = 1440.
    const std::int64_t mw = monitor->width();
    const std::int64_t mh = monitor->height();
    // widthPercent / 100 x mw / 2 + mw / 2 and mh / 2.2, both rounded up, without rounding errors.
    limits.maxWidth = static_cast<int>(CeilDiv((widthPercent + 100) * mw, 200));
    // 2.2 is 11/5, hence the integer form: a height of 1080 gives 5400 / 11, rounded up to 491.
    limits.maxHeight = static_cast<int>(CeilDiv(5 * mh, 11));
    return limits;
}

int LargerTextTypingHeight(int fontSize) { return 3 * fontSize + 10; }

// Several kinds share one image. A null result is not an error: PlanIconArea then leaves the image
// out and indents the secondary text instead.
const char* ControlImageName(std::int32_t kind) {
    switch (kind) {
    case 1: return "CONTROLS_BUTTON";
    case 2: return "CONTROLS_CHECKBOX_ON";
    case 3: return "CONTROLS_CHECKBOX_OFF";
    case 4: return "CONTROLS_RADIO_ON";
    case 5: return "CONTROLS_RADIO_OFF";
    case 6: return "CONTROLS_MENU";
    case 7: return "CONTROLS_MENU_CHECKED";
    case 9: return "CONTROLS_MENU_EXPANDED";
    case 10: return "CONTROLS_MENU_COLLAPSED";
    case 11: return "CONTROLS_COMBOBOX";
    case 12: return "CONTROLS_SPINNER";
    case 13: return "CONTROLS_SLIDER";
    case 14: case 16: case 19: case 22: return "CONTROLS_ITEM";
    case 15: return "CONTROLS_ITEM_SELECTED";
    case 17: case 20: return "CONTROLS_ITEM_EXPANDED";
    case 18: case 21: return "CONTROLS_ITEM_COLLAPSED";
    case 24: case 25: return "CONTROLS_EDIT";
    case 26: return "CONTROLS_DATAITEM";
    case 27: return "CONTROLS_LINK";
    default: return nullptr;  // 0 other, 8 selected menu item, 23 pane and anything unknown
    }
}

int IconExtraHeight(int fontSize) {
    // ceil((fontSize - 100) x 1.5) = ceil(3 (fontSize - 100) / 2), for either sign.
    const int twice = 3 * (fontSize - 100);
    // Integer division drops the fraction, which already rounds a negative value up, so only the
    // positive side needs the added 1. Size 101 gives 3 / 2 -> 2, size 99 gives -3 / 2 -> -1.
    return twice >= 0 ? (twice + 1) / 2 : -((-twice) / 2);
}

IconAreaPlan PlanIconArea(const IconAreaInput& in) {
    IconAreaPlan plan;
    // The default plan has present false, so an early return means no icon area. 6 covers the two
    // content bits, 2 and 4.
    if (in.typing || (in.contents & 6) == 0 || in.kind == 0) return plan;
    const int extra = IconExtraHeight(in.fontSize);
    // At font size 40 this is -90 + 139 = 49. The total height, extra + 155, is the same value
    // plus 8 pixels above and below the image.
    const std::int64_t imageTarget = extra + 139;
    const bool wantImage = (in.contents & 2) != 0;
    const bool kindHasImage = ControlImageName(in.kind) != nullptr;

    int areaWidth = 0;
    if (wantImage && kindHasImage) {
        plan.drawImage = true;
        // Scaled by s = height / (E + 139): the image becomes E + 139 high with its aspect kept. A
        // missing image stays empty and only keeps its margins.
        if (in.imageWidth > 0 && in.imageHeight > 0) {
            plan.imageHeight = static_cast<int>(imageTarget);
            // Multiplying before dividing keeps the precision: an image 60 x 98 with a target of
            // 49 becomes 30 wide, and the area 46 with its margins.
            plan.imageWidth = static_cast<int>(in.imageWidth * imageTarget / in.imageHeight);
        }
        areaWidth = plan.imageWidth + 16;
        if (!in.enabled) {
            plan.drawMark = true;
            if (in.imageHeight > 0) {
                // Divided by twice the image's height, not the mark's own, so the mark keeps its
                // proportion to the image. With the image 98 high and a target of 49, a mark 40
                // wide becomes 10.
                plan.markWidth = static_cast<int>(in.markWidth * imageTarget / (2 * std::int64_t(in.imageHeight)));
                plan.markHeight = static_cast<int>(in.markHeight * imageTarget / (2 * std::int64_t(in.imageHeight)));
            }
            // Puts the mark's right edge on the image's: 30 - 10 + 8 = 28, and 28 + 10 equals 8 +
            // 30.
            plan.markX = plan.imageWidth - plan.markWidth + 8;
            plan.markY = 8;
        }
    }
    if ((in.contents & 4) != 0 && in.textWidth >= 1 && in.textHeight >= 1) {
        // True when the kind has no image name. An image that has a name but could not be loaded
        // does not count here; it keeps its 16 pixels of margins.
        const bool imageMissing = wantImage && !kindHasImage;
        plan.drawText = true;
        plan.textX = !wantImage ? 0 : imageMissing ? 8 : areaWidth;
        plan.textY = 0;
        // For a text 100 wide the area is 116 without the image bit, 124 when the kind has no
        // image, and 162 after an image 30 wide.
        areaWidth += in.textWidth + 16 + (imageMissing ? 8 : 0);
    }
    // Reached with 0 when the kind has no image and there is no text to draw.
    if (areaWidth < 1) return IconAreaPlan();
    plan.present = true;
    plan.width = areaWidth;
    plan.height = extra + 155;
    return plan;
}

TextPartSize LargerTextNormalSize(const LargerTextLimits& limits, int textWidth, int bestWidth, int bestHeight,
                                  int iconHeight, bool keepFullWidth) {
    TextPartSize size;
    // The 60 extra pixels cover the view's two 5-pixel margins with room to spare, so a short text
    // stays on one line: 300 gives 360.
    size.width = keepFullWidth ? limits.maxWidth : std::min({limits.maxWidth, textWidth + 60, bestWidth});
    size.height = std::min(std::max(iconHeight, bestHeight), limits.maxHeight);
    return size;
}

platform::Point LargerTextPlacement(platform::Point point, int width, int height, std::int32_t position,
                                    const platform::Rect* monitor) {
    int x = point.x - width / 2;
    // With the pointer at y 1000, a height of 200 and a monitor ending at 1080, position 0 first
    // gives 1070. That passes the bottom edge, so the last check moves the window above the
    // pointer, to 730.
    int y = position == 0 ? point.y + 70 : point.y - height - 70;
    if (monitor) {
        const platform::Rect& m = *monitor;
        x = std::max(x, m.left);
        if (y < m.top) y = std::min(point.y + 70, m.bottom - height);
        if (x + width > m.right) x = m.right - width;
        if (y + height > m.bottom) y = std::max(point.y - height - 70, m.top);
    }
    return {x, y};
}

std::vector<TextLineSpan> WrapTextLines(const std::wstring& text, const std::vector<int>& extents, int maxWidth) {
    // With no extents, as after a failed measurement, n is 0 and the result is the single empty
    // line.
    const std::size_t n = std::min(text.size(), extents.size());
    auto widthOf = [&](std::size_t a, std::size_t b) -> int {  // characters [a, b)
        if (b <= a) return 0;
        // The extents are running totals, so a stretch's width is the difference of two of them.
        return extents[b - 1] - (a > 0 ? extents[a - 1] : 0);
    };
    auto trimmedEnd = [&](std::size_t a, std::size_t b) {
        while (b > a && IsBlank(text[b - 1])) --b;
        return b;
    };

    std::vector<TextLineSpan> lines;
    std::size_t start = 0;
    while (start < n) {
        std::size_t fit = start;  // characters [start, fit) fit the line
        while (fit < n && widthOf(start, fit + 1) <= maxWidth) ++fit;
        if (fit == n) {
            lines.push_back({start, n, widthOf(start, trimmedEnd(start, n))});
            break;
        }
        std::size_t end = 0;
        std::size_t next = 0;
        if (IsBlank(text[fit])) {
            // The break falls on blanks: they stay at the end of this line, unseen.
            next = fit;
            while (next < n && IsBlank(text[next])) ++next;
            // The end of a line is the start of the next in both branches, so the spans cover the
            // text without gaps. LineOfPosition relies on this.
            end = next;
        } else {
            // Back to the start of the word that does not fit.
            std::size_t wordStart = fit;
            while (wordStart > start && !IsBlank(text[wordStart - 1])) --wordStart;
            // When only blanks precede the word, moving it down would leave a line with nothing
            // visible, so the word is broken instead. With characters 10 wide and a limit of 30,
            // "ab cd" breaks before the c and the first line's width is 20.
            if (wordStart > start && trimmedEnd(start, wordStart) > start) {
                end = next = wordStart;
            } else {
                // Taking at least one character guarantees progress when even a single one is
                // wider than the line.
                end = next = std::max(fit, start + 1);  // a word wider than the line
            }
        }
        lines.push_back({start, end, widthOf(start, trimmedEnd(start, end))});
        start = next;
    }
    if (lines.empty()) lines.push_back({0, 0, 0});
    return lines;
}

int LineOfPosition(const std::vector<TextLineSpan>& lines, std::size_t textLength, long position) {
    if (position < 0 || static_cast<std::size_t>(position) > textLength || lines.empty()) return -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (static_cast<std::size_t>(position) < lines[i].end) return static_cast<int>(i);
    return static_cast<int>(lines.size()) - 1;
}

int ClampScrollOffset(int offset, int viewHeight, int contentHeight) {
    // The inner max keeps the upper bound from going below 0 when the content is shorter than the
    // view; std::clamp needs ordered bounds.
    return std::clamp(offset, 0, std::max(0, contentHeight - viewHeight));
}

int ScrollOffsetShowingLine(int offset, int lineTop, int lineHeight, int viewHeight, int contentHeight) {
    if (lineTop < offset || lineTop + lineHeight > offset + viewHeight)
        offset = lineTop + lineHeight / 2 - viewHeight / 2;
    return ClampScrollOffset(offset, viewHeight, contentHeight);
}
