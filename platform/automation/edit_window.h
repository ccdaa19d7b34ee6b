// Classic edit windows: the multi-line edit controls of native windows, asked through the window
// messages they answer (selection, line of a character, line length and text, line start,
// character at a client point) and the screen-to-client conversion of their window.
//
// X11 has no such controls: the real back end fails every call, so the readers that use it read
// nothing there. The fake (platform/fake/fake_edit_window.h) scripts edit windows for tests.
//
// Character indexes and line numbers count from 0 over the whole text of the control; a line's
// length and text leave out its line break. Indexes are full 32-bit values (no 16-bit packing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/automation_types.h"

namespace platform {

class EditWindows {
public:
    virtual ~EditWindows() = default;

    // Where the selection starts (the caret when nothing is selected).
    virtual CallResult<std::int32_t> selectionStart(NativeWindowHandle window) = 0;
    // The line that holds a character.
    virtual CallResult<std::int32_t> lineFromChar(NativeWindowHandle window, std::int32_t charIndex) = 0;
    // The length of the line that holds a character.
    virtual CallResult<std::int32_t> lineLength(NativeWindowHandle window, std::int32_t charIndex) = 0;
    // At most `maxLength` characters of a line.
    virtual CallResult<std::wstring> lineText(NativeWindowHandle window, std::int32_t line,
                                              std::int32_t maxLength) = 0;
    // The index of the first character of a line.
    virtual CallResult<std::int32_t> lineIndex(NativeWindowHandle window, std::int32_t line) = 0;
    // The character nearest to a point in the window's client coordinates.
    virtual CallResult<std::int32_t> charFromPos(NativeWindowHandle window, Point client) = 0;
    // A screen point in the window's client coordinates.
    virtual CallResult<Point> screenToClient(NativeWindowHandle window, Point screen) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<EditWindows> editWindows();
void setEditWindows(std::shared_ptr<EditWindows> backend);

// The real back end: no classic edit windows exist, every call fails with NotSupported.
std::shared_ptr<EditWindows> makeSystemEditWindows();

}  // namespace platform
