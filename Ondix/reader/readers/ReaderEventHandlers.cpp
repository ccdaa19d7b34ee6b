#include "reader/readers/ReaderEventHandlers.h"

#include <atomic>
#include <optional>

#include "features/controller/ScreenFeatureController.h"
#include "features/magnifier/OndixMagnifier.h"
#include "platform/core/desktop.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/OndixElement.h"
#include "reader/readers/EventQueueReading.h"
#include "reader/readers/FocusCaret.h"
#include "reader/readers/TextQueueReading.h"
#include "reader/readers/ReaderState.h"
#include "reader/speech/OndixSpeech.h"

namespace ct = platform::controltype;
namespace ev = platform::eventid;
namespace prop = platform::property;

const std::vector<platform::PropertyId> kFocusProperties = {
    prop::ExpandCollapseState, prop::ToggleState, prop::ValueValue, prop::RangeValueValue, prop::Name,
};

namespace {

// Set by a change of the foreground window, taken by the next focus event that gets as far as the
// comparison with the registered element.
std::atomic<bool> foregroundChanged{false};
std::atomic<bool> focusLeftUnread{false};  // the focus went somewhere not read since the last reading

// The published controller while it is not closing.
ScreenFeatureController* LiveController() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || controller->closing) return nullptr;
    return controller;
}

// Whether two elements belong to one application, by its process id; not known counts as not.
bool SameApplication(const platform::ElementPtr& a, const platform::ElementPtr& b) {
    auto first = a->getCurrent<std::int32_t>(platform::property::ProcessId);
    auto second = b->getCurrent<std::int32_t>(platform::property::ProcessId);
    return first.ok() && second.ok() && first.value() == second.value();
}

bool HasFocus(const platform::ElementPtr& element) {
    auto focus = element->currentHasKeyboardFocus();
    return focus.ok() && focus.value();
}

// The element the focus handlers sit on, whose events are the ones delivered.
bool IsFocusHandlersElement(ScreenFeatureController& c, const platform::ElementPtr& element) {
    auto objects = c.GetAutomationObjects();
    std::lock_guard<std::mutex> guard(focusMoveLock);
    if (!focusEventElement || !objects.automation) return false;
    auto same = objects.automation->compareElements(focusEventElement, element);
    return same.ok() && same.value();
}

// Whether the sender of a property change has the focus: asked of it; when a busy application does
// not answer in time, it has the focus when it is the element the focus handlers sit on.
bool StillFocused(ScreenFeatureController& c, const platform::ElementPtr& element) {
    auto focus = element->currentHasKeyboardFocus();
    if (focus.ok()) return focus.value();
    return IsFocusHandlersElement(c, element);
}

bool CachedType(const platform::ElementPtr& element, platform::ControlTypeId& type) {
    auto read = element->cachedControlType();
    if (read.failed()) return false;
    type = read.value();
    return true;
}

// Text events come from the text that holds the caret: the focused control itself, or a text inside
// it (a paragraph of a focused document or web page, which the platform's accessibility tells apart
// from its document). The focus-bound registration delivers only events from inside the focused
// element; of those, a text that holds the caret is where the user types.
// A text whose own caret stands in it (not in an object inside it, as a web page's section's does).
bool HasOwnCaret(const platform::ElementPtr& element) {
    auto text = element->getCurrentPatternAs<platform::TextPattern>();
    if (text.failed() || !text.value()) return false;
    auto selection = text.value()->getSelection();
    return selection.ok() && !selection.value().empty();
}

// A busy application (a loaded machine) may not answer at once whether its text has the focus: the
// focused text the handlers sit on is then taken as where the user types, as it stands.
bool HoldsTypingCaret(ScreenFeatureController& c, const platform::ElementPtr& sender) {
    auto focus = sender->currentHasKeyboardFocus();
    if (focus.ok() && focus.value()) return true;
    if (focus.failed() && IsFocusHandlersElement(c, sender)) return true;
    return HasOwnCaret(sender);
}

