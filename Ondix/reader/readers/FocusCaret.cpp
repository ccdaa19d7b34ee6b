#include "reader/readers/FocusCaret.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace {

// A caret event this long after the focus move, or later, is a move of the user's.
constexpr auto kFocusCaretWindow = std::chrono::milliseconds(300);

std::mutex lock;
std::vector<std::int32_t> movedTo;  // runtime id of the last focus; empty once its caret event came
std::vector<std::int32_t> holder;   // the text inside it that holds its caret, when that is another
std::chrono::steady_clock::time_point movedAt;
std::vector<std::int32_t> returnedTo;  // runtime id of the text the focus came back to; empty once used

std::vector<std::int32_t> IdOf(const platform::ElementPtr& element) {
    if (!element) return {};
    auto id = element->runtimeId();
    return id.ok() ? id.value() : std::vector<std::int32_t>();
}

}  // namespace

void NoteFocusMove(const platform::ElementPtr& element, const platform::ElementPtr& caretHolder) {
    std::vector<std::int32_t> id = IdOf(element);
    std::vector<std::int32_t> inside = caretHolder ? IdOf(caretHolder) : std::vector<std::int32_t>();
    std::lock_guard<std::mutex> guard(lock);
    returnedTo.clear();
    movedTo = std::move(id);
    holder = std::move(inside);
    movedAt = std::chrono::steady_clock::now();
}

void NoteTextChange(const platform::ElementPtr& element) {
    const std::vector<std::int32_t> id = IdOf(element);
    std::lock_guard<std::mutex> guard(lock);
    if (!id.empty() && (id == movedTo || id == holder)) {
        movedTo.clear();
        holder.clear();
    }
}

bool IsCaretOfFocusMove(const platform::ElementPtr& element) {
    const std::vector<std::int32_t> id = IdOf(element);
    std::lock_guard<std::mutex> guard(lock);
    if (id.empty() || (id != movedTo && id != holder)) return false;
    movedTo.clear();
    holder.clear();
    return std::chrono::steady_clock::now() - movedAt < kFocusCaretWindow;
}

void NoteFocusReturned(const platform::ElementPtr& element) {
    std::vector<std::int32_t> id = IdOf(element);
    std::lock_guard<std::mutex> guard(lock);
    returnedTo = std::move(id);
}

bool IsFirstChangeOfReturnedText(const platform::ElementPtr& element) {
    const std::vector<std::int32_t> id = IdOf(element);
    std::lock_guard<std::mutex> guard(lock);
    if (id.empty() || id != returnedTo) return false;
    returnedTo.clear();
    return true;
}
