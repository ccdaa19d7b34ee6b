// The accessibility service: what the screen reader and the screen features learn about the
// applications on the desktop (the element tree, the focus, patterns and text, events).
//
// The service object is shared by every thread; all its calls may run at once on several threads.
// Each call may fail and says so in its CallResult / CallStatus (automation_types.h); nothing throws.
//
// Pieces: automation_element.h (elements, properties), automation_patterns.h and text_range.h
// (patterns, text), automation_tree_walker.h and automation_condition.h (views of the tree),
// automation_cache.h (cache requests), automation_events.h (handlers). The WinEvent source is a
// service of its own (win_events.h).
//
// Back ends: the fake (platform/fake/fake_automation.h, the default until one is installed) and,
// later, the AT-SPI2 back end in platform/real/. What AT-SPI2 cannot give:
//  - event handler groups and connection options do not exist: handlers are registered one by one;
//  - the legacy caret object of a window is computed from the focused text's caret offset
//    (atspi_text_get_character_extents); the legacy object under a point is the element there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_cache.h"
#include "platform/automation/automation_condition.h"
#include "platform/automation/automation_element.h"
#include "platform/automation/automation_events.h"
#include "platform/automation/automation_patterns.h"
#include "platform/automation/automation_tree_walker.h"
#include "platform/automation/automation_types.h"
#include "platform/automation/text_range.h"

namespace platform {

// A legacy accessible object: the caret of a window, a window's client area, the object under a
// point. Bound to one child id (kChildIdSelf for the object itself).
class LegacyAccessible {
public:
    virtual ~LegacyAccessible() = default;
    virtual std::int32_t childId() const = 0;
    // Left, top, width, height in screen pixels; all zero when the object has no place on the
    // screen (a window without a caret).
    virtual CallResult<RectD> location() = 0;
    virtual CallResult<std::wstring> name() = 0;
};
using LegacyAccessiblePtr = std::shared_ptr<LegacyAccessible>;

class Automation {
public:
    virtual ~Automation() = default;

    // Elements. `cache` (may be null) names what is fetched with the element. Success with null:
    // there is no such element (nothing has the focus, nothing at the point).
    virtual CallResult<ElementPtr> getRootElement(const CacheRequest* cache = nullptr) = 0;
    virtual CallResult<ElementPtr> getFocusedElement(const CacheRequest* cache = nullptr) = 0;
    virtual CallResult<ElementPtr> elementFromPoint(Point point, const CacheRequest* cache = nullptr) = 0;
    virtual CallResult<ElementPtr> elementFromHandle(NativeWindowHandle window,
                                                 const CacheRequest* cache = nullptr) = 0;

    // True when both handles name the same element (their runtime ids are equal).
    virtual CallResult<bool> compareElements(const ElementPtr& a, const ElementPtr& b);

    // Walkers, conditions and cache requests. One implementation serves every back end; a back
    // end overrides them only to record or refuse the calls.
    virtual CallResult<TreeWalkerPtr> rawViewWalker();
    virtual CallResult<TreeWalkerPtr> controlViewWalker();
    virtual CallResult<TreeWalkerPtr> contentViewWalker();
    virtual CallResult<TreeWalkerPtr> createTreeWalker(ConditionPtr condition);
    virtual CallResult<ConditionPtr> createTrueCondition();
    virtual CallResult<ConditionPtr> createPropertyCondition(PropertyId id, PropertyValue value);
    virtual CallResult<ConditionPtr> createNotCondition(ConditionPtr condition);
    virtual CallResult<CacheRequestPtr> createCacheRequest();

    // Event registrations (automation_events.h). The element and scope say whose events are
    // wanted; `cache` (may be null) is the cache request the sender is fetched with. Removal names
    // the registration by the same event id, element and handler object.
    virtual CallStatus addFocusChangedEventHandler(const CacheRequest* cache,
                                               std::shared_ptr<FocusChangedEventHandler> handler) = 0;
    virtual CallStatus removeFocusChangedEventHandler(const std::shared_ptr<FocusChangedEventHandler>& handler) = 0;
    virtual CallStatus addAutomationEventHandler(EventId eventId, const ElementPtr& element, TreeScope scope,
                                             const CacheRequest* cache,
                                             std::shared_ptr<AutomationEventHandler> handler) = 0;
    virtual CallStatus removeAutomationEventHandler(EventId eventId, const ElementPtr& element,
                                                const std::shared_ptr<AutomationEventHandler>& handler) = 0;
    virtual CallStatus addPropertyChangedEventHandler(const ElementPtr& element, TreeScope scope,
                                                  const CacheRequest* cache,
                                                  std::shared_ptr<PropertyChangedEventHandler> handler,
                                                  const std::vector<PropertyId>& properties) = 0;
    virtual CallStatus removePropertyChangedEventHandler(const ElementPtr& element,
                                                     const std::shared_ptr<PropertyChangedEventHandler>& handler) = 0;
    virtual CallStatus addStructureChangedEventHandler(const ElementPtr& element, TreeScope scope,
                                                   const CacheRequest* cache,
                                                   std::shared_ptr<StructureChangedEventHandler> handler) = 0;
    virtual CallStatus removeStructureChangedEventHandler(const ElementPtr& element,
                                                      const std::shared_ptr<StructureChangedEventHandler>& handler) = 0;
    virtual CallStatus removeAllEventHandlers() = 0;

    // Registers a property that applications may publish under a name of their own ("ItemIndex",
    // "ItemCount") and returns the id to read it by. Registering a name again gives the same id.
    virtual CallResult<PropertyId> registerProperty(const std::wstring& programmaticName, PropertyType type) = 0;

    // Legacy accessible objects. From a window: object id kObjectIdCaret gives the window's caret,
    // kObjectIdClient / kObjectIdWindow the window itself. From an event: the object a WinEvent
    // names (window, object id, child id). From a point: the object there.
    virtual CallResult<LegacyAccessiblePtr> legacyObjectFromWindow(NativeWindowHandle window,
                                                               std::int32_t objectId) = 0;
    virtual CallResult<LegacyAccessiblePtr> legacyObjectFromEvent(NativeWindowHandle window,
                                                              std::int32_t objectId,
                                                              std::int32_t childId) = 0;
    virtual CallResult<LegacyAccessiblePtr> legacyObjectFromPoint(Point point) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Automation> automation();
void setAutomation(std::shared_ptr<Automation> backend);

}  // namespace platform