// Controls whose children are their own parts (a button's label, a check box's indicator): a caret
// that stands in such a part (a label's text answers one) is not where the user types. Nor are the
// items of a list, tree or table (a cell's text answers one): looking through them cost a round trip
// or more per row before the container taking the focus was read.
bool ChildrenArePartsOf(const platform::ElementPtr& element) {
    platform::ControlTypeId type = -1;
    if (!CachedType(element, type)) return false;
    switch (type) {
    case ct::Button:
    case ct::CheckBox:
    case ct::RadioButton:
    case ct::MenuItem:
    case ct::TabItem:
    case ct::SplitButton:
    case ct::List:
    case ct::Tree:
    case ct::DataGrid:
    case ct::Table: return true;
    default: return false;
    }
}

// The text that holds the caret of a focused element: the element itself, or one of its first
// children (a web page's editable section keeps its caret in a paragraph); none when neither does.
constexpr int kCaretHolderChildren = 16;
platform::ElementPtr CaretHolderOf(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cache,
                                   const platform::ElementPtr& element) {
    if (HasOwnCaret(element)) return element;
    if (!walker || ChildrenArePartsOf(element)) return nullptr;
    auto child = walker->getFirstChild(element, cache);
    for (int i = 0; i < kCaretHolderChildren && child.ok() && child.value(); ++i) {
        if (HasOwnCaret(child.value())) return child.value();
        child = walker->getNextSibling(child.value(), cache);
    }
    return nullptr;
}

int MiddleOf(int top, int bottom) { return bottom > top ? top + (bottom - top) / 2 : top; }

platform::Rect ToRect(const platform::RectD& r) {
    const int left = static_cast<int>(r.left);
    const int top = static_cast<int>(r.top);
    return {left, top, left + static_cast<int>(r.width), top + static_cast<int>(r.height)};
}

// The first rectangle of a range, when the call gives one.
bool FirstRectangle(const platform::TextRangePtr& range, platform::Rect& out, bool& callFailed) {
    auto rects = range->getBoundingRectangles();
    callFailed = rects.failed() || rects.value().empty();
    if (callFailed) return false;
    out = ToRect(rects.value().front());
    return true;
}

// The legacy caret of the element's top-level window, in the element window's coordinates.
bool LegacyCaretRectangle(const platform::ElementPtr& element, platform::Rect& out) {
    ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation) return false;
    platform::ElementPtr top = FindTopLevelWindow(objects.windowWalker, element);
    if (!top) return false;
    auto window = top->cachedNativeWindowHandle();
    if (window.failed()) return false;
    auto caret = objects.automation->legacyObjectFromWindow(window.value(), platform::kObjectIdCaret);
    if (caret.failed() || !caret.value()) return false;
    auto location = caret.value()->location();
    if (location.failed() || location.value() == platform::RectD{}) return false;
    platform::Rect r = ToRect(location.value());
    auto own = element->cachedNativeWindowHandle();
    const std::uintptr_t handle = own.ok() ? own.value() : 0;
    const platform::Point a = platform::physicalToLogicalPoint(handle, {r.left, r.top});
    const platform::Point b = platform::physicalToLogicalPoint(handle, {r.right, r.bottom});
    out = {a.x, a.y, b.x, b.y};
    return true;
}

}  // namespace

