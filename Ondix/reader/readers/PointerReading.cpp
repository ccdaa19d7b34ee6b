/*
 * Reads what lies under the mouse pointer and sends it to large print and speech. A timer tick
 * looks at request flags on the shared controller and starts either a normal reading, which goes
 * from the element at the pointer through a wrapper to its texts, or an explicit text recognition
 * of that element's picture. Each path has its own gate, so a second call of the same kind gives
 * up instead of waiting, and pointerLock is held only briefly around the flags. The wrapper read
 * last is kept between ticks, and a reading that finds the same element with unchanged texts ends
 * without output.
 */
#include "reader/readers/PointerReading.h"

#include <mutex>
#include <optional>

#include "features/common/Translated.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "features/recognition/ScreenTextRecognition.h"
#include "platform/automation/call_deadline.h"
#include "platform/core/desktop.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/readers/ReaderRecognition.h"
#include "reader/readers/ReaderState.h"
#include "reader/readers/ReadingComposition.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechMarkup.h"

namespace ct = platform::controltype;

namespace {
// The wrapper last read under the pointer (under readUnderPointerGate); its cached texts tell
// that nothing changed.
OndixElementRef lastPointerElement;

// Whether an output wants pointer reading.
bool PointerReadingWanted(ScreenFeatureController& c) { return WantsReading(c, kReadPointer); }
}  // namespace

// Waits for the gate, so a reading under way finishes with the kept wrapper before it is let go.
// The next reading then starts with a new wrapper and no remembered texts.
void ReleasePointerReaderMemory() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    // The gate belongs to the controller, so without one there is nothing to lock.
    if (!controller) {
        lastPointerElement = OndixElementRef();
        return;
    }
    std::lock_guard<platform::CriticalSection> gate(controller->readUnderPointerGate);
    lastPointerElement = OndixElementRef();
}

// Tests the same outputs and request flags as the tick, but not readingSuspended: a request made
// during a suspension still counts as pending.
bool PointerReadingPending() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return false;
    const ScreenFeatureController& c = *controller;
    return (c.largerTextOn || c.voiceOn) && (c.pointerMoved || c.readAgain || c.pointerOcrRequested);
}

void OnPointerReadingTimer() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    ScreenFeatureController& c = *controller;
    if ((!c.largerTextOn && !c.voiceOn) || c.readingSuspended) return;
    if (!c.pointerMoved && !c.readAgain && !c.pointerOcrRequested) return;
    // When another thread holds the lock, this tick gives up. The flags stay set, so a later tick
    // finds the same work.
    std::unique_lock<platform::CriticalSection> lock(c.pointerLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (c.pointerMoved || c.readAgain) {
        // Copied while the lock is held, because ReadUnderPointer clears the flag before it reads.
        const bool again = c.readAgain;
        if (PointerReadingWanted(c)) {
            // Released first, since ReadUnderPointer takes pointerLock itself and its calls to the
            // application can be slow. The suspension is tested again because it may have begun
            // since the first test.
            lock.unlock();
            if (!c.readingSuspended) ReadUnderPointer(again);
            // A recognition request set at the same time keeps its flag and waits for a later
            // tick.
            return;
        }
        // No output reads under the pointer: the requests would stay set for ever and hold the
        // recognition request back; they are dropped.
        c.pointerMoved = false;
        c.readAgain = false;
    }
    if (c.pointerOcrRequested) {
        lock.unlock();
        if (!c.readingSuspended) RecognizeUnderPointer();
    }
}

