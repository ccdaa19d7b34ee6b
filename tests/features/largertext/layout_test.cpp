// The larger-text window's arithmetic: size limits, icon area, window size, placement next to the
// pointer, wrapping, scrolling, and the colour schemes.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/largertext/LargerTextColours.h"
#include "features/largertext/LargerTextLayout.h"
#include "shell/windows/ResourceImages.h"

namespace {

using platform::Point;
using platform::Rect;

TEST(LargerTextLayout, SizeLimitsFollowTheMonitorOrFallBack) {
    const Rect hd{0, 0, 1280, 800};
    const Rect second{1280, 0, 1280 + 1920, 1080};
    struct Case {
        const Rect* monitor;
        int percent, fontSize;
        int maxWidth, maxHeight;
    };
    const Case cases[] = {
        {&hd, 0, 40, 640, 364},        // half the width; 800 / 2.2 = 363.6 rounded up
        {&hd, 50, 40, 960, 364},
        {&hd, 100, 40, 1280, 364},     // the full width
        {&hd, 33, 40, 852, 364},       // 851.2 rounded up
        {&second, 10, 40, 1056, 491},  // 1055.99.. would be 1056 too; 1080 / 2.2 = 490.9
        {nullptr, 50, 40, 1000, 130},  // no monitor: 3 x 40 + 10
        {nullptr, 50, 200, 1000, 610}, // at most 610
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "percent " << c.percent << " size " << c.fontSize);
        const LargerTextLimits limits = LargerTextSizeLimits(c.monitor, c.percent, c.fontSize);
        EXPECT_EQ(limits.maxWidth, c.maxWidth);
        EXPECT_EQ(limits.maxHeight, c.maxHeight);
    }
}

TEST(LargerTextLayout, NormalSizeIsSixtyWiderThanAShortTextAndCappedByTheLimits) {
    const LargerTextLimits limits{960, 364};
    // A short text: 60 pixels wider than the text; as high as the text or the icon area.
    EXPECT_EQ(LargerTextNormalSize(limits, 200, 960, 70, 0, false).width, 260);
    EXPECT_EQ(LargerTextNormalSize(limits, 200, 960, 70, 0, false).height, 70);
    EXPECT_EQ(LargerTextNormalSize(limits, 200, 960, 70, 105, false).height, 105);
    // A long text: the limit; a very long one stops growing at the height limit.
    EXPECT_EQ(LargerTextNormalSize(limits, 3000, 960, 280, 0, false).width, 960);
    EXPECT_EQ(LargerTextNormalSize(limits, 3000, 960, 900, 0, false).height, 364);
    // After a width step the full limit is kept.
    EXPECT_EQ(LargerTextNormalSize(limits, 200, 960, 70, 0, true).width, 960);
    EXPECT_EQ(LargerTextTypingHeight(40), 130);
    EXPECT_EQ(LargerTextTypingHeight(200), 610);
}

TEST(LargerTextLayout, PlacementKeepsTheWindowOnItsMonitor) {
    const Rect m{0, 0, 1280, 800};
    struct Case {
        const char* what;
        Point pointer;
        int position;
        const Rect* monitor;
        Point expected;
    };
    const Case cases[] = {
        {"below, centred", {640, 300}, 0, &m, {540, 370}},
        {"above", {640, 300}, 1, &m, {540, 130}},
        {"negative position means above", {640, 300}, -1, &m, {540, 130}},
        {"above near the top goes below", {640, 50}, 1, &m, {540, 120}},
        {"right edge stays on the monitor", {1270, 300}, 0, &m, {1080, 370}},
        {"left edge stays on the monitor", {20, 300}, 0, &m, {0, 370}},
        {"below near the bottom goes above", {640, 760}, 0, &m, {540, 590}},
        {"no monitor: no clamping", {1270, 760}, 0, nullptr, {1170, 830}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LargerTextPlacement(c.pointer, 200, 100, c.position, c.monitor), c.expected);
    }
    // A window taller than the room above and below: at the top of the monitor.
    EXPECT_EQ(LargerTextPlacement({640, 400}, 200, 700, 0, &m), (Point{540, 0}));
}