bool FindCaretRectangle(const platform::ElementPtr& element, platform::Rect& rectangle) {
    platform::TextRangePtr document;
    platform::TextRangePtr caret;
    auto text2 = element->getCachedPatternAs<platform::TextPattern2>();
    if (text2.ok() && text2.value()) {
        auto range = text2.value()->documentRange();
        if (range.ok()) document = range.value();
        auto caretRange = text2.value()->getCaretRange();
        if (caretRange.ok() && caretRange.value().isActive) caret = caretRange.value().range;
    }
    if (!caret) {
        auto text = element->getCachedPatternAs<platform::TextPattern>();
        if (text.ok() && text.value()) {
            if (!document) {
                auto range = text.value()->documentRange();
                if (range.ok()) document = range.value();
            }
            auto mode = text.value()->supportedTextSelection();
            if (mode.ok() && mode.value() != platform::SupportedTextSelection::None && document) {
                auto selection = text.value()->getSelection();
                if (selection.ok() && !selection.value().empty()) caret = selection.value().front();
            }
        }
    }
    if (!document || !caret) return false;

    platform::Rect found;
    bool callFailed = false;
    if (FirstRectangle(caret, found, callFailed) && !found.isEmpty()) {
        rectangle = found;
        return true;
    }
    if (!callFailed && LegacyCaretRectangle(element, rectangle)) return true;
    // The character at the caret.
    auto wide = caret->clone();
    if (wide.failed() || !wide.value() || wide.value()->expandToEnclosingUnit(platform::TextUnit::Character).failed())
        return false;
    if (FirstRectangle(wide.value(), found, callFailed) && !found.isEmpty()) {
        rectangle = found;
        return true;
    }
    return false;
}

bool IsInsideElement(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cacheRequest,
                     const platform::ElementPtr& element, const platform::ElementPtr& ancestor) {
    ElementAutomation objects = CurrentElementAutomation();
    if (!objects.automation || !walker || !element) return false;
    if (SameElement(objects, element, ancestor)) return true;
    platform::ElementPtr current = element;
    for (int level = 0; level < kMaxTreeDepth; ++level) {
        auto parent = walker->getParent(current, cacheRequest);
        if (parent.failed() || !parent.value()) return false;
        current = parent.value();
        if (SameElement(objects, current, objects.rootElement)) return false;
        if (SameElement(objects, current, ancestor)) return true;
    }
    return false;
}

void AddFocusBoundHandlers(const platform::ElementPtr& element) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    ReaderHandlers handlers = CurrentReaderHandlers();
    if (!controller || !element || !handlers.event || !handlers.property) return;
    auto objects = controller->GetAutomationObjects();
    if (!objects.automation) return;
    const platform::CacheRequest* cache = objects.cacheRequest.get();
    objects.automation->addPropertyChangedEventHandler(element, platform::TreeScope::Subtree, cache,
                                                       handlers.property, kFocusProperties);
    objects.automation->addAutomationEventHandler(ev::TextChanged, element, platform::TreeScope::Subtree, cache,
                                                  handlers.event);
    objects.automation->addAutomationEventHandler(ev::TextSelectionChanged, element, platform::TreeScope::Subtree,
                                                  cache, handlers.event);
}

void RemoveFocusBoundHandlers(const platform::ElementPtr& element) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    ReaderHandlers handlers = CurrentReaderHandlers();
    if (!controller || !element) return;
    auto objects = controller->GetAutomationObjects();
    if (!objects.automation) return;
    if (handlers.property) objects.automation->removePropertyChangedEventHandler(element, handlers.property);
    if (handlers.event) {
        objects.automation->removeAutomationEventHandler(ev::TextChanged, element, handlers.event);
        objects.automation->removeAutomationEventHandler(ev::TextSelectionChanged, element, handlers.event);
    }
}

void EventHandler::handleAutomationEvent(const platform::ElementPtr& sender, platform::EventId eventId) {
    handle(sender, eventId, -1);
}

void EventHandler::handleCaretMovedEvent(const platform::ElementPtr& sender, platform::EventId eventId,
                                         int caretOffset) {
    handle(sender, eventId, caretOffset);
}

