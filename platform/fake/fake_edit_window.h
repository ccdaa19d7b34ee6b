// Fake classic edit windows: scripted texts per window handle, laid out in monospaced lines from
// the client area's top-left corner (character c of line l covers (c * charWidth, l * lineHeight)
// in client coordinates, the client area starting at `clientOrigin` on the screen). Lines end after
// "\r\n" or "\n". Records every call by operation name and can make any operation fail.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/edit_window.h"

namespace platform {

class FakeEditWindows : public EditWindows {
public:
    struct Window {
        std::wstring text;
        std::int32_t selectionStart = 0;
        Point clientOrigin;
        int charWidth = 8;
        int lineHeight = 16;
    };

    // Scripting. A window that was never added fails every call (it does not exist).
    void addWindow(NativeWindowHandle window, Window state);
    void setText(NativeWindowHandle window, std::wstring text);
    void setSelectionStart(NativeWindowHandle window, std::int32_t start);
    // Operations: "selectionStart", "lineFromChar", "lineLength", "lineText", "lineIndex",
    // "charFromPos", "screenToClient"; an empty name fails them all.
    void failCalls(const std::string& operation, CallError error = CallError::Failed);
    void clearFailures();
    int countCalls(const std::string& operation) const;

    CallResult<std::int32_t> selectionStart(NativeWindowHandle window) override;
    CallResult<std::int32_t> lineFromChar(NativeWindowHandle window, std::int32_t charIndex) override;
    CallResult<std::int32_t> lineLength(NativeWindowHandle window, std::int32_t charIndex) override;
    CallResult<std::wstring> lineText(NativeWindowHandle window, std::int32_t line, std::int32_t maxLength) override;
    CallResult<std::int32_t> lineIndex(NativeWindowHandle window, std::int32_t line) override;
    CallResult<std::int32_t> charFromPos(NativeWindowHandle window, Point client) override;
    CallResult<Point> screenToClient(NativeWindowHandle window, Point screen) override;

private:
    struct Line {
        std::int32_t start = 0;
        std::int32_t length = 0;  // without the line break
    };
    // Records the call; the window's state, or null with `error` set.
    const Window* enter(const char* operation, NativeWindowHandle window, CallError& error);
    static std::vector<Line> linesOf(const std::wstring& text);
    static std::int32_t lineOf(const std::vector<Line>& lines, std::int32_t charIndex);

    mutable std::mutex mutex_;
    std::map<NativeWindowHandle, Window> windows_;
    std::map<std::string, CallError> failures_;
    std::map<std::string, int> calls_;
};

}  // namespace platform
