// The fake accessibility back end: a scriptable desktop (fake_automation_tree.h) behind the
// Automation interface, for every test of the screen reader and the screen features.
//
//  - Build the desktop from root() (or with a fixture, fixtures_automation.h).
//  - Change it from any thread: node setters, setFocus(), FakeNode::setCaret(), FakeNode::remove().
//  - Raise events from any thread; handlers run on the fake's delivery thread(s), never on the
//    raising thread. waitForEvents() blocks until everything raised so far was delivered.
//  - Make calls fail: failCalls(element key, operation, id argument, times, error). Operations:
//      elements:  "currentProperty", "cachedProperty", "currentPattern", "cachedPattern" (arg: the
//                 id), "runtimeId", "buildCache", "parent", "firstChild", "lastChild",
//                 "nextSibling", "previousSibling";
//      patterns:  "Value.value", "Value.isReadOnly", "RangeValue.value", "Toggle.state",
//                 "ExpandCollapse.state", "Selection.selection", "SelectionItem.isSelected",
//                 "SelectionItem.container", "Window.isModal", "TableItem.columnHeaders",
//                 "TableItem.rowHeaders", "Legacy.role", "Legacy.state";
//      text:      "Text.documentRange", "Text.supportedSelection", "Text.selection",
//                 "Text.visibleRanges", "Text.rangeFromPoint", "Text.rangeFromChild",
//                 "Text2.caretRange"; ranges (element: the node with the text): "Range.clone",
//                 "Range.compare", "Range.compareEndpoints", "Range.expand", "Range.move",
//                 "Range.moveEndpointByUnit" (arg: the unit), "Range.moveEndpointByRange",
//                 "Range.text", "Range.boundingRectangles", "Range.enclosingElement",
//                 "Range.scrollIntoView";
//      desktop:   "rootElement", "focusedElement", "elementFromPoint", "elementFromHandle",
//                 "compareElements" (element: the first one), "rawViewWalker",
//                 "controlViewWalker", "contentViewWalker", "createTreeWalker",
//                 "createCondition", "createCacheRequest", "registerProperty",
//                 "addFocusChangedEventHandler", "addAutomationEventHandler" (arg: event id),
//                 "addPropertyChangedEventHandler", "addStructureChangedEventHandler", the four
//                 "remove..." forms, "removeAllEventHandlers";
//      legacy:    "legacyFromWindow", "legacyFromEvent" (element: the window's node; arg: the
//                 object id), "legacyFromPoint" (element: the node at the point),
//                 "Legacy.location", "Legacy.name".
//    Every call is recorded the same way (calls(), with its time and thread).
//  - Make calls hang: holdCalls(element key, operation, id argument, timeout), the same names.
//    While a call is held the desktop's lock stays taken: calls(), countCalls() and the node
//    methods wait for it too (waitForHeldCall() and heldCalls() do not).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/fake/fake_automation_tree.h"

namespace platform {

class FakeAutomation : public Automation {
public:
    struct Options {
        int deliveryThreads = 1;  // more than one: handlers may run at the same time
    };

    FakeAutomation();
    explicit FakeAutomation(Options options);
    ~FakeAutomation() override;

    // --- The desktop ---
    FakeNode& root();
    // The first node (depth first) whose key is `key`; null / std::out_of_range when there is none.
    FakeNode* find(const std::wstring& key);
    FakeNode& node(const std::wstring& key);
    // A handle on a node, as the program would get it (with the values `cache` names).
    ElementPtr elementFor(FakeNode& node, const CacheRequest* cache = nullptr);

    // Gives the keyboard focus to `node` (null: to nothing); raises the focus event when asked.
    void setFocus(FakeNode* node, bool raiseEvent = true);
    FakeNode* focus();

    // --- Events (the sender is the node) ---
    void raiseFocusChanged(FakeNode& sender);
    void raiseAutomationEvent(FakeNode& sender, EventId eventId);
    // A caret move that tells the caret's offset (TextSelectionChanged, as AT-SPI's caret event).
    void raiseCaretMoved(FakeNode& sender, int caretOffset);
    void raisePropertyChanged(FakeNode& sender, PropertyId propertyId, const PropertyValue& newValue);
    // Sets the property and raises its change event.
    void changeProperty(FakeNode& sender, PropertyId propertyId, const PropertyValue& newValue);
    void raiseStructureChanged(FakeNode& sender, StructureChangeType changeType);
    void waitForEvents();
    std::size_t handlerCount() const;