void ReadUnderPointer(bool readAgain) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    ScreenFeatureController& c = *controller;
    // If a reading is already running, this call returns before the flags are cleared, so the
    // request is not lost.
    std::unique_lock<platform::CriticalSection> gate(c.readUnderPointerGate, std::try_to_lock);
    if (!gate.owns_lock()) return;
    {
        // Cleared before the pointer position is taken: a move that comes during the reading sets
        // the flag again and gets its own reading. Clearing at the end would swallow that move.
        platform::CriticalSectionLock lock(c.pointerLock);
        c.pointerMoved = false;
        c.readAgain = false;
    }
    try {
        const platform::CallDeadline deadline(kReadingBudget, kReadingUnanswered);
        platform::Point point;
        if (!platform::screen()->cursorPosition(point)) return;
        const auto objects = c.GetAutomationObjects();
        if (!objects.automation) return;
        const platform::CacheRequest* cache = objects.cacheRequest.get();
        const platform::TreeWalkerPtr& raw = objects.rawViewWalker;
        auto found = objects.automation->elementFromPoint(point, cache);
        if (found.failed() || !found.value()) return;
        const platform::ElementPtr element = found.value();
        auto type = element->cachedControlType();
        // An element whose type cannot be read goes on with type -1 and kind 0.
        platform::ControlTypeId controlType = type.ok() ? type.value() : -1;
        std::int32_t elementKind = type.ok() ? ClassifyElement(element, controlType) : 0;
        OndixElementRef wrapper(CreateElement(element, controlType, elementKind, raw, cache));

        // One coordinate space on X11: the monitor and window DPI are equal and the point stays.
        platform::ElementPtr top = FindTopLevelWindow(objects.controlViewWalker, element);
        if (top) {
            auto window = top->cachedNativeWindowHandle();
            if (window.ok() && window.value()) {
                const float monitorDpi = static_cast<float>(platform::desktop()->dpiForPoint(point.x, point.y));
                const float windowDpi = static_cast<float>(platform::desktop()->dpiForWindow(window.value()));
                if (monitorDpi > 0 && windowDpi > 0) {
                    // Scales the point from the monitor's DPI to the window's. With 144 and 96 the
                    // ratio is 1.5, so x = 300 becomes 200. A DPI of zero skips this step, which
                    // also avoids a division by zero.
                    point.x = static_cast<int>(point.x / (monitorDpi / windowDpi));
                    point.y = static_cast<int>(point.y / (monitorDpi / windowDpi));
                }
            }
        }

        if (wrapper) {
            // The wrapper may name a better element to read than the one hit, and a new wrapper is
            // then built for it. If the target's type cannot be read, the type and kind of the
            // element hit are kept.
            platform::ElementPtr target = wrapper->GetTargetElement(point, raw, cache);
            if (target) {
                auto targetType = target->cachedControlType();
                if (targetType.ok()) {
                    controlType = targetType.value();
                    elementKind = ClassifyElement(target, controlType);
                }
                wrapper = OndixElementRef(CreateElement(target, controlType, elementKind, raw, cache));
                if (wrapper) wrapper->fromPointer = true;
            }
        }
        if (!wrapper) return;

        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
        // For the same element the older wrapper stays, because its cached texts are what the new
        // ones are compared with. Replacing it on each tick would make everything look new.
        if (!lastPointerElement || !SameElement(compare, lastPointerElement->element, wrapper->element))
            lastPointerElement = wrapper;
        OndixElementRef held = lastPointerElement;
        held->fromPointer = wrapper->fromPointer;

        int nameUnchanged = 0, nameEmpty = 0, lineUnchanged = 0, ocrUnchanged = 0;
        // A repeat passes null in place of the flags. Both early returns below also test
        // readAgain, so unchanged or empty text does not end a repeat.
        int* nameUnchangedOut = readAgain ? nullptr : &nameUnchanged;
        int* nameEmptyOut = readAgain ? nullptr : &nameEmpty;
        int* lineUnchangedOut = readAgain ? nullptr : &lineUnchanged;
        const std::wstring name = held->GetSpokenName(point, raw, cache, nameUnchangedOut, nameEmptyOut);
        const std::wstring line = held->GetLineAtPoint(point, lineUnchangedOut);
        std::wstring text;
        // The line at the point wins over the name: name "Notes" with line "Buy milk" gives "Buy
        // milk", while an empty line gives "Notes". Only when both are empty is the preceding
        // label tried.
        if (name != line)
            text = line.empty() ? name : line;
        else if (!name.empty())
            text = name;
        else if (wrapper->readPrecedingLabel)
            text = held->GetPrecedingLabel(raw, cache);

        if (c.useOcrForMouse &&
            (held->recogniseImage || controlType == ct::Button || controlType == ct::Image || controlType == ct::Custom)) {
            std::wstring recognised;
            // A stored result, even an empty one, spares another recognition. It also marks all
            // three texts unchanged, so unless this is a repeat the reading ends below.
            if (held->recognisedText) {
                recognised = *held->recognisedText;
                nameUnchanged = lineUnchanged = ocrUnchanged = 1;
            } else {
                auto bounds = element->currentBoundingRectangle();
                if (bounds.ok()) {
                    const platform::Rect r = ElementRectangle(bounds.value());
                    recognised = RecognizeArea(point, r.isEmpty() ? std::nullopt : std::optional<platform::Rect>(r));
                    // A fresh result counts as a change, so it is read even when name and line are
                    // the same as before.
                    ocrUnchanged = 0;
                    held->recognisedText = recognised;
                }
            }
            if (!recognised.empty()) {
                if (!text.empty()) text += L" ";
                text += recognised;
            }
        } else {
            // Without recognition, name and line alone decide whether anything changed.
            ocrUnchanged = 1;
        }
        if (text.empty() && !readAgain && nameEmpty) return;

        // Nothing changed under the pointer: nothing is read, and the details (the position's walk
        // through the item's siblings, the level's through its parents) are not looked up again.
        if (!readAgain && nameUnchanged && lineUnchanged && ocrUnchanged) return;
        const std::wstring roleText = held->GetSpokenRole();
        std::wstring textCopy = text;
        const std::wstring trimmed = Trim(textCopy, kTrimWhitespace);
        const bool enabled = held->IsEnabled();
        std::wstring extraText;
        if (held->controlType == ct::MenuItem || held->controlType == ct::Button) extraText = wrapper->GetAccessKey();
        if (held->controlType == ct::ListItem || held->controlType == ct::TabItem || held->controlType == ct::TreeItem) {
            std::wstring position = held->GetPositionText(raw, cache, itemIndexPropertyId.load(), itemCountPropertyId.load());
            if (!position.empty() && !extraText.empty()) extraText += L", ";
            extraText += position;
        }
        const LevelReading level = ComposeLevel(*held, raw, cache);

        if (ShowsReading(c, kReadPointer)) {
            const std::wstring secondary = ComposeSecondary(extraText, level.text);
            // An element without any text is still shown when its kind is not 0.
            if (!trimmed.empty() || !secondary.empty() || elementKind != 0)
                c.ShowLargerText(trimmed, elementKind, -1, secondary, enabled, false);
        }
        // A repeat refreshes the large print only and is not spoken.
        if (!readAgain && SpeaksReading(c, kReadPointer)) {
            std::wstring spoken;
            // The level goes either before the text or at the very end, as level.first says, so it
            // is spoken once.
            if (level.first && !level.text.empty()) spoken += level.text + L", ";
            spoken += trimmed;
            AppendPiece(spoken, roleText);
            AppendPiece(spoken, held->GetStateText());
            if (!enabled) AppendPiece(spoken, UnavailableText());
            if (wrapper->readHelpText && !spoken.empty()) {
                const std::wstring help = held->GetHelpText();
                // Help text that merely repeats the text is left out.
                if (help != trimmed) AppendPiece(spoken, help);
            }
            AppendPiece(spoken, extraText);
            if (!level.first) AppendPiece(spoken, level.text);
            // Without text, a role or state alone is not spoken, and speech under way is not cut
            // off.
            if (!trimmed.empty() && !spoken.empty()) {
                if (OndixSpeech* engine = c.speech) engine->Stop(false);
                SpeakReading(c, spoken, false);
            }
        }
        StoreTreeMemory(level);
    } catch (...) {
        // The element went away: the next move reads again.
    }
}