TEST(LargerTextLayout, ControlImagesByKind) {
    EXPECT_STREQ(ControlImageName(1), "CONTROLS_BUTTON");
    EXPECT_STREQ(ControlImageName(3), "CONTROLS_CHECKBOX_OFF");
    for (int kind : {14, 16, 19, 22}) EXPECT_STREQ(ControlImageName(kind), "CONTROLS_ITEM") << kind;
    for (int kind : {17, 20}) EXPECT_STREQ(ControlImageName(kind), "CONTROLS_ITEM_EXPANDED") << kind;
    for (int kind : {24, 25}) EXPECT_STREQ(ControlImageName(kind), "CONTROLS_EDIT") << kind;
    EXPECT_STREQ(ControlImageName(27), "CONTROLS_LINK");
    for (int kind : {0, 8, 23, 28, -1}) EXPECT_EQ(ControlImageName(kind), nullptr) << kind;

    // Every image a kind names is embedded, at the size of the disabled mark (which goes over it at
    // half the image's scale); the kinds name 19 images.
    const wxImage mark = LoadResourceImage(kDisabledMarkImage);
    ASSERT_TRUE(mark.IsOk());
    std::set<std::string> names;
    for (int kind = 1; kind <= 27; ++kind) {
        const char* name = ControlImageName(kind);
        if (!name) continue;
        names.insert(name);
        const wxImage image = LoadResourceImage(name);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_EQ(image.GetSize(), mark.GetSize()) << name;
    }
    EXPECT_EQ(names.size(), 19u);
}

TEST(LargerTextLayout, IconAreaTable) {
    EXPECT_EQ(IconExtraHeight(40), -90);
    EXPECT_EQ(IconExtraHeight(200), 150);
    EXPECT_EQ(IconExtraHeight(101), 2);  // 1.5 rounded up
    EXPECT_EQ(IconExtraHeight(99), -1);  // -1.5 rounded up

    auto input = [](int fontSize, int contents, int kind) {
        IconAreaInput in;
        in.fontSize = fontSize;
        in.contents = contents;
        in.kind = kind;
        in.imageWidth = 128;
        in.imageHeight = 128;
        in.markWidth = 128;
        in.markHeight = 128;
        in.textWidth = 100;
        in.textHeight = 30;
        return in;
    };

    // Image only, at the smallest and the largest font: 49 and 289 pixels high.
    IconAreaPlan small = PlanIconArea(input(40, 2, 2));
    EXPECT_TRUE(small.present && small.drawImage && !small.drawText);
    EXPECT_EQ(small.imageHeight, 49);
    EXPECT_EQ(small.imageWidth, 49);
    EXPECT_EQ(small.height, 65);
    EXPECT_EQ(small.width, 49 + 16);
    IconAreaPlan large = PlanIconArea(input(200, 2, 2));
    EXPECT_EQ(large.imageHeight, 289);
    EXPECT_EQ(large.height, 305);

    // Image and secondary text: the text follows the image's area.
    IconAreaPlan both = PlanIconArea(input(40, 6, 1));
    EXPECT_EQ(both.textX, 65);
    EXPECT_EQ(both.width, 65 + 100 + 16);

    // A kind without an image (selected menu item, pane) with contents 7: the text 8 from the left.
    for (int kind : {8, 23}) {
        IconAreaPlan textOnly = PlanIconArea(input(40, 7, kind));
        EXPECT_TRUE(textOnly.present && !textOnly.drawImage && textOnly.drawText) << kind;
        EXPECT_EQ(textOnly.textX, 8);
        EXPECT_EQ(textOnly.width, 8 + 100 + 16);
    }
    // The secondary text alone (no image bit): from the left edge.
    IconAreaPlan textAlone = PlanIconArea(input(40, 4, 1));
    EXPECT_EQ(textAlone.textX, 0);
    EXPECT_EQ(textAlone.width, 116);

    // A disabled check box: the mark at half the image's scale in its top-right corner.
    IconAreaInput disabled = input(200, 2, 2);
    disabled.enabled = false;
    IconAreaPlan marked = PlanIconArea(disabled);
    EXPECT_TRUE(marked.drawMark);
    EXPECT_EQ(marked.markWidth, 144);  // 128 x 289 / 256
    EXPECT_EQ(marked.markX, 289 - 144 + 8);
    EXPECT_EQ(marked.markY, 8);

    // No icon area: kind 0 (even with a secondary text), typing, neither bit, or nothing to draw.
    EXPECT_FALSE(PlanIconArea(input(40, 6, 0)).present);
    IconAreaInput typing = input(40, 6, 24);
    typing.typing = true;
    EXPECT_FALSE(PlanIconArea(typing).present);
    EXPECT_FALSE(PlanIconArea(input(40, 1, 2)).present);
    IconAreaInput noText = input(40, 4, 23);
    noText.textWidth = 0;
    EXPECT_FALSE(PlanIconArea(noText).present);

    // A missing image keeps its margins and draws nothing: no division by its zero height.
    IconAreaInput missing = input(40, 2, 2);
    missing.imageWidth = missing.imageHeight = 0;
    missing.enabled = false;
    IconAreaPlan empty = PlanIconArea(missing);
    EXPECT_TRUE(empty.present);
    EXPECT_EQ(empty.width, 16);
    EXPECT_EQ(empty.imageWidth, 0);
    EXPECT_EQ(empty.markWidth, 0);
}

