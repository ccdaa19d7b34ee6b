// Recognition of the focus reads the screen only where it shows the focused control's own window: a
// window lying over the control is not read in its place.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/fake/fake_screen_capture.h"
#include "reader_test_base.h"

using readertest::ReaderTest;

namespace {

using Window = platform::FakeWindows::Window;

// The dialog's window where the fake desktop puts it; the picture button lies at (820, 460, 40, 26).
const platform::Rect kDialog = platform::Rect::fromSize(400, 300, 480, 200);
// Spans x 820 to 860 and y 460 to 486, wholly inside the dialog, which ends at x 880 and y 500.
const platform::Rect kPicture = platform::Rect::fromSize(820, 460, 40, 26);

// Sets only the rectangle. The other fields keep their defaults, so each special window below
// differs from a plain one by a single field.
Window shownAt(const platform::Rect& rect) {
    Window window;
    window.rect = rect;
    return window;
}

TEST_F(ReaderTest, RecognitionReadsOnlyWhereTheControlsOwnWindowIsShown) {
    struct Row {
        const char* name;
        Window dialog;
        std::optional<Window> above;  // a window over the dialog in the stacking order
        bool captured;
    };
    Window minimised = shownAt(kDialog);
    minimised.state = platform::WindowState::Minimized;
    // Spans x 800 to 1000 and y 440 to 540, covering the whole picture, so only the flag can make
    // the capture expected. The hidden window uses the same rectangle.
    Window clickThrough = shownAt(platform::Rect::fromSize(800, 440, 200, 100));
    clickThrough.clickThrough = true;
    Window hidden = shownAt(platform::Rect::fromSize(800, 440, 200, 100));
    hidden.shown = false;
    // The corner window starts at (850, 480) and overlaps just 10 by 6 of the picture, yet no
    // capture is expected. In the last row the dialog ends at x 830, 30 short of the picture's
    // right edge.
    const Row rows[] = {
        {"nothing over it", shownAt(kDialog), std::nullopt, true},
        {"a window elsewhere", shownAt(kDialog), shownAt(platform::Rect::fromSize(0, 0, 300, 200)), true},
        {"one of our overlays over it", shownAt(kDialog), clickThrough, true},
        {"a hidden window over it", shownAt(kDialog), hidden, true},
        {"a window over all of it", shownAt(kDialog), shownAt(platform::Rect::fromSize(600, 400, 400, 200)), false},
        {"a window over a corner of it", shownAt(kDialog), shownAt(platform::Rect::fromSize(850, 480, 100, 100)), false},
        {"its window minimised", minimised, std::nullopt, false},
        {"its window too small to hold it", shownAt(platform::Rect::fromSize(400, 300, 430, 200)), std::nullopt, false},
    };
    auto capture = std::make_shared<platform::FakeScreenCapture>();
    platform::setScreenCapture(capture);
    desktop().node(L"dialog").add(platform::controltype::Button).key(L"dialog.picture")
        .rect(kPicture.left, kPicture.top, kPicture.width(), kPicture.height()).focusable();
    ScreenFeatureController& c = StartReader();
    c.useOcrForFocus = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, as an earlier row may have left the dialog minimised or too
        // small.
        env.windows->addWindowAs(platform::fixtures::kDialogWindow, row.dialog);
        platform::WindowHandle above = 0;
        if (row.above) above = env.windows->addWindow(*row.above);
        const std::size_t requests = capture->requests().size();
        // Focus leaves the picture first, so that focusing it below is a change in every row.
        FocusAndHear(L"dialog.cancel");
        const std::size_t count = SpokenCount();
        desktop().setFocus(&desktop().node(L"dialog.picture"));
        const std::wstring reading = NextReading(count, std::chrono::seconds(120));  // recognition takes long
        // The button is announced in every row, with or without a capture.
        EXPECT_THAT(std::string(reading.begin(), reading.end()), ::testing::HasSubstr("button"));
        EXPECT_EQ(capture->requests().size() - requests, row.captured ? 1u : 0u);
        if (above) env.windows->removeWindow(above);
    }
}

}  // namespace