void EventHandler::handle(const platform::ElementPtr& sender, platform::EventId eventId, int toldCaret) {
    try {
        ScreenFeatureController* controller = LiveController();
        if (!sender || !controller) return;
        ScreenFeatureController& c = *controller;
        platform::ControlTypeId type = -1;
        switch (eventId) {
        case ev::TextSelectionChanged: {
            if (!HoldsTypingCaret(c, sender)) return;
            if (c.magnifierOn && !c.closing) {
                platform::Rect caret;
                OndixMagnifier* magnifier = c.magnifier;
                if (FindCaretRectangle(sender, caret) && magnifier && magnifier->IsActive())
                    magnifier->SetCaretPoint(caret.right, MiddleOf(caret.top, caret.bottom));
            }
            if (!c.closing && WantsReading(c, kReadCaret))
                c.PushTextQueue(sender, IsCaretOfFocusMove(sender) ? 1 + kCaretOfFocusMove : 1, toldCaret);
            return;
        }
        case ev::TextChanged: {
            if (!HoldsTypingCaret(c, sender)) return;
            // Typed into a text the focus came back to unannounced: its caret as it stands is taken
            // first, so that the key reads as typing, not as a move in a text not seen before.
            if (IsFirstChangeOfReturnedText(sender)) KnowCaretOfReturnedText(sender);
            NoteTextChange(sender);
            bool readOnly = false;
            auto value = sender->getCurrentPatternAs<platform::ValuePattern>();
            if (value.ok() && value.value()) {
                auto ro = value.value()->currentIsReadOnly();
                readOnly = ro.ok() && ro.value();
            }
            if (!CachedType(sender, type)) return;
            const bool textual = type == ct::Edit || (type == ct::Document && !readOnly) || type == ct::ComboBox ||
                                 type == ct::Image || type == ct::DataItem;
            if (!textual || c.closing || !WantsReading(c, kReadCaret)) return;
            auto objects = c.GetAutomationObjects();
            {
                platform::CriticalSectionLock guard(c.textQueueLock);
                bool merged = false;
                if (!c.textQueue.empty() && objects.automation) {
                    QueuedElement& newest = c.textQueue.back();
                    auto same = objects.automation->compareElements(newest.element, sender);
                    if (same.ok() && same.value()) {
                        // The entry now stands for a text change: a caret event queued before it
                        // does not tell where the caret went after it (and the silent caret of a
                        // focus move gives way to the key typed as the focus came).
                        newest.kind = 2;
                        newest.toldCaret = -1;
                        merged = true;
                    }
                }
                if (!merged) c.textQueue.push_back(QueuedElement{sender, 2});
            }
            c.WakeTextReader();
            return;
        }
        case ev::ElementSelected: {
            // A tree item selected with the focus is read by its focus; one selected while the focus
            // stays elsewhere (a search field filtering the tree) by its selection.
            if (CachedType(sender, type) && type == ct::TreeItem && HasFocus(sender)) return;
            auto objects = c.GetAutomationObjects();
            if (objects.contentViewWalker) {
                auto parent = objects.contentViewWalker->getParent(sender, objects.cacheRequest.get());
                platform::ControlTypeId parentType = -1;
                if (parent.ok() && parent.value() && CachedType(parent.value(), parentType) &&
                    parentType == ct::ComboBox)
                    return;
            }
            if (!WantsReading(c, kReadFocus)) return;
            c.readingSuspended = false;
            c.PushEventQueue(sender, 0);
            return;
        }
        case ev::ElementAddedToSelection:
        case ev::ElementRemovedFromSelection:
            if (!HasFocus(sender) || !WantsReading(c, kReadFocus)) return;
            c.readingSuspended = false;
            c.PushEventQueue(sender, 16);
            return;
        case ev::MenuOpened:
            if (SpeaksReading(c, kReadFocus)) c.PushEventQueue(sender, 256);
            return;
        default:
            return;
        }
    } catch (...) {
        // The event is dropped; the next one is handled afresh.
    }
}

void NoteForegroundChange() { foregroundChanged = true; }

void FocusHandler::handleFocusLeftEvent(const platform::ElementPtr&) { focusLeftUnread = true; }