// Ten pixels per character: widths are easy to read.
std::vector<int> Extents(const std::wstring& text) {
    std::vector<int> extents;
    for (std::size_t i = 0; i < text.size(); ++i) extents.push_back(10 * int(i + 1));
    return extents;
}

std::vector<std::wstring> Wrap(const std::wstring& text, int width) {
    std::vector<std::wstring> lines;
    for (const TextLineSpan& line : WrapTextLines(text, Extents(text), width))
        lines.push_back(text.substr(line.start, line.end - line.start));
    return lines;
}

TEST(LargerTextLayout, WrapsAfterBlanksAndBreaksOverlongWords) {
    using Lines = std::vector<std::wstring>;
    EXPECT_EQ(Wrap(L"one two three", 200), (Lines{L"one two three"}));
    EXPECT_EQ(Wrap(L"one two three", 80), (Lines{L"one two ", L"three"}));
    EXPECT_EQ(Wrap(L"one two three", 70), (Lines{L"one two ", L"three"}));  // the blank hangs
    EXPECT_EQ(Wrap(L"one two three", 40), (Lines{L"one ", L"two ", L"thre", L"e"}));
    EXPECT_EQ(Wrap(L"abcdefghij xy", 40), (Lines{L"abcd", L"efgh", L"ij ", L"xy"}));
    EXPECT_EQ(Wrap(L"ab", 5), (Lines{L"a", L"b"}));  // always one character at least
    EXPECT_EQ(Wrap(L"", 100), (Lines{L""}));

    // Widths leave out the blanks a line ends with.
    const std::wstring text = L"one two three";
    const std::vector<TextLineSpan> lines = WrapTextLines(text, Extents(text), 80);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].width, 70);
    EXPECT_EQ(lines[1].width, 50);

    EXPECT_EQ(LineOfPosition(lines, text.size(), 0), 0);
    EXPECT_EQ(LineOfPosition(lines, text.size(), 7), 0);  // the hanging blank
    EXPECT_EQ(LineOfPosition(lines, text.size(), 8), 1);
    EXPECT_EQ(LineOfPosition(lines, text.size(), 13), 1);  // the end of the text
    EXPECT_EQ(LineOfPosition(lines, text.size(), 14), -1);
    EXPECT_EQ(LineOfPosition(lines, text.size(), -1), -1);
}

TEST(LargerTextLayout, ScrollingStaysWithinTheTextAndCentresAHiddenCaretLine) {
    // Content 1000 high in a view 300 high: offsets 0 .. 700.
    EXPECT_EQ(ClampScrollOffset(-100, 300, 1000), 0);
    EXPECT_EQ(ClampScrollOffset(800, 300, 1000), 700);
    EXPECT_EQ(ClampScrollOffset(100, 300, 200), 0);  // everything fits
    EXPECT_EQ(ScrollOffsetShowingLine(0, 100, 50, 300, 1000), 0);      // in view: stays
    EXPECT_EQ(ScrollOffsetShowingLine(0, 600, 50, 300, 1000), 475);    // centred
    EXPECT_EQ(ScrollOffsetShowingLine(0, 950, 50, 300, 1000), 700);    // at the end
    EXPECT_EQ(ScrollOffsetShowingLine(500, 20, 50, 300, 1000), 0);     // at the start
    EXPECT_EQ(kLargerTextScrollStep * kLargerTextScrollUnit, 100);
}

TEST(LargerTextColours, TenSchemesThatWrap) {
    struct Case {
        int scheme;
        wxColour background, text;
    };
    const wxColour black(0, 0, 0), white(255, 255, 255), green(0, 255, 0), yellow(255, 255, 0), blue(0, 0, 255);
    const Case cases[] = {
        {0, black, white}, {1, white, black}, {2, black, green}, {3, green, black}, {4, black, yellow},
        {5, yellow, black}, {6, blue, white}, {7, white, blue}, {8, blue, yellow}, {9, yellow, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        EXPECT_EQ(LargerTextScheme(c.scheme).background, c.background);
        EXPECT_EQ(LargerTextScheme(c.scheme).text, c.text);
        EXPECT_EQ(NextLargerTextScheme(c.scheme), c.scheme == 9 ? 0 : c.scheme + 1);
    }
    EXPECT_EQ(LargerTextScheme(12).background, yellow);  // clamped
}

}  // namespace
