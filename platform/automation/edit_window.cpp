/*
 * Gives the program one process-wide access point for questions about edit windows: callers fetch
 * the current back end from a single slot, and another can be put in its place. The system back
 * end defined here answers every question with NotSupported.
 */
#include "platform/automation/edit_window.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_edit_window.h"

namespace platform {

namespace {

BackendSlot<EditWindows, FakeEditWindows>& editWindowsSlot() {
    static auto* slot = new BackendSlot<EditWindows, FakeEditWindows>;  // never destroyed: threads
    return *slot;                                                       // may call it at exit
}

// NotSupported is a failure, so callers can tell it from a real answer such as a line length of 0
// or an empty text. The handle and positions are ignored.
class SystemEditWindows : public EditWindows {
public:
    CallResult<std::int32_t> selectionStart(NativeWindowHandle) override { return CallError::NotSupported; }
    CallResult<std::int32_t> lineFromChar(NativeWindowHandle, std::int32_t) override {
        return CallError::NotSupported;
    }
    CallResult<std::int32_t> lineLength(NativeWindowHandle, std::int32_t) override {
        return CallError::NotSupported;
    }
    CallResult<std::wstring> lineText(NativeWindowHandle, std::int32_t, std::int32_t) override {
        return CallError::NotSupported;
    }
    CallResult<std::int32_t> lineIndex(NativeWindowHandle, std::int32_t) override { return CallError::NotSupported; }
    CallResult<std::int32_t> charFromPos(NativeWindowHandle, Point) override { return CallError::NotSupported; }
    CallResult<Point> screenToClient(NativeWindowHandle, Point) override { return CallError::NotSupported; }
};

}  // namespace

std::shared_ptr<EditWindows> editWindows() { return editWindowsSlot().get(); }
void setEditWindows(std::shared_ptr<EditWindows> backend) { editWindowsSlot().set(std::move(backend)); }

// Only creates the object; installing it is a separate call to setEditWindows().
std::shared_ptr<EditWindows> makeSystemEditWindows() { return std::make_shared<SystemEditWindows>(); }

}  // namespace platform
