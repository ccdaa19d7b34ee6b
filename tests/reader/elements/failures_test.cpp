// Failing layer calls and broken trees: every operation goes on with what it has, nothing but the
// element-not-available int leaves the element model, and every walk ends.
#include <chrono>

#include "element_test_env.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementTreeSearch.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

// Each name goes to failCalls in its own round of the sweep in
// EachFailingLayerOperationIsAnAbsence. An operation that has no entry here is not made to fail
// there, so a new operation of the layer needs its name added.
const char* const kOperations[] = {
    "currentProperty", "cachedProperty", "currentPattern", "cachedPattern", "runtimeId", "buildCache", "parent",
    "firstChild", "lastChild", "nextSibling", "previousSibling", "Value.value", "Value.isReadOnly",
    "RangeValue.value", "Toggle.state", "ExpandCollapse.state", "Selection.selection", "SelectionItem.isSelected",
    "SelectionItem.container", "Window.isModal", "TableItem.columnHeaders", "TableItem.rowHeaders", "Legacy.role",
    "Legacy.state", "Text.documentRange", "Text.supportedSelection", "Text.selection", "Text.visibleRanges",
    "Text.rangeFromPoint", "Text.rangeFromChild", "Text2.caretRange", "Range.clone", "Range.compare",
    "Range.compareEndpoints", "Range.expand", "Range.move", "Range.moveEndpointByUnit", "Range.moveEndpointByRange",
    "Range.text", "Range.boundingRectangles", "Range.enclosingElement", "compareElements", "legacyFromWindow",
    "legacyFromPoint", "Legacy.location", "Legacy.name",
};

// Every operation of an element, at a point inside it.
void ReadEverything(OndixElement& e, const TreeWalkerPtr& walker, const CacheRequest* cache, Point p,
                    const ElementPtr& first) {
    // The out values and the results are dropped, because the pass only has to finish without an
    // exception. The caller wraps the whole pass in one EXPECT_NO_THROW, so the first call that
    // throws ends it and the calls after it are not reached for that element.
    int unchanged = 0, empty = 0, start = 0, end = 0, count = 0;
    bool found = false, stop = false;
    std::wstring secondary, out;
    NativeWindowHandle tree = 0;
    // All calls run on the same element, so what one stores there, such as lastSpokenName or
    // lastPointRange, is still present for the later ones.
    e.GetTargetElement(p, walker, cache);
    e.GetName();
    e.GetLabel(walker, cache);
    e.GetDescription(walker);
    e.GetSpokenName(p, walker, cache, &unchanged, &empty);
    e.GetValue();
    e.GetSpokenValue(walker, cache);
    e.GetTextAtCaret(walker, cache, &secondary, &start, &end);
    e.GetLineAtPoint(p, &unchanged);
    e.GetRole();
    e.GetSpokenRole();
    e.GetHelpText();
    e.GetAccessKey();
    e.IsEnabled();
    e.GetPositionText(walker, cache, 31000, 31001);
    e.GetTableHeaderText();
    e.GetLevel(walker, cache, &tree);
    e.GetStateText();
    e.GetPrecedingLabel(walker, cache);
    e.GetTextUnderPoint(p, walker, cache, first, &out, &found, false, true, true, &stop, nullptr, &count);
    e.CountItemsInRect(Rect::fromSize(0, 0, 1280, 800), walker, cache, first, &count);
    e.FindContainer(walker, cache, nullptr);
}

}  // namespace