// Once its flag is cleared the request is spent: if no element is found or the capture fails, it
// is not tried again by itself.
void RecognizeUnderPointer() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    ScreenFeatureController& c = *controller;
    std::unique_lock<platform::CriticalSection> gate(c.ocrUnderPointerGate, std::try_to_lock);
    if (!gate.owns_lock()) return;
    {
        platform::CriticalSectionLock lock(c.pointerLock);
        c.pointerOcrRequested = false;
    }
    try {
        platform::Point point;
        if (!platform::screen()->cursorPosition(point)) return;
        const auto objects = c.GetAutomationObjects();
        if (!objects.automation) return;
        auto found = objects.automation->elementFromPoint(point, objects.cacheRequest.get());
        if (found.failed() || !found.value()) return;
        const platform::ElementPtr element = found.value();
        auto window = element->cachedNativeWindowHandle();
        const std::uintptr_t handle = window.ok() ? window.value() : 0;
        std::wstring text;
        auto bounds = element->currentBoundingRectangle();
        if (bounds.ok()) {
            const platform::Rect r = ElementRectangle(bounds.value());
            // The corners are converted separately to physical pixels, the coordinates the capture
            // is given.
            const platform::Point a = platform::logicalToPhysicalPoint(handle, {r.left, r.top});
            const platform::Point b = platform::logicalToPhysicalPoint(handle, {r.right, r.bottom});
            auto picture = CaptureHidingOverlays({a.x, a.y, b.x, b.y});
            std::vector<std::uint8_t> bytes;
            // A failed capture or encoding ends silently, without the message for an empty result.
            if (!picture || !EncodePng(*picture, bytes)) return;
            std::wstring recognised = c.RecognizeText(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            text = Trim(recognised, kTrimWhitespace);
        }
        OndixLargerText* window2 = c.largerText;
        // Large print keeps its content when nothing was recognised; only the voice reports that.
        if (c.largerTextOn && window2 && !text.empty()) {
            window2->ResetContent();
            window2->SetContent(text, 0, -1, std::wstring(), true, false);
        }
        if (c.voiceOn) {
            if (OndixSpeech* engine = c.speech) engine->Stop(false);
            SpeakReading(c, text.empty() ? TranslatedWide(wxTRANSLATE("인식결과없음")) : text, false);
        }
    } catch (...) {
    }
}
