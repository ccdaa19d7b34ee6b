// Tree walkers over the fake desktop: raw, control and content views and a window condition.
#include <gtest/gtest.h>

#include "platform/fake/fake_automation.h"

using namespace platform;

namespace {

// window (0x100)
//   filler: neither control nor content, no window
//     b1, b2
//   label: control, not content
//   b3 (window 0x101)
class TreeWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeNode& window = fake.root().add(controltype::Window, L"window").window(0x100);
        FakeNode& filler = window.add(controltype::Pane, L"filler").controlElement(false).contentElement(false);
        filler.add(controltype::Button, L"b1");
        filler.add(controltype::Button, L"b2");
        window.add(controltype::Text, L"label").contentElement(false);
        window.add(controltype::Button, L"b3").window(0x101);
    }

    ElementPtr el(const wchar_t* key) { return fake.elementFor(fake.node(key)); }

    std::wstring nameOf(const CallResult<ElementPtr>& r) {
        if (r.failed()) return L"<failed>";
        if (!r.value()) return L"<none>";
        return r.value()->currentName().value();
    }

    TreeWalkerPtr windowWalker() {
        auto hasNoWindow = fake.createPropertyCondition(property::NativeWindowHandle, std::int32_t(0)).value();
        return fake.createTreeWalker(fake.createNotCondition(hasNoWindow).value()).value();
    }

    FakeAutomation fake;
};

}  // namespace

TEST_F(TreeWalkerTest, ViewsSkipElementsOutsideThemAndPromoteTheirChildren) {
    auto raw = fake.rawViewWalker().value();
    auto control = fake.controlViewWalker().value();
    auto content = fake.contentViewWalker().value();

    EXPECT_EQ(nameOf(raw->getFirstChild(el(L"window"))), L"filler");
    EXPECT_EQ(nameOf(control->getFirstChild(el(L"window"))), L"b1");
    EXPECT_EQ(nameOf(control->getNextSibling(el(L"b2"))), L"label");    // up and out of the filler
    EXPECT_EQ(nameOf(control->getPreviousSibling(el(L"label"))), L"b2");  // down into it
    EXPECT_EQ(nameOf(control->getLastChild(el(L"window"))), L"b3");
    EXPECT_EQ(nameOf(control->getParent(el(L"b1"))), L"window");
    EXPECT_EQ(nameOf(raw->getParent(el(L"b1"))), L"filler");
    EXPECT_EQ(nameOf(content->getNextSibling(el(L"b2"))), L"b3");
    EXPECT_EQ(nameOf(control->getNextSibling(el(L"b3"))), L"<none>");
    EXPECT_EQ(nameOf(raw->getParent(fake.getRootElement().value())), L"<none>");
}

TEST_F(TreeWalkerTest, WindowConditionVisitsOnlyElementsWithAWindow) {
    auto walker = windowWalker();
    EXPECT_EQ(nameOf(walker->getFirstChild(fake.getRootElement().value())), L"window");
    EXPECT_EQ(nameOf(walker->getFirstChild(el(L"window"))), L"b3");
    EXPECT_EQ(nameOf(walker->getParent(el(L"b1"))), L"window");
    // The desktop root belongs to every view.
    EXPECT_EQ(nameOf(walker->getParent(el(L"window"))), L"Desktop");
}

TEST_F(TreeWalkerTest, FailedNavigationReachesTheCaller) {
    fake.failCalls(L"filler", "firstChild");
    auto control = fake.controlViewWalker().value();
    EXPECT_EQ(control->getFirstChild(el(L"window")).error(), CallError::Failed);
    // The raw view does not look inside the filler, so it does not fail.
    EXPECT_EQ(nameOf(fake.rawViewWalker().value()->getFirstChild(el(L"window"))), L"filler");

    fake.failCalls(L"", "rawViewWalker", -1, 1);
    EXPECT_TRUE(fake.rawViewWalker().failed());
    EXPECT_TRUE(fake.rawViewWalker().ok());
}
