// The reader's accessibility event handlers. They run on the layer's delivery threads, decide
// quickly whether an event matters to a switched-on feature, queue the element for the reading
// workers, give the magnifier its caret and focus points, move the focus-bound registrations to
// each newly focused element and speak new subtitle lines. None of them throws.
#pragma once

#include <vector>

#include "platform/automation/automation.h"

class EventHandler : public platform::AutomationEventHandler {
public:
    void handleAutomationEvent(const platform::ElementPtr& sender, platform::EventId eventId) override;
    void handleCaretMovedEvent(const platform::ElementPtr& sender, platform::EventId eventId, int caretOffset) override;

private:
    // `toldCaret`: the caret offset the event told; -1 when it told none.
    void handle(const platform::ElementPtr& sender, platform::EventId eventId, int toldCaret);
};

class FocusHandler : public platform::FocusChangedEventHandler {
public:
    void handleFocusChangedEvent(const platform::ElementPtr& sender) override;
    // The focus went somewhere not read: the next focus event is read even when it names the
    // element read last (the user came back to it).
    void handleFocusLeftEvent(const platform::ElementPtr& sender) override;
    // The focus came back to a text without a focus event (a menu closed): the text's events are
    // followed from now on, and nothing is read (the caret move or the typing that brought it back is).
    void handleFocusReturnedEvent(const platform::ElementPtr& sender) override;
};

class PropertyHandler : public platform::PropertyChangedEventHandler {
public:
    void handlePropertyChangedEvent(const platform::ElementPtr& sender, platform::PropertyId propertyId,
                                    const platform::PropertyValue& newValue) override;
};

class StructureHandler : public platform::StructureChangedEventHandler {
public:
    void handleStructureChangedEvent(const platform::ElementPtr& sender, platform::StructureChangeType changeType,
                                     const std::vector<std::int32_t>& runtimeId) override;
};

// Another top-level window became the foreground (the WinEvent thread): the next focus event is read
// even when it names the element the focus-bound handlers sit on, since the focus left it for the
// other window and came back (a program that does not answer tells no focus of its own).
void NoteForegroundChange();

// The five properties the focus-bound property handler follows, in registration order.
extern const std::vector<platform::PropertyId> kFocusProperties;

// Registers the focus-bound handlers (the five properties, text changed, text selection changed)
// on `element`, or removes them from it. Results are not checked.
void AddFocusBoundHandlers(const platform::ElementPtr& element);
void RemoveFocusBoundHandlers(const platform::ElementPtr& element);

// True when `element` is `ancestor` or lies below it (walking up with `walker`).
bool IsInsideElement(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cacheRequest,
                     const platform::ElementPtr& element, const platform::ElementPtr& ancestor);

// The caret rectangle of a text element in screen pixels; false when none is found.
bool FindCaretRectangle(const platform::ElementPtr& element, platform::Rect& rectangle);