// Each operation of the layer failing in turn, for every element of the fixtures.
TEST_F(ElementTest, EachFailingLayerOperationIsAnAbsence) {
    fixtures::addDialog(*fake);
    fixtures::addEditor(*fake);
    fixtures::addList(*fake);
    fixtures::addTree(*fake);
    fixtures::addMenu(*fake);
    fixtures::addBrowser(*fake);
    fake->setFocus(&fake->node(L"editor.text"), false);
    fake->node(L"editor.text").setCaret(25);
    std::vector<FakeNode*> nodes;
    // Declared as std::function and not auto because the lambda calls itself by name. It lists a
    // node before that node's children and leaves out the root it is called with.
    std::function<void(FakeNode&)> collect = [&](FakeNode& n) {
        for (FakeNode* c : n.children()) {
            nodes.push_back(c);
            collect(*c);
        }
    };
    collect(fake->root());

    for (const char* operation : kOperations) {
        SCOPED_TRACE(operation);
        // Drops the failure of the round before. Failures add up until they are cleared, so
        // without this line the later rounds would run with several operations failing at once.
        fake->clearFailures();
        fake->failCalls(L"", operation);
        for (FakeNode* node : nodes) {
            SCOPED_TRACE(node->key());
            // Fetched while the failure is already set, so classifying and creating the element
            // meet it as well as the reads.
            ElementPtr element = Element(*node);
            const ControlTypeId type = node->controlType();
            // Gives CreateElement a defined kind even when ClassifyElement throws and the
            // assignment does not happen.
            std::int32_t kind = -1;
            EXPECT_NO_THROW(kind = ClassifyElement(element, type));
            OndixElement* made = nullptr;
            EXPECT_NO_THROW(made = CreateElement(element, type, kind, walker(), cache()));
            // A null result is accepted here: the failing operation may leave nothing to build an
            // element from, and the sweep goes on with the next node.
            if (!made) continue;
            OndixElementRef held(made);
            const Point p = CentreOf(node->key().empty() ? std::wstring() : node->key());
            EXPECT_NO_THROW(ReadEverything(*held, walker(), cache(), p, element));
        }
    }
    // What the fallbacks say.
    fake->clearFailures();
    fake->failCalls(L"", "currentProperty");
    OndixElementRef help = Make(L"dialog.help");
    // The help button of this dialog is a disabled one and reads false when the property can be
    // read, so true comes from the fallback and not from the node.
    EXPECT_TRUE(help->IsEnabled());
    EXPECT_EQ(help->GetHelpText(), L"");
}

// A kept name or role that failed to read when the element was fetched is asked again; only when that
// fails too do they read empty.
TEST_F(ElementTest, FailedNameAndRoleAreAskedAgainThenReadEmpty) {
    fixtures::addDialog(*fake);
    OndixElementRef save = Make(L"dialog.save");
    // Set after the element was made, so the refusal comes at the read itself. GetName and GetRole
    // then turn to currentProperty, which still works and gives "Save" and "button".
    fake->failCalls(L"dialog.save", "cachedProperty");
    EXPECT_EQ(save->GetName(), L"Save");
    EXPECT_EQ(save->GetRole(), L"button");
    // The cachedProperty failure is not cleared, so from here both ways to the name and the role
    // are closed.
    fake->failCalls(L"dialog.save", "currentProperty");
    EXPECT_EQ(save->GetName(), L"");
    EXPECT_EQ(save->GetRole(), L"");
    EXPECT_EQ(save->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"");
}

