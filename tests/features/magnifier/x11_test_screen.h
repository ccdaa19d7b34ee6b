// The test's own view of the X screen: windows it draws, the pixels the screen shows, and pointer
// moves and clicks through XTest. A connection of its own; no X11 header leaks from here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace magnifiertest {

using WindowId = std::uintptr_t;

class TestScreen {
public:
    TestScreen();
    ~TestScreen();
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    bool ok() const;
    int width() const;
    int height() const;

    // A top-level window at (x, y) whose pixel (wx, wy) has the colour colourAt(wx, wy)
    // (0xRRGGBB). With clicks, the window records button presses (see waitForButtonPress).
    WindowId createPatternWindow(int x, int y, int w, int h,
                                 const std::function<std::uint32_t(int, int)>& colourAt,
                                 bool clicks = false);
    WindowId createSolidWindow(int x, int y, int w, int h, std::uint32_t rgb);
    // Draws the window anew with colourAt; moves it.
    void paint(WindowId window, const std::function<std::uint32_t(int, int)>& colourAt);
    void move(WindowId window, int x, int y);
    void destroyWindow(WindowId window);

    // What the screen shows, 0xRRGGBB per pixel, row by row.
    std::vector<std::uint32_t> read(int x, int y, int w, int h);

    // The pointer, moved as a device would move it; clicks of button 1.
    void movePointer(int x, int y);
    void click();

    // Waits for a press of button 1 on `window`; its position relative to the window.
    bool waitForButtonPress(WindowId window, int& x, int& y,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace magnifiertest
