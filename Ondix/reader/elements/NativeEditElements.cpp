// The classic edit windows: the caret line and the line under the pointer through the edit window's
// own messages (platform/automation/edit_window.h), and the rich edit's line under the pointer.
#include "features/common/TextCompare.h"
#include "platform/automation/edit_window.h"
#include "reader/elements/EditElements.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementSupport.h"

using namespace elements;

namespace {

// The text of a line of `length` characters; empty when it cannot be read.
std::wstring LineText(platform::EditWindows& edit, platform::NativeWindowHandle window, std::int32_t line,
                      std::int32_t length) {
    // An empty line needs no request for its text.
    if (length <= 0) return std::wstring();
    auto text = edit.lineText(window, line, length);
    if (text.failed()) return std::wstring();
    std::wstring result = text.value();
    // The text may come back with a terminator and leftover places after it. Everything from the
    // first null on is cut, so "ab", null, null becomes "ab" and compares equal to the same line
    // read later.
    const std::size_t end = result.find(L'\0');
    if (end != std::wstring::npos) result.resize(end);
    return result;
}

// Lets one unanswered message fall back to a default instead of losing the whole result.
std::int32_t ValueOr(const platform::CallResult<std::int32_t>& read, std::int32_t fallback) {
    return read.ok() ? read.value() : fallback;
}

}  // namespace

// The flag is raised along with the empty name, so no name is announced as new for the edit
// window.
std::wstring OndixNativeEditElement::GetSpokenName(platform::Point, const Walker&, const Cache*, int* unchanged,
                                                   int*) {
    return EmptyNameUnchanged(unchanged);
}

std::wstring OndixNativeEditElement::GetSpokenRole() { return std::wstring(); }

std::wstring OndixNativeEditElement::GetTextAtCaret(const Walker&, const Cache*, std::wstring* secondary,
                                                    int* caretStart, int* caretEnd) {
    return Guarded([&] {
        std::optional<platform::NativeWindowHandle> window = CachedWindow(element);
        // Leaving here, or on a failed selection read below, keeps `secondary`, the offsets and
        // the remembered caret as they were.
        if (!window || !*window) return std::wstring();
        auto edit = platform::editWindows();
        // A window that does not answer gives nothing (on X11: always), and no cache changes.
        auto selection = edit->selectionStart(*window);
        if (selection.failed()) return std::wstring();
        const std::int32_t start = selection.value();
        const std::int32_t line = ValueOr(edit->lineFromChar(*window, start), 0);
        // The length is asked by a character position in the line, not by the line number, hence
        // `start`.
        const std::int32_t length = ValueOr(edit->lineLength(*window, start), 0);
        std::wstring text = LineText(*edit, *window, line, length);
        // The added blank gives a caret at the line's end a character to stand on: in "abc",
        // column 3 is the blank.
        text += L' ';
        // Offset within the line: a caret at 12 in a line that begins at 10 has column 2.
        const std::int32_t column = start - ValueOr(edit->lineIndex(*window, line), 0);
        // Place and text must both match the previous call. Case is ignored, so a change of case
        // alone at the same spot is not news.
        const bool nothingNew = line == lastCaretLine && column == lastCaretColumn && lastCaretLineText &&
                                EqualsIgnoringCase(text, *lastCaretLineText);
        // On the same line only the character after the caret is spoken: moving from column 1 to 2
        // in "abc" gives "c". On another line the whole line is. The text is appended, so what
        // `secondary` already holds stays in front.
        if (!nothingNew && secondary) {
            if (length <= 0) {
                *secondary += BlankLineWord();
            } else if (line == lastCaretLine) {
                // The column can fall outside the text when a read above fell back to its default,
                // so it is checked before indexing.
                if (column >= 0 && column < static_cast<std::int32_t>(text.size())) *secondary += text[column];
            } else {
                *secondary += text;
            }
        }
        if (caretStart) *caretStart = column;
        if (caretEnd) *caretEnd = column;
        // Stored after the comparison, which needs the old values. This happens without
        // `secondary` too, so such a call uses up the change and the next one finds nothing new.
        lastCaretColumn = column;
        lastCaretLine = line;
        lastCaretLineText = text;
        return text;
    });
}

std::wstring OndixNativeEditElement::GetLineAtPoint(platform::Point point, int* unchanged) {
    return Guarded([&] {
        if (unchanged) *unchanged = 0;
        std::wstring text;
        // Starts true so that, when no line can be found, the text alone decides: two empty
        // results in a row count as unchanged.
        bool sameLine = true;
        std::optional<platform::NativeWindowHandle> window = CachedWindow(element);
        auto edit = platform::editWindows();
        auto client = window && *window ? edit->screenToClient(*window, point)
                                        : platform::CallResult<Point>(platform::CallError::NotSupported);
        if (client.ok()) {
            // Client coordinates are scaled by dpiScale and cut to whole numbers: at 1.25, 101
            // becomes 126.
            const Point scaled{static_cast<int>(static_cast<float>(client.value().x) * dpiScale),
                               static_cast<int>(static_cast<float>(client.value().y) * dpiScale)};
            // The full character index: a 16-bit one would name the wrong line past 65,535 characters.
            auto character = edit->charFromPos(*window, scaled);
            if (character.ok()) {
                const std::int32_t line = ValueOr(edit->lineFromChar(*window, character.value()), 0);
                sameLine = line == lastPointLine;
                const std::int32_t length = ValueOr(edit->lineLength(*window, character.value()), 0);
                text = LineText(*edit, *window, line, length);
                text += L' ';
                lastPointLine = line;
            }
        }
        // The line number is compared as well as the text, so moving between two neighbouring
        // lines that both read "foo" still counts as a change.
        if (unchanged && sameLine && lastLine && text == *lastLine) *unchanged = 1;
        lastLine = text;
        return text;
    });
}

std::wstring OndixNativeRichEditElement::GetLineAtPoint(platform::Point point, int* unchanged) {
    return Guarded([&] {
        if (unchanged) *unchanged = 0;
        std::wstring text;
        // With a value pattern the whole value is the answer, even when reading it fails. The
        // object under the pointer is asked only when there is no such pattern.
        if (auto value = CurrentPattern<platform::ValuePattern>(element)) {
            auto read = value->currentValue();
            if (read.ok()) text = read.value();
        } else if (auto automation = CurrentElementAutomation().automation) {
            auto object = automation->legacyObjectFromPoint(point);
            if (object.ok() && object.value()) {
                auto name = object.value()->name();
                if (name.ok()) text = name.value();
            }
        }
        if (unchanged && lastLine && text == *lastLine) *unchanged = 1;
        lastLine = text;
        return text;
    });
}