    // --- Failures and the call log ---
    void failCalls(const std::wstring& element, const std::string& operation, int arg = -1, int times = -1,
                   CallError error = CallError::Failed);
    void clearFailures();
    // Holds calls, as an application that stops answering does: from now on a call matching
    // (element key, empty: any; operation; id argument, -1: any) waits, keeping the desktop's lock,
    // until releaseCalls() (then it runs) or until `timeout` passes (then it fails with Timeout).
    void holdCalls(const std::wstring& element, const std::string& operation, int arg = -1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(2));
    void releaseCalls();
    // Waits until a held call waits; false after `timeout`.
    bool waitForHeldCall(std::chrono::milliseconds timeout);
    // Waits until no call is held; false after `timeout`.
    bool waitForNoHeldCall(std::chrono::milliseconds timeout);
    // Calls held so far.
    int heldCalls() const;

    std::vector<FakeCall> calls() const;
    int countCalls(const std::string& operation, const std::wstring& element = std::wstring()) const;
    void clearCalls();

    // --- Automation ---
    CallResult<ElementPtr> getRootElement(const CacheRequest* cache = nullptr) override;
    CallResult<ElementPtr> getFocusedElement(const CacheRequest* cache = nullptr) override;
    CallResult<ElementPtr> elementFromPoint(Point point, const CacheRequest* cache = nullptr) override;
    CallResult<ElementPtr> elementFromHandle(NativeWindowHandle window, const CacheRequest* cache = nullptr) override;
    CallResult<bool> compareElements(const ElementPtr& a, const ElementPtr& b) override;

    CallResult<TreeWalkerPtr> rawViewWalker() override;
    CallResult<TreeWalkerPtr> controlViewWalker() override;
    CallResult<TreeWalkerPtr> contentViewWalker() override;
    CallResult<TreeWalkerPtr> createTreeWalker(ConditionPtr condition) override;
    CallResult<ConditionPtr> createTrueCondition() override;
    CallResult<ConditionPtr> createPropertyCondition(PropertyId id, PropertyValue value) override;
    CallResult<ConditionPtr> createNotCondition(ConditionPtr condition) override;
    CallResult<CacheRequestPtr> createCacheRequest() override;

    CallStatus addFocusChangedEventHandler(const CacheRequest* cache,
                                       std::shared_ptr<FocusChangedEventHandler> handler) override;
    CallStatus removeFocusChangedEventHandler(const std::shared_ptr<FocusChangedEventHandler>& handler) override;
    CallStatus addAutomationEventHandler(EventId eventId, const ElementPtr& element, TreeScope scope,
                                     const CacheRequest* cache,
                                     std::shared_ptr<AutomationEventHandler> handler) override;
    CallStatus removeAutomationEventHandler(EventId eventId, const ElementPtr& element,
                                        const std::shared_ptr<AutomationEventHandler>& handler) override;
    CallStatus addPropertyChangedEventHandler(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                                          std::shared_ptr<PropertyChangedEventHandler> handler,
                                          const std::vector<PropertyId>& properties) override;
    CallStatus removePropertyChangedEventHandler(const ElementPtr& element,
                                             const std::shared_ptr<PropertyChangedEventHandler>& handler) override;
    CallStatus addStructureChangedEventHandler(const ElementPtr& element, TreeScope scope, const CacheRequest* cache,
                                           std::shared_ptr<StructureChangedEventHandler> handler) override;
    CallStatus removeStructureChangedEventHandler(const ElementPtr& element,
                                              const std::shared_ptr<StructureChangedEventHandler>& handler) override;
    CallStatus removeAllEventHandlers() override;

    CallResult<PropertyId> registerProperty(const std::wstring& programmaticName, PropertyType type) override;

    CallResult<LegacyAccessiblePtr> legacyObjectFromWindow(NativeWindowHandle window, std::int32_t objectId) override;
    CallResult<LegacyAccessiblePtr> legacyObjectFromEvent(NativeWindowHandle window, std::int32_t objectId,
                                                      std::int32_t childId) override;
    CallResult<LegacyAccessiblePtr> legacyObjectFromPoint(Point point) override;

private:
    std::shared_ptr<FakeNode> nodeAtPointLocked(Point point);
    std::shared_ptr<FakeNode> nodeForWindowLocked(NativeWindowHandle window);
    CallError enter(const FakeNode* node, const char* operation, int arg = -1);
    CallStatus checkElement(const ElementPtr& element) const;

    std::shared_ptr<FakeTree> tree_;
    std::unique_ptr<AutomationEventHub> hub_;
};

}  // namespace platform
