// Unexpected exceptions (memory exhaustion inside a call): the text operations turn them into the
// int kElementNotAvailable, the factory into a null result.
#include <new>

#include <gtest/gtest.h>

#include "reader/elements/EditElements.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/ToggleValueElements.h"

using namespace platform;

namespace {

// An element whose overridden calls throw instead of returning a failed CallResult, so the code
// under test cannot get by with checking results: it has to catch.
class ThrowingElement : public AutomationElement {
public:
    CallResult<PropertyValue> getCurrentPropertyValue(PropertyId) override { throw std::bad_alloc(); }
    CallResult<PropertyValue> getCachedPropertyValue(PropertyId) override { throw std::bad_alloc(); }
    CallResult<PatternPtr> getCurrentPattern(PatternId) override { throw std::bad_alloc(); }
    CallResult<PatternPtr> getCachedPattern(PatternId) override { throw std::bad_alloc(); }
    CallResult<std::vector<std::int32_t>> runtimeId() override { throw std::bad_alloc(); }
    CallResult<ElementPtr> buildUpdatedCache(const CacheRequest&) override { throw std::bad_alloc(); }
    CallResult<ElementPtr> rawParent() override { throw std::bad_alloc(); }
    CallResult<ElementPtr> rawFirstChild() override { throw std::bad_alloc(); }
    CallResult<ElementPtr> rawLastChild() override { throw std::bad_alloc(); }
    CallResult<ElementPtr> rawNextSibling() override { throw std::bad_alloc(); }
    CallResult<ElementPtr> rawPreviousSibling() override { throw std::bad_alloc(); }
};

// Returns the int that the body throws, or 0 when it throws nothing. Another exception type, such
// as a std::bad_alloc that was not translated, passes through and fails the test.
template <class Body>
int ThrownInt(Body body) {
    try {
        body();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(ElementExceptions, TextOperationsThrowElementNotAvailableAndTheFactoryGivesNull) {
    auto element = std::make_shared<ThrowingElement>();
    EXPECT_EQ(ClassifyElement(element, controltype::Button), 0);
    EXPECT_EQ(ClassifyElement(element, controltype::Custom), 0);
    // The kinds are passed by hand, since classifying this element gives 0 and would not reach the
    // same branches.
    EXPECT_EQ(CreateElement(element, controltype::Edit, 24, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateElement(element, controltype::Button, 1, nullptr, nullptr), nullptr);

    // Built directly because the factory returns null for this element. It also shows that the
    // constructor lets no exception out here; the throw comes from the later read.
    OndixElementRef plain(new OndixElement(element, controltype::Button, 1));
    EXPECT_EQ(ThrownInt([&] { plain->GetName(); }), kElementNotAvailable);
    OndixElementRef combo(new OndixComboBoxElement(element, controltype::ComboBox, 11));
    EXPECT_EQ(ThrownInt([&] { combo->GetValue(); }), kElementNotAvailable);
    EXPECT_EQ(ThrownInt([&] { combo->GetTextAtCaret(nullptr, nullptr, nullptr, nullptr, nullptr); }),
              kElementNotAvailable);
    OndixElementRef slider(new OndixSliderElement(element, controltype::Slider, 13));
    EXPECT_EQ(ThrownInt([&] { slider->GetValue(); }), kElementNotAvailable);
    // A null element is refused in the constructor with the int 1, a different code from the one
    // for failed reads.
    EXPECT_EQ(ThrownInt([] { OndixElement none(nullptr, controltype::Button, 1); }), 1);
}
