// GTK 4.8 answers text differently from GTK 3's bridge: its lines start at the offset asked (first
// line) or at the break before (others), its entries answer the whole text asked up to -1 with
// nothing, and its extents are relative to the window. The back end reads our GTK 4 window's texts
// as GTK 3's: whole lines, whole values, and character boxes on the screen where the window shows them.
// Its names too, as they change: a class name is no name, a doubled label the label once.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "atspi_fixture.h"
#include "reader_desktop.h"

namespace {

using namespace atspitest;

// The window's client area on the screen, as X11 tells it (xdotool).
RectD windowOnScreen(const std::string& title) {
    const std::string id = apptest::Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    std::istringstream shell(apptest::Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
    RectD r;
    for (std::string line; std::getline(shell, line);) {
        if (line.rfind("X=", 0) == 0) r.left = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) r.top = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0) r.width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) r.height = std::atoi(line.c_str() + 7);
    }
    return r;
}

TEST(AtspiGtk4Text, LinesValuesAndCharacterBoxesReadAsGtk3s) {
    testsupport::ReaderDesktop desktop;
    const std::string program = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/gtk4_test_app.py";
    auto& app = desktop.start({"/usr/bin/python3", program}, true);
    ASSERT_FALSE(app.waitForLine("ready", std::chrono::seconds(90)).empty());
    auto automation = makeAtspiAutomation(3000);
    ElementPtr window, entry, view;
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto root = automation->getRootElement();
        window = root.ok() ? findElement(root.value(), L"Ondix GTK4 Test", controltype::Window, 300) : nullptr;
        entry = window ? findElement(window, L"Count", 0) : nullptr;
        view = window ? findElement(window, L"", controltype::Document) : nullptr;
        return entry && view;
    }, std::chrono::seconds(60)));

    // A control's box lies where the window shows it (GTK 4 gives it relative to the window), the
    // window away from the screen's corner.
    apptest::Shell("xdotool search --onlyvisible --name '^Ondix GTK4 Test$' windowmove 200 150 2>/dev/null");
    ASSERT_TRUE(testsupport::waitFor([] { return windowOnScreen("Ondix GTK4 Test").top >= 100; },
                                     std::chrono::seconds(10)));
    const RectD shownWindow = windowOnScreen("Ondix GTK4 Test");
    auto box = entry->currentBoundingRectangle();
    ASSERT_TRUE(box.ok());
    EXPECT_TRUE(box.value().left >= shownWindow.left && box.value().top > shownWindow.top + 10 &&
                box.value().left + box.value().width <= shownWindow.left + shownWindow.width)
        << box.value().left << "," << box.value().top << " in window " << shownWindow.left << "," << shownWindow.top;

    // The entry's value is its whole text.
    auto value = entry->getCurrentPatternAs<ValuePattern>();
    ASSERT_TRUE(value.ok() && value.value());
    EXPECT_EQ(value.value()->currentValue().valueOr(L"?"), L"15");

    auto text = view->getCurrentPatternAs<TextPattern>();
    ASSERT_TRUE(text.ok() && text.value());
    auto document = text.value()->documentRange();
    ASSERT_TRUE(document.ok() && document.value());
    EXPECT_EQ(document.value()->getText().valueOr(L"?"), L"First line of the text\nSecond line\nThird line\n");
    // The line holding a character, wherever in the line it stands, with its break; the empty line
    // after the last break is empty.
    struct Case {
        int offset;
        const wchar_t* line;
    };
    const RectD shown = shownWindow;
    for (const Case& c : {Case{0, L"First line of the text\n"}, Case{5, L"First line of the text\n"},
                          Case{22, L"First line of the text\n"}, Case{24, L"Second line\n"},
                          Case{45, L"Third line\n"}, Case{46, L""}}) {
        auto range = document.value()->clone();
        ASSERT_TRUE(range.ok());
        range.value()->moveEndpointByRange(TextEndpoint::End, range.value(), TextEndpoint::Start);
        EXPECT_EQ(range.value()->move(TextUnit::Character, c.offset).valueOr(-1), c.offset);
        auto character = range.value()->clone();
        ASSERT_TRUE(range.value()->expandToEnclosingUnit(TextUnit::Line).ok()) << c.offset;
        EXPECT_EQ(range.value()->getText().valueOr(L"?"), c.line) << c.offset;
        // A character's box lies inside the window as X11 shows it.
        if (c.offset >= 46) continue;
        ASSERT_TRUE(character.ok() && character.value()->expandToEnclosingUnit(TextUnit::Character).ok());
        auto rects = character.value()->getBoundingRectangles();
        ASSERT_TRUE(rects.ok() && !rects.value().empty()) << c.offset << " error " << int(rects.error());
        const RectD r = rects.value().front();
        EXPECT_GT(r.height, 0) << c.offset;
        EXPECT_TRUE(r.left >= shown.left && r.top >= shown.top && r.left + r.width <= shown.left + shown.width &&
                    r.top + r.height <= shown.top + shown.height)
            << c.offset << ": " << r.left << "," << r.top << " " << r.width << "x" << r.height << " in window "
            << shown.left << "," << shown.top << " " << shown.width << "x" << shown.height;
    }
}

// The names told by Name changes, in order.
class NameChanges : public PropertyChangedEventHandler {
public:
    void handlePropertyChangedEvent(const ElementPtr&, PropertyId id, const PropertyValue& value) override {
        if (id != property::Name || !std::holds_alternative<std::wstring>(value)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(std::get<std::wstring>(value));
    }
    bool told(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> names_;
};

// A name GTK 4 tells by a change reads as the same name read from the object: the label once where
// GTK doubles it, nothing where it is a class name.
TEST(AtspiGtk4Text, NameChangesTellTheNameAsRead) {
    testsupport::ReaderDesktop desktop;
    const std::string program = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/gtk4_test_app.py";
    auto& app = desktop.start({"/usr/bin/python3", program}, true);
    ASSERT_FALSE(app.waitForLine("ready", std::chrono::seconds(90)).empty());
    auto automation = makeAtspiAutomation(3000);
    const ElementPtr entry = waitForControl(*automation, L"Ondix GTK4 Test", L"Count");
    ASSERT_NE(entry, nullptr);
    auto changes = std::make_shared<NameChanges>();
    ASSERT_TRUE(automation->addPropertyChangedEventHandler(entry, TreeScope::Element, nullptr, changes,
                                                           {property::Name}).ok());
    // The handler's subscription reaches the bus a moment after the call: labels sent until one is told.
    int round = 0;
    ASSERT_TRUE(testsupport::waitFor([&] {
        app.send("label entry Amount" + std::to_string(++round));
        return testsupport::waitFor([&] { return changes->told(L"Amount" + std::to_wstring(round)); },
                                    std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    struct Case {
        const char* label;
        const wchar_t* told;
        const wchar_t* neverTold;
    };
    for (const Case& c : {Case{"Total Total", L"Total", L"Total Total"}, Case{"GtkStackPage", L"", L"GtkStackPage"},
                          Case{"Sum", L"Sum", nullptr}}) {
        app.send(std::string("label entry ") + c.label);
        EXPECT_TRUE(testsupport::waitFor([&] { return changes->told(c.told); }, std::chrono::seconds(10))) << c.label;
        if (c.neverTold) {
            EXPECT_FALSE(changes->told(c.neverTold)) << c.label;
        }
    }
    automation->removeAllEventHandlers();
}

}  // namespace
