// The caret highlight's search for the caret, on the scripted desktop of the fake accessibility
// service: the order of the ways to find it, the numbers it turns them into, and that a hung
// application cannot stall a step.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "features/highlight/CaretLocator.h"
#include "features/highlight/HighlightShapes.h"
#include "features/highlight/OndixPointer.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fixtures_automation.h"
#include "platform/fake/fake_windows.h"
#include "test_support.h"

namespace {

using platform::CallResult;
using platform::ElementPtr;
using platform::FakeAutomation;
using platform::FakeNode;
using platform::Point;
using platform::RectD;

// The fake whose elementFromHandle blocks for one window until it is let go, as a call into a hung
// application does.
class HangingAutomation : public FakeAutomation {
public:
    platform::NativeWindowHandle hungWindow = 0;

    CallResult<ElementPtr> elementFromHandle(platform::NativeWindowHandle window,
                                             const platform::CacheRequest* cache) override {
        if (window == hungWindow) {
            ++hungCalls;
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait(lock, [this] { return released; });
        }
        return FakeAutomation::elementFromHandle(window, cache);
    }

    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released = true;
        }
        released_.notify_all();
    }

    std::atomic<int> hungCalls{0};
    bool released = false;

private:
    std::mutex mutex_;
    std::condition_variable released_;
};

class CaretLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setAutomation(automation);
        platform::setWindows(windows);
        platform::setDesktop(desktop);
        platform::setScreen(screen);
        platform::fixtures::addEditor(*automation);
        platform::fixtures::addDialog(*automation);
        cache = automation->createCacheRequest().value();
        cache->addProperty(platform::property::NativeWindowHandle);
        cache->addProperty(platform::property::ControlType);
        cache->addPattern(platform::pattern::Text);
    }

    void TearDown() override {
        platform::setAutomation(nullptr);
        platform::setWindows(nullptr);
        platform::setDesktop(nullptr);
        platform::setScreen(nullptr);
    }

    // A search as the tracking step makes it while the program key is held.
    CaretSearch Held() {
        CaretSearch search;
        search.programKeyDown = true;
        search.caretShownByProgramKey = true;
        search.automation = automation;
        search.cacheRequest = cache;
        search.findTopLevel = [this](const ElementPtr& element) { return TopLevel(element); };
        return search;
    }

    // The element right below the desktop root that holds `element`.
    ElementPtr TopLevel(const ElementPtr& element) {
        auto root = automation->getRootElement().value();
        auto walker = automation->rawViewWalker().value();
        ElementPtr current = element;
        for (;;) {
            auto parent = walker->getParent(current, cache.get());
            if (parent.failed() || !parent.value()) return nullptr;
            if (automation->compareElements(parent.value(), root).value()) return current;
            current = parent.value();
        }
    }

    void FocusEditorAt(int caret) {
        FakeNode& text = automation->node(L"editor.text");
        text.setCaret(caret);
        automation->setFocus(&text, false);
    }

    std::shared_ptr<HangingAutomation> automation = std::make_shared<HangingAutomation>();
    std::shared_ptr<platform::FakeWindows> windows = std::make_shared<platform::FakeWindows>();
    std::shared_ptr<platform::FakeDesktop> desktop = std::make_shared<platform::FakeDesktop>();
    std::shared_ptr<platform::FakeScreen> screen = std::make_shared<platform::FakeScreen>();
    platform::CacheRequestPtr cache;
};

void ExpectPlacedAt(const CaretPlacement& placement, Point topLeft) {
    ASSERT_FALSE(placement.collapse);
    EXPECT_EQ(placement.topLeft, topLeft) << placement.topLeft.x << "," << placement.topLeft.y;
}

TEST_F(CaretLocatorTest, CollapsesUnlessTheProgramKeyIsHeldOrLocatesTheCaret) {
    FocusEditorAt(0);
    struct Case {
        bool programKeyDown, byTab, byProgramKey, placed;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},  // Tab alone
        {true, false, false, false},  // the key is down but neither request is set
        {true, true, false, true},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        CaretSearch search = Held();
        search.programKeyDown = c.programKeyDown;
        search.caretShownByTab = c.byTab;
        search.caretShownByProgramKey = c.byProgramKey;
        EXPECT_EQ(!LocateCaret(search).collapse, c.placed)
            << c.programKeyDown << c.byTab << c.byProgramKey;
    }
}

TEST_F(CaretLocatorTest, TakesTheRectangleOfTheSelection) {
    // A text whose first character is 2 x 18 pixels at (100, 200), selected.
    FakeNode& window = automation->root().add(platform::controltype::Window, L"Notes").key(L"notes").window(0x9001)
                           .rect(90, 190, 300, 100);
    platform::FakeTextOptions options;
    options.charWidth = 2;
    options.lineHeight = 18;
    FakeNode& text = window.add(platform::controltype::Edit, L"Notes").key(L"notes.text").rect(100, 200, 200, 50)
                         .text(L"abc", options);
    text.select(0, 1);
    automation->setFocus(&text, false);
    // R = (100, 200, 102, 218), centre (101, 209).
    ExpectPlacedAt(LocateCaret(Held()), {-19, 89});
}