namespace {

// Runs the body once on the calling thread and cuts the time down to whole milliseconds. The
// steady clock is used because a change of the system time does not move it.
template <class Body>
std::chrono::milliseconds Timed(Body body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

// Broken trees from other programs: a parent loop, a sibling loop and a very deep tree; every walk
// ends (the test would hang or overflow the stack otherwise).
TEST_F(ElementTest, WalksEndInBrokenAndDeepTrees) {
    FakeNode& window = fake->root().add(controltype::Window, L"Broken").rect(0, 0, 400, 400);
    FakeNode& outer = window.add(controltype::Group, L"outer").rect(0, 0, 400, 400);
    FakeNode& inner = outer.add(controltype::TreeItem, L"inner").rect(0, 0, 400, 400);
    FakeNode& leaf = inner.add(controltype::TreeItem, L"leaf").rect(0, 0, 400, 400).focusable();
    // A walk up from leaf now goes round between inner and leaf and does not get to outer or
    // window. That is why the searches for a container and for a top-level window below expect
    // null.
    inner.reportParent(leaf);  // inner -> leaf -> inner -> ...
    // Both texts cover one pixel at 500, 500, and the searches below ask for 900, 900. No hit can
    // end the search early, so it has to follow the sibling loop until its own bound stops it.
    FakeNode& a = window.add(controltype::Text, L"").rect(500, 500, 1, 1);
    FakeNode& b = window.add(controltype::Text, L"").rect(500, 500, 1, 1);
    b.reportNextSibling(a);  // a -> b -> a -> ...

    OndixElementRef leafElement = Make(leaf);
    // Only a lower bound is checked, since the count reached inside a loop depends on where the
    // walk gives up. The tree item inner above leaf accounts for the 1.
    EXPECT_GE(leafElement->GetLevel(walker(), cache(), nullptr), 1);
    EXPECT_EQ(leafElement->FindContainer(walker(), cache(), nullptr), nullptr);
    EXPECT_EQ(FindTopLevelWindow(walker(), Element(leaf)), nullptr);
    EXPECT_EQ(FindTopLevelWindow(objects.windowWalker, Element(leaf)), nullptr);
    EXPECT_EQ(FindParentInSubtree(walker(), Element(window), Element(L"Broken"), cache()), nullptr);

    OndixElementRef windowElement = Make(window);
    int found = 0, count = 0;
    bool foundText = false;
    std::wstring out;
    EXPECT_EQ(FindElementAtPoint({900, 900}, walker(), cache(), Element(a), &found), nullptr);
    EXPECT_EQ(FindInnermostAtPoint({900, 900}, walker(), cache(), Element(a), &found, nullptr), nullptr);
    windowElement->GetTextUnderPoint({900, 900}, walker(), cache(), Element(a), &out, &foundText, false, true, true,
                                     nullptr, nullptr, &count);
    windowElement->CountItemsInRect(Rect::fromSize(0, 0, 1280, 800), walker(), cache(), Element(a), &count);
    EXPECT_EQ(windowElement->GetTextAtCaret(walker(), cache(), nullptr, nullptr, nullptr), L"");
    EXPECT_EQ(windowElement->FindContainer(walker(), cache(), nullptr), nullptr);

    // 10,000 levels of groups, the deepest holding a text under the point.
    FakeNode* deepest = &fake->root().add(controltype::Pane, L"deep").rect(600, 600, 100, 100);
    // Keeps hold of the pane, because deepest moves down one level with each turn of the loop
    // below.
    FakeNode& top = *deepest;
    // Every level has the same rectangle, 600 to 700 both ways, so the point 650, 650 lies in all
    // of them and a search has to go down until its bound.
    for (int i = 0; i < 10000; ++i) deepest = &deepest->add(controltype::Group, L"").rect(600, 600, 100, 100);
    deepest->add(controltype::Text, L"bottom").rect(600, 600, 100, 100);
    OndixElementRef pane = Make(top);
    const auto elapsed = Timed([&] {
        std::wstring text;
        bool hit = false;
        // Deeper than the bound: the walks end there as at the edge of the tree, short of the text.
        pane->GetTextUnderPoint({650, 650}, walker(), cache(), Element(top.child(0)), &text, &hit, false, true, true,
                                nullptr, nullptr, nullptr);
        EXPECT_EQ(text, L"");
        ElementPtr at = FindElementAtPoint({650, 650}, walker(), cache(), Element(top), &found);
        // A failed ASSERT returns from the lambda only: the remaining walks in it are skipped, but
        // the test goes on after Timed.
        ASSERT_TRUE(at);
        // The search gives the group it had reached at its bound, not null and not the text at the
        // bottom.
        EXPECT_EQ(at->cachedControlType().value(), controltype::Group);
        int n = 0;
        pane->CountItemsInRect(Rect::fromSize(0, 0, 1280, 800), walker(), cache(), Element(top), &n);
        EXPECT_EQ(pane->GetTextAtCaret(walker(), cache(), nullptr, nullptr, nullptr), L"");
    });
    // The time is printed and not checked, so a slow machine does not fail the test. The cast
    // gives the argument the exact type that %lld needs.
    std::printf("walks through 10,000 levels: %lld ms\n", static_cast<long long>(elapsed.count()));
    // The node returned for the text was not kept, so deepest still points at the last group. The
    // two walks from here go up the long chain, where those above went down.
    OndixElementRef bottom = Make(*deepest);
    EXPECT_EQ(FindTopLevelWindow(walker(), Element(*deepest)), nullptr);
    EXPECT_EQ(bottom->FindContainer(walker(), cache(), nullptr), nullptr);
}