void FocusHandler::handleFocusReturnedEvent(const platform::ElementPtr& sender) {
    try {
        ScreenFeatureController* controller = LiveController();
        if (!sender || !controller) return;
        auto objects = controller->GetAutomationObjects();
        if (!objects.automation) return;
        std::lock_guard<std::mutex> guard(focusMoveLock);
        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
        if (focusEventElement && SameElement(compare, focusEventElement, sender)) return;
        if (focusEventElement) RemoveFocusBoundHandlers(focusEventElement);
        focusEventElement.reset();
        AddFocusBoundHandlers(sender);
        focusEventElement = sender;
        NoteFocusReturned(sender);
    } catch (...) {
    }
}

void FocusHandler::handleFocusChangedEvent(const platform::ElementPtr& sender) {
    try {
        ScreenFeatureController* controller = LiveController();
        if (!sender || !controller) return;
        ScreenFeatureController& c = *controller;
        auto objects = c.GetAutomationObjects();
        if (!objects.automation) return;

        platform::ControlTypeId senderType = -1;
        CachedType(sender, senderType);
        platform::ElementPtr working = sender;
        // The focus looked up in place of a sender that cannot tell would be what holds it (the tree
        // of a row): the tree read again, or the row dropped as no change. A sender too busy to
        // answer in time (an application laying out thousands of rows) is the focus its event told;
        // one gone already (a row a refreshing tree made anew) is followed by the toolkit's gain of
        // what took its place, read then. So is a sender whose states do not show the focus yet when
        // the focus cannot be looked up in time (its application busy right after telling the gain,
        // on a loaded machine): the reading waits for the application.
        auto told = sender->currentHasKeyboardFocus();
        if (told.failed() && told.error() == platform::CallError::ElementNotAvailable) return;
        bool focused = told.ok() ? told.value() : told.error() == platform::CallError::Timeout;
        if (!focused) {
            auto focus = objects.automation->getFocusedElement(objects.cacheRequest.get());
            if (focus.failed() && focus.error() == platform::CallError::Timeout) {
                focused = true;
            } else {
                if (focus.failed() || !focus.value()) return;
                working = focus.value();
                focused = HasFocus(working);
            }
        }
        if (!focused && senderType != ct::MenuItem) return;
        if (!c.magnifierOn && !c.largerTextOn && !c.voiceOn) return;
        c.readingSuspended = false;

        // The bounds are read before the lock: no lock of ours waits on an application.
        OndixMagnifier* magnifier = c.magnifier;
        std::optional<platform::Rect> bounds;
        if (magnifier && magnifier->IsActive()) {
            auto read = working->currentBoundingRectangle();
            bounds = read.ok() ? ToRect(read.value()) : platform::Rect{};
        }

        // The caret the new focus brings, looked for before the lock like the bounds.
        platform::ElementPtr caretHolder;
        if (!c.closing && WantsReading(c, kReadCaret))
            caretHolder = CaretHolderOf(objects.rawViewWalker, objects.cacheRequest.get(), working);

        // Delivery threads may call this at once: the comparison, the move of the registrations and
        // the new focus element happen as one step, so the registrations sit on the last element.
        std::unique_lock<std::mutex> guard(focusMoveLock);
        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
        // The focus that comes back after another window was the foreground, or after something not
        // read held it, is a change.
        const bool left = focusLeftUnread.exchange(false);
        const bool returned = foregroundChanged.exchange(false) || left;
        const bool same = !returned && focusEventElement && SameElement(compare, focusEventElement, working);
        if (magnifier && bounds && !same) {
            magnifier->SetCaretPoint(-1, 0);
            magnifier->SetFocusPoint(bounds->left, MiddleOf(bounds->top, bounds->bottom));
        }
        if (same) {
            // The gain of another control of this program, told late (the program was busy) and no
            // longer holding the focus, which came back here: the focus left, and this control's gain
            // that follows is read again. A late gain in another program (whose window the user left)
            // took nothing from this control.
            if (told.ok() && !told.value() && !SameElement(compare, sender, working) && SameApplication(sender, working))
                focusLeftUnread = true;
            return;
        }
        // Noted before the registrations: a caret event they let through belongs to this move.
        NoteFocusMove(working, caretHolder);
        if (focusEventElement) RemoveFocusBoundHandlers(focusEventElement);
        focusEventElement.reset();
        AddFocusBoundHandlers(working);
        if (WantsReading(c, kReadFocus)) {
            // Before the push: cut after it, the reading cut could be this entry's own.
            CutShortReadingUnderWay();
            c.PushEventQueue(working, 2);
        }
        focusEventElement = working;
        guard.unlock();
        // The caret a text brings with the focus: toolkits tell it at once, often before the caret
        // events of the new focus are registered for. Read here (shown, not spoken), it tells what the
        // caret's first move or key is, whether or not the toolkit's own event is heard.
        if (caretHolder) c.PushTextQueue(caretHolder, 1 + kCaretOfFocusMove);
    } catch (...) {
    }
}