TEST_F(CaretLocatorTest, CollapsedCaretUsesTheTopLevelWindowsCaretInLogicalCoordinates) {
    FocusEditorAt(19);  // the start of the second line: the caret is (100, 156, 1, 16)
    ExpectPlacedAt(LocateCaret(Held()), {100 - 120, 164 - 120});
    EXPECT_GE(automation->countCalls("legacyFromWindow", L"editor"), 1);

    // The text's own window at 144 dpi: both corners shrink by 96 / 144.
    desktop->setWindowDpi(platform::fixtures::kEditorTextWindow, 144);
    // (66, 104, 67, 114) -> centre (66, 109)
    ExpectPlacedAt(LocateCaret(Held()), {66 - 120, 109 - 120});
}

TEST_F(CaretLocatorTest, WithoutAnAccessibleCaretTakesTheCharacterAtTheCaret) {
    automation->node(L"editor").legacyCaret(RectD{0, 0, 0, 0});
    FocusEditorAt(2);  // "r" of "First": (116, 140, 8, 16)
    ExpectPlacedAt(LocateCaret(Held()), {120 - 120, 148 - 120});
}

TEST_F(CaretLocatorTest, JustBeforeTheEndTheCharacterIsTakenAgainWhenTheFirstTryFailed) {
    automation->node(L"editor").legacyCaret(RectD{0, 0, 0, 0});
    const int length = static_cast<int>(std::wcslen(platform::fixtures::kEditorText));
    FocusEditorAt(length - 1);  // the last "e", on the fourth line at column 29: (332, 188, 8, 16)
    automation->failCalls(L"editor.text", "Range.expand", -1, 1);
    ExpectPlacedAt(LocateCaret(Held()), {336 - 120, 196 - 120});
}

// A focused document without a text of its own: the caret is looked for in its shown paragraphs
// (a paragraph without the caret offers no selection), within the walk's bounds.
TEST_F(CaretLocatorTest, FocusedDocumentTakesTheCaretOfTheParagraphHoldingIt) {
    FakeNode& window = automation->root().add(platform::controltype::Window, L"Letter").key(L"letter").window(0x9002)
                           .rect(90, 190, 400, 300).legacyCaret(RectD{0, 0, 0, 0});
    FakeNode& document = window.add(platform::controltype::Document, L"").key(L"letter.document").rect(95, 195, 300, 200);
    platform::FakeTextOptions noCaret;
    noCaret.selection = platform::SupportedTextSelection::None;
    platform::FakeTextOptions withCaret;
    withCaret.charWidth = 2;
    withCaret.lineHeight = 18;
    document.add(platform::controltype::Edit, L"").rect(100, 150, 200, 18).text(L"Above", noCaret).offscreen(true);
    document.add(platform::controltype::Edit, L"").rect(100, 180, 200, 18).text(L"Dear reader", noCaret);
    FakeNode& section = document.add(platform::controltype::Group, L"").rect(100, 200, 200, 40);
    FakeNode& paragraph = section.add(platform::controltype::Edit, L"").key(L"letter.caret").rect(100, 200, 200, 18)
                              .text(L"Hello", withCaret);
    paragraph.setCaret(2);
    automation->setFocus(&document, false);
    // The "l" at the caret: (104, 200, 2, 18), centre (105, 209).
    ExpectPlacedAt(LocateCaret(Held()), {105 - 120, 209 - 120});

    // The paragraph scrolled out of view: no shown text holds the caret, the document's corner is marked.
    paragraph.offscreen(true);
    ExpectPlacedAt(LocateCaret(Held()), {100 - 120, 210 - 120});

    // Only a document is searched: a focused group's corner is marked, whatever text lies below it.
    paragraph.offscreen(false);
    automation->setFocus(&section, false);
    ExpectPlacedAt(LocateCaret(Held()), {105 - 120, 215 - 120});
}

TEST_F(CaretLocatorTest, CaretAtTheEndFallsBackToTheForegroundCaretThenToTheElementBox) {
    automation->node(L"editor").legacyCaret(RectD{0, 0, 0, 0});
    FocusEditorAt(static_cast<int>(std::wcslen(platform::fixtures::kEditorText)));
    // Nothing from the text pattern, no foreground window: a 10 x 30 box at the element's corner.
    ExpectPlacedAt(LocateCaret(Held()), {105 - 120, 155 - 120});

    // A foreground window with a caret of its own wins over the box.
    platform::FakeWindows::Window frame;
    frame.rect = {600, 500, 900, 700};
    const platform::WindowHandle foreground = windows->addWindow(frame);
    windows->setForeground(foreground);
    automation->root().add(platform::controltype::Window, L"Other").window(foreground).rect(600, 500, 300, 200)
        .legacyCaret(RectD{640, 520, 2, 20});
    ExpectPlacedAt(LocateCaret(Held()), {641 - 120, 530 - 120});
}

