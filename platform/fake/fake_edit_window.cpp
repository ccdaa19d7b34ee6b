/*
 * Answers edit control queries from scripted texts. Each query takes the lock and passes through
 * one gate that counts the call, applies scripted failures and finds the window. The line queries
 * then split the text afresh, so a changed text takes effect at the next call with no cached
 * layout to refresh. Character positions are offsets into the whole text, line breaks included.
 */
#include "platform/fake/fake_edit_window.h"

#include <algorithm>

namespace platform {

void FakeEditWindows::addWindow(NativeWindowHandle window, Window state) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_[window] = std::move(state);
}

void FakeEditWindows::setText(NativeWindowHandle window, std::wstring text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Indexing creates a window with default metrics if the handle is unknown, so setting a text
    // or a selection also makes the window exist.
    windows_[window].text = std::move(text);
}

void FakeEditWindows::setSelectionStart(NativeWindowHandle window, std::int32_t start) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_[window].selectionStart = start;
}

void FakeEditWindows::failCalls(const std::string& operation, CallError error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[operation] = error;
}

void FakeEditWindows::clearFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

int FakeEditWindows::countCalls(const std::string& operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

// The caller must hold mutex_ and keep it while using the result, which points into windows_.
const FakeEditWindows::Window* FakeEditWindows::enter(const char* operation, NativeWindowHandle window,
                                                      CallError& error) {
    // Counted before any failure is decided, so failed calls and calls on unknown windows are
    // included.
    ++calls_[operation];
    // The operation's own entry is tried first, then the empty name that stands for all, so a
    // specific error wins over the general one.
    for (const std::string& key : {std::string(operation), std::string()}) {
        auto failure = failures_.find(key);
        if (failure != failures_.end()) {
            error = failure->second;
            return nullptr;
        }
    }
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        error = CallError::ElementNotAvailable;
        return nullptr;
    }
    return &it->second;
}

// Splits at each "\n" and leaves the break out of the length. "ab\r\ncd" gives {0, 2} and {4, 2}.
std::vector<FakeEditWindows::Line> FakeEditWindows::linesOf(const std::wstring& text) {
    std::vector<Line> lines;
    std::int32_t start = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < size; ++i) {
        if (text[i] != L'\n') continue;
        // A "\r" is dropped only directly before "\n"; a lone one stays part of the line. The test
        // i > start also keeps the index from going below zero when the text begins with "\n".
        const std::int32_t end = i > start && text[i - 1] == L'\r' ? i - 1 : i;
        lines.push_back({start, end - start});
        start = i + 1;
    }
    // Added unconditionally, so an empty text has one empty line and a text ending in "\n" has an
    // empty last line. Callers rely on the list never being empty.
    lines.push_back({start, size - start});
    return lines;
}

std::int32_t FakeEditWindows::lineOf(const std::vector<Line>& lines, std::int32_t charIndex) {
    std::int32_t line = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= charIndex) line = static_cast<std::int32_t>(i);
    return line;
}

CallResult<std::int32_t> FakeEditWindows::selectionStart(NativeWindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("selectionStart", window, error);
    if (!w) return error;
    return w->selectionStart;
}

CallResult<std::int32_t> FakeEditWindows::lineFromChar(NativeWindowHandle window, std::int32_t charIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("lineFromChar", window, error);
    if (!w) return error;
    return lineOf(linesOf(w->text), charIndex);
}

CallResult<std::int32_t> FakeEditWindows::lineLength(NativeWindowHandle window, std::int32_t charIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("lineLength", window, error);
    if (!w) return error;
    auto lines = linesOf(w->text);
    return lines[static_cast<std::size_t>(lineOf(lines, charIndex))].length;
}

CallResult<std::wstring> FakeEditWindows::lineText(NativeWindowHandle window, std::int32_t line,
                                                   std::int32_t maxLength) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("lineText", window, error);
    if (!w) return error;
    auto lines = linesOf(w->text);
    // A line out of range is a successful call with an empty text, not an error.
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size())) return std::wstring();
    const Line& l = lines[static_cast<std::size_t>(line)];
    return w->text.substr(static_cast<std::size_t>(l.start),
                          static_cast<std::size_t>(std::max(0, std::min(l.length, maxLength))));
}

CallResult<std::int32_t> FakeEditWindows::lineIndex(NativeWindowHandle window, std::int32_t line) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("lineIndex", window, error);
    if (!w) return error;
    auto lines = linesOf(w->text);
    // Here a missing line is answered with the value -1, again as a successful call.
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size())) return -1;
    return lines[static_cast<std::size_t>(line)].start;
}

CallResult<std::int32_t> FakeEditWindows::charFromPos(NativeWindowHandle window, Point client) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("charFromPos", window, error);
    if (!w) return error;
    auto lines = linesOf(w->text);
    const int last = static_cast<int>(lines.size()) - 1;
    // Points above or below the text fall on the first or last line. Both cell sizes are divisors
    // and must not be zero.
    const Line& l = lines[static_cast<std::size_t>(std::clamp(client.y / w->lineHeight, 0, last))];
    return l.start + std::clamp(client.x / w->charWidth, 0, l.length);
}

CallResult<Point> FakeEditWindows::screenToClient(NativeWindowHandle window, Point screen) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallError error = CallError::None;
    const Window* w = enter("screenToClient", window, error);
    if (!w) return error;
    // With the client origin at (100, 50), screen point (120, 70) becomes (20, 20).
    return Point{screen.x - w->clientOrigin.x, screen.y - w->clientOrigin.y};
}

}  // namespace platform
