/*
 * Puts a fake desktop behind the global automation and element source for the lifetime of one
 * test. The fake is installed first, because the reader's objects are made from whatever
 * automation is current. A node then becomes an element through the cache request, is classified,
 * and is created with that kind.
 */
#include "element_test_env.h"

#include "platform/automation/automation.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/readers/AutomationThread.h"

namespace elementtest {

ElementTest::ElementTest() : fake(std::make_shared<platform::FakeAutomation>()) {
    platform::setAutomation(fake);
    EXPECT_TRUE(MakeAutomationObjects(objects));
    // The lambda copies the objects, so the source holds its own references and does not reach
    // into the fixture.
    SetElementAutomationSource([objects = objects] {
        return ElementAutomation{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
    });
}

ElementTest::~ElementTest() {
    SetElementAutomationSource(nullptr);
    platform::setAutomation(nullptr);
}

platform::ElementPtr ElementTest::Element(const std::wstring& key) { return Element(fake->node(key)); }

platform::ElementPtr ElementTest::Element(platform::FakeNode& node) { return fake->elementFor(node, cache()); }

OndixElementRef ElementTest::Make(const std::wstring& key) { return Make(fake->node(key)); }

OndixElementRef ElementTest::Make(platform::FakeNode& node) {
    platform::ElementPtr element = Element(node);
    // A failed read gives type 0, and classification and creation still run with it.
    const platform::ControlTypeId type = element->cachedControlType().valueOr(0);
    const std::int32_t kind = ClassifyElement(element, type);
    return OndixElementRef(CreateElement(element, type, kind, walker(), cache()));
}

platform::Point ElementTest::CentreOf(const std::wstring& key) {
    auto rect = fake->elementFor(fake->node(key))->currentBoundingRectangle().value();
    return {static_cast<int>(rect.left + rect.width / 2), static_cast<int>(rect.top + rect.height / 2)};
}

}  // namespace elementtest
