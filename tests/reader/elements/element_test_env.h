// The fixture of the element model's tests: a fake desktop installed as the accessibility back end,
// the reader's accessibility objects made on it (as the UI Automation thread makes them) and handed
// to the element model, and helpers that build elements the way the reading paths do.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/fake/fake_automation.h"
#include "platform/fake/fixtures_automation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/OndixElement.h"

namespace elementtest {

class ElementTest : public ::testing::Test {
protected:
    ElementTest();
    ~ElementTest() override;

    // The node's element as the reader gets it (fetched with the reader's cache request).
    platform::ElementPtr Element(const std::wstring& key);
    platform::ElementPtr Element(platform::FakeNode& node);
    // ClassifyElement then CreateElement, as a reading path does; null when the factory gives null.
    OndixElementRef Make(const std::wstring& key);
    OndixElementRef Make(platform::FakeNode& node);

    // The raw-view walker and the cache request the readers pass.
    const platform::TreeWalkerPtr& walker() const { return objects.rawViewWalker; }
    const platform::CacheRequest* cache() const { return objects.cacheRequest.get(); }

    // The centre of a node's rectangle.
    platform::Point CentreOf(const std::wstring& key);

    std::shared_ptr<platform::FakeAutomation> fake;
    ScreenFeatureController::AutomationObjects objects;
};

}  // namespace elementtest