TEST_F(CaretLocatorTest, ForegroundCaretIsScaledFromTheWindowsDpiToTheSystems) {
    platform::FakeWindows::Window frame;
    frame.rect = {200, 100, 600, 400};
    const platform::WindowHandle foreground = windows->addWindow(frame);
    windows->setForeground(foreground);
    // The caret (10, 20, 12, 36) in the window: P = (11, 28), at 144 dpi on a 96 dpi system (7, 18).
    automation->root().add(platform::controltype::Window, L"Scaled").window(foreground).rect(200, 100, 400, 300)
        .legacyCaret(RectD{210, 120, 2, 16});
    desktop->setWindowDpi(foreground, 144);
    automation->setFocus(nullptr, false);
    ExpectPlacedAt(LocateCaret(Held()), {207 - 120, 118 - 120});

    // Before the UI Automation thread has made its objects the foreground caret is all there is.
    CaretSearch early = Held();
    early.automation = nullptr;
    ExpectPlacedAt(LocateCaret(early), {207 - 120, 118 - 120});
    windows->setForeground(0);
    EXPECT_TRUE(LocateCaret(early).collapse);
}

TEST_F(CaretLocatorTest, ControlWithoutTextIsMarkedAtTheCornerOfItsBox) {
    FakeNode& save = automation->node(L"dialog.save");
    automation->setFocus(&save, false);
    const RectD box = std::get<RectD>(save.propertyLocked(platform::property::BoundingRectangle).value());
    const int left = static_cast<int>(box.left), top = static_cast<int>(box.top);
    ExpectPlacedAt(LocateCaret(Held()), {left + 5 - 120, top + 15 - 120});

    // A failing focus read and an element without a box leave nothing to mark.
    automation->failCalls(L"", "focusedElement", -1, 1);
    EXPECT_TRUE(LocateCaret(Held()).collapse);
    save.unset(platform::property::BoundingRectangle);
    EXPECT_TRUE(LocateCaret(Held()).collapse);
}

TEST_F(CaretLocatorTest, LocatingScrollsTheCaretIntoViewWithoutWaitingForAHungWindow) {
    FocusEditorAt(0);
    CaretSearch locate = Held();
    locate.caretShownByProgramKey = false;
    locate.caretShownByTab = true;
    locate.caretEventWindow = platform::fixtures::kEditorTextWindow;
    automation->clearCalls();
    EXPECT_FALSE(LocateCaret(locate).collapse);
    // The selection range of the step, then the caret window's own request on its thread.
    EXPECT_TRUE(testsupport::waitFor([&] { return automation->countCalls("Range.scrollIntoView", L"editor.text") == 2; }));

    // The caret event window hangs: the steps go on, and no second request piles up behind it.
    automation->hungWindow = platform::fixtures::kEditorTextWindow;
    for (int step = 0; step < 5; ++step) EXPECT_FALSE(LocateCaret(locate).collapse);
    EXPECT_TRUE(testsupport::waitFor([&] { return automation->hungCalls == 1; }));
    for (int step = 0; step < 5; ++step) LocateCaret(locate);
    EXPECT_EQ(automation->hungCalls, 1);
    automation->Release();
    EXPECT_TRUE(testsupport::waitFor([&] {
        LocateCaret(locate);
        return automation->hungCalls >= 2;
    }));
}

// The geometry of the outline shapes and their alpha, as the settings give them.
TEST(HighlightShape, PenWidthAndHalfExtent) {
    struct Case {
        int size, width, pen, half;
    } cases[] = {
        {50, 10, 11, 20},   // the pointer highlight's smallest settings
        {200, 30, 31, 85},
        {50, 30, 25, 13},   // width + 1 above size / 2: the pen is size / 2
        {100, 20, 21, 40},  // the caret highlight's defaults
    };
    for (const Case& c : cases) {
        const HighlightStroke stroke = HighlightStrokeFor(c.size, c.width);
        EXPECT_EQ(stroke.penWidth, c.pen) << c.size << "/" << c.width;
        EXPECT_EQ(stroke.halfExtent, c.half) << c.size << "/" << c.width;
    }
}

TEST(HighlightShape, AlphaFromOpacity) {
    for (auto [opacity, alpha] : {std::pair{10, 25}, {50, 127}, {90, 229}}) EXPECT_EQ(AlphaFromOpacity(opacity), alpha);
}

TEST(HighlightShape, CaretRectangleArithmetic) {
    EXPECT_EQ(CaretRectFrom(RectD{100.9, 200.2, 2.7, 18.99}), (platform::Rect{100, 200, 102, 218}));
    EXPECT_EQ(CaretRectCentre({100, 200, 102, 218}), (Point{101, 209}));
    EXPECT_EQ(CaretRectCentre({100, 200, 100, 200}), (Point{100, 200}));  // no extent: the corner
    EXPECT_EQ(CaretRectCentre({10, 20, 12, 36}), (Point{11, 28}));
}

}  // namespace
