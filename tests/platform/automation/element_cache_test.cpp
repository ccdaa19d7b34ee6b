// Elements of the fake back end: cached versus current values, identity, defaults, custom properties.
#include <gtest/gtest.h>

#include "platform/fake/fake_automation.h"

using namespace platform;

namespace {

// Builds the request that the tests below fetch with: three properties and two patterns. HelpText
// and the Toggle pattern are not in it, and the test of failing cached reads depends on that, so
// adding either here would break it. Each call makes a new request, so the tests share no state.
CacheRequestPtr readerCache() {
    auto cache = std::make_shared<CacheRequest>();
    cache->addProperty(property::Name);
    cache->addProperty(property::ControlType);
    cache->addProperty(property::NativeWindowHandle);
    cache->addPattern(pattern::Text);
    cache->addPattern(pattern::Value);
    return cache;
}

}  // namespace

TEST(ElementCache, CachedValuesStayAsFetchedWhileLiveValuesChange) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"Name").window(0x10).value(L"old");
    auto cache = readerCache();
    ElementPtr element = fake.elementFor(edit, cache.get());

    // The node is changed only after the element was fetched from it. The element therefore has
    // two answers for one property: the window handle is 0x10 in its cache and 0x11 when read
    // live.
    edit.name(L"Renamed").window(0x11).set(property::ValueValue, std::wstring(L"new"));

    EXPECT_EQ(element->cachedName().value(), L"Name");
    EXPECT_EQ(element->cachedNativeWindowHandle().value(), 0x10u);
    EXPECT_EQ(element->currentName().value(), L"Renamed");
    EXPECT_EQ(element->currentNativeWindowHandle().value(), 0x11u);
    // A cached pattern is the one found at fetch time, but it answers live.
    auto value = element->getCachedPatternAs<ValuePattern>();
    // Both halves are needed before the pattern is used: a read can succeed and still hold null
    // when the element lacks the pattern.
    ASSERT_TRUE(value.ok() && value.value());
    EXPECT_EQ(value.value()->currentValue().value(), L"new");

    // The new values are read from the element this returns, which carries its own cache filled at
    // this moment.
    auto refreshed = element->buildUpdatedCache(*cache);
    ASSERT_TRUE(refreshed.ok());
    EXPECT_EQ(refreshed.value()->cachedName().value(), L"Renamed");
}

TEST(ElementCache, CachedReadsFailUnlessTheRequestFetchedThem) {
    FakeAutomation fake;
    FakeNode& button = fake.root().add(controltype::Button, L"OK").helpText(L"Closes");
    auto cache = readerCache();

    // Fetched without a request, so even the name, which the button has, cannot be read from the
    // cache, while the live read still works.
    ElementPtr uncached = fake.elementFor(button);
    EXPECT_EQ(uncached->cachedName().error(), CallError::InvalidArgument);
    EXPECT_EQ(uncached->getCachedPattern(pattern::Text).error(), CallError::InvalidArgument);
    EXPECT_EQ(uncached->currentName().value(), L"OK");

    ElementPtr cached = fake.elementFor(button, cache.get());
    EXPECT_EQ(cached->cachedControlType().value(), controltype::Button);
    // The button does have a help text, so this failure comes from the request alone and not from
    // a missing value.
    EXPECT_EQ(cached->getCached<std::wstring>(property::HelpText).error(), CallError::InvalidArgument);
    // Requested but absent: a successful read of nothing.
    auto text = cached->getCachedPattern(pattern::Text);
    EXPECT_TRUE(text.ok());
    EXPECT_EQ(text.value(), nullptr);
    // An element without a window of its own: the handle reads as 0.
    EXPECT_EQ(cached->cachedNativeWindowHandle().value(), 0u);
    // Not requested at all.
    EXPECT_EQ(cached->getCachedPattern(pattern::Toggle).error(), CallError::InvalidArgument);

    // The BuildCache forms of the walkers and of the service carry the cache; the plain ones do not.
    auto walker = fake.rawViewWalker().value();
    // The root is fetched without a cache. The request given to the walker applies to the child it
    // returns, here the button, the root's one child.
    auto root = fake.getRootElement().value();
    EXPECT_TRUE(walker->getFirstChild(root, cache.get()).value()->cachedName().ok());
    EXPECT_TRUE(walker->getFirstChild(root).value()->cachedName().failed());
    fake.setFocus(&button, false);
    EXPECT_EQ(fake.getFocusedElement(cache.get()).value()->cachedName().value(), L"OK");
}