void PropertyHandler::handlePropertyChangedEvent(const platform::ElementPtr& sender, platform::PropertyId propertyId,
                                                 const platform::PropertyValue&) {
    try {
        ScreenFeatureController* controller = LiveController();
        if (!sender || !controller) return;
        ScreenFeatureController& c = *controller;
        if (!StillFocused(c, sender)) return;
        // The type as the event's cache holds it, else as it is now: a busy application may answer
        // the cache's reads too late, and a toggle or an expansion is read whatever the type.
        platform::ControlTypeId type = -1;
        if (!CachedType(sender, type)) {
            auto current = sender->currentControlType();
            if (current.ok()) type = current.value();
        }
        if (!WantsReading(c, kReadFocus)) return;
        c.readingSuspended = false;
        switch (propertyId) {
        case prop::ValueValue:
            if (type == ct::ComboBox) c.PushEventQueue(sender, 10);
            return;
        case prop::RangeValueValue:
            // A spin button's new value is read alone, as a slider's: its text changes are no typing.
            if (type == ct::Slider || type == ct::Spinner) c.PushEventQueue(sender, 10);
            return;
        case prop::Name:
            if (type == ct::Text) c.PushEventQueue(sender, 4);
            return;
        default:
            c.PushEventQueue(sender, 18);
            return;
        }
    } catch (...) {
    }
}

void StructureHandler::handleStructureChangedEvent(const platform::ElementPtr& sender,
                                                   platform::StructureChangeType changeType,
                                                   const std::vector<std::int32_t>&) {
    try {
        ScreenFeatureController* controller = LiveController();
        if (!sender || !controller) return;
        ScreenFeatureController& c = *controller;
        const int mode = c.subtitleMode;
        if (changeType != platform::StructureChangeType::ChildAdded || mode <= 0 || !c.speech || !c.voiceOn) return;
        platform::ControlTypeId type = -1;
        if (!CachedType(sender, type) || type != ct::Group) return;
        auto objects = c.GetAutomationObjects();
        if (!objects.rawViewWalker || !objects.automation) return;
        const platform::CacheRequest* cache = objects.cacheRequest.get();
        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
        auto parent = objects.rawViewWalker->getParent(sender, cache);
        if (parent.failed() || !parent.value() || SameElement(compare, parent.value(), objects.rootElement)) return;
        if (!CachedType(parent.value(), type) || type != ct::Group) return;
        auto child = objects.rawViewWalker->getFirstChild(sender, cache);
        if (child.failed()) return;
        if (child.value() && (!CachedType(child.value(), type) || type != ct::Text)) return;
        if (mode == 1) {
            auto focus = objects.automation->getFocusedElement(cache);
            if (focus.failed() || !focus.value() ||
                !IsInsideElement(objects.rawViewWalker, cache, sender, focus.value()))
                return;
        } else if (mode != 2) {
            return;
        }
        auto name = sender->cachedName();
        if (name.failed()) return;
        if (OndixSpeech* engine = c.speech) engine->Stop(false);
        SpeakReading(c, name.value(), false);
    } catch (...) {
    }
}