TEST(ElementCache, ElementThatIsGoneFailsCurrentCallsButKeepsItsCache) {
    FakeAutomation fake;
    FakeNode& window = fake.root().add(controltype::Window, L"Gone soon");
    FakeNode& child = window.add(controltype::Button, L"Inside");
    auto cache = readerCache();
    ElementPtr element = fake.elementFor(child, cache.get());

    // Only the window is removed, yet the element held is the button inside it: removing a node
    // makes its descendants unavailable too.
    window.remove();

    EXPECT_EQ(element->currentName().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(element->rawParent().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(element->buildUpdatedCache(*cache).error(), CallError::ElementNotAvailable);
    EXPECT_EQ(element->cachedName().value(), L"Inside");
    // The window was the root's one child. Having no child is a successful read of null, unlike
    // the errors of the removed element.
    EXPECT_TRUE(fake.getRootElement().value()->rawFirstChild().value() == nullptr);
}

TEST(ElementIdentity, TwoFetchesOfOneElementCompareEqual) {
    FakeAutomation fake;
    FakeNode& a = fake.root().add(controltype::Button, L"A");
    // Same type and same name as the first button, so only identity can tell the two apart.
    FakeNode& b = fake.root().add(controltype::Button, L"A");
    auto cache = readerCache();

    // One fetch has a cache and the other has none, which shows that the cache plays no part in
    // identity.
    EXPECT_TRUE(fake.compareElements(fake.elementFor(a), fake.elementFor(a, cache.get())).value());
    EXPECT_FALSE(fake.compareElements(fake.elementFor(a), fake.elementFor(b)).value());
    EXPECT_EQ(fake.elementFor(a)->runtimeId().value(), fake.elementFor(a, cache.get())->runtimeId().value());
    // The generic comparison (by runtime id) agrees with the fake's own.
    EXPECT_TRUE(fake.Automation::compareElements(fake.elementFor(a), fake.elementFor(a)).value());
}

TEST(ElementProperties, DefaultsAndAbsentValues) {
    FakeAutomation fake;
    FakeNode& plain = fake.root().add(controltype::CheckBox);
    ElementPtr element = fake.elementFor(plain);

    EXPECT_EQ(element->currentName().value(), L"");
    EXPECT_TRUE(element->currentIsEnabled().value());
    EXPECT_FALSE(element->currentIsKeyboardFocusable().value());
    EXPECT_EQ(element->getCurrent<std::wstring>(property::LocalizedControlType).value(), L"check box");
    // Without a window of its own an element reads class name "" and window handle 0: the reads
    // succeed, as on the platform the program was made for.
    EXPECT_EQ(element->getCurrent<std::wstring>(property::ClassName).value(), L"");
    EXPECT_EQ(element->currentNativeWindowHandle().value(), 0u);
    plain.className(L"Button");
    EXPECT_EQ(element->getCurrent<std::wstring>(property::ClassName).value(), L"Button");
    // Unlike the name or the window handle, a rectangle that was never set has no default, so the
    // read fails.
    EXPECT_EQ(element->currentBoundingRectangle().error(), CallError::NotSupported);

    EXPECT_FALSE(element->currentHasKeyboardFocus().value());
    fake.setFocus(&plain, false);
    EXPECT_TRUE(element->currentHasKeyboardFocus().value());
    // With the focus cleared, asking for the focused element succeeds and gives null.
    fake.setFocus(nullptr, false);
    EXPECT_EQ(fake.getFocusedElement().value(), nullptr);
}

TEST(CustomProperties, RegisteredByNameAndReadById) {
    FakeAutomation fake;
    auto count = fake.registerProperty(L"ItemCount", PropertyType::Int);
    auto index = fake.registerProperty(L"ItemIndex", PropertyType::Int);
    ASSERT_TRUE(count.ok() && index.ok());
    EXPECT_NE(count.value(), index.value());
    // Registering a name again gives back its first id, so repeated registration is harmless.
    EXPECT_EQ(fake.registerProperty(L"ItemIndex", PropertyType::Int).value(), index.value());

    // Nodes take custom values by name, while elements read them by the registered id, so the
    // names here must match those registered above.
    FakeNode& list = fake.root().add(controltype::List, L"L").setCustom(L"ItemCount", 10);
    FakeNode& item = list.add(controltype::ListItem, L"third").setCustom(L"ItemIndex", 3);

    EXPECT_EQ(fake.elementFor(item)->getCurrent<std::int32_t>(index.value()).value(), 3);
    EXPECT_EQ(fake.elementFor(list)->getCurrent<std::int32_t>(count.value()).value(), 10);
    // The two errors differ: a registered property that this element lacks is not supported, while
    // an id that no registration gave out is an invalid argument. Only two names are registered
    // here, so an id 50 past the first custom one belongs to neither.
    EXPECT_EQ(fake.elementFor(list)->getCurrent<std::int32_t>(index.value()).error(), CallError::NotSupported);
    EXPECT_EQ(fake.elementFor(item)->getCurrentPropertyValue(FakeTree::kFirstCustomPropertyId + 50).error(),
              CallError::InvalidArgument);
}
