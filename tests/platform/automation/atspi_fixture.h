// What the AT-SPI2 back end's tests share: a desktop with our GTK3 test program per test suite, the
// back end reading it, and searches through its tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk_desktop.h"
#include "platform/real/atspi/atspi_automation.h"
#include "test_support.h"

namespace atspitest {

using namespace platform;

// Depth-first search by name and control type (0: any) over the raw tree, bounded.
inline ElementPtr findElement(const ElementPtr& root, const std::wstring& name, ControlTypeId type,
                              int budget = 2000) {
    std::vector<ElementPtr> stack{root};
    while (!stack.empty() && budget-- > 0) {
        ElementPtr at = stack.back();
        stack.pop_back();
        if (at->currentName().valueOr(L"") == name && (type == 0 || at->currentControlType().valueOr(0) == type))
            return at;
        std::vector<ElementPtr> children;
        for (auto child = at->rawFirstChild(); child.ok() && child.value(); child = child.value()->rawNextSibling())
            children.push_back(child.value());
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

// A control of a program's window, by the window's title and the control's name and type (0: any),
// waited for (bounded) until the program shows it on the accessibility bus; null when it does not.
inline ElementPtr waitForControl(Automation& automation, const std::wstring& windowTitle, const std::wstring& name,
                                 ControlTypeId type = 0, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ElementPtr found;
    testsupport::waitFor([&] {
        auto root = automation.getRootElement();
        ElementPtr window = root.ok() ? findElement(root.value(), windowTitle, controltype::Window, 300) : nullptr;
        found = window ? findElement(window, name, type) : nullptr;
        return found != nullptr;
    }, timeout);
    return found;
}

inline std::vector<ElementPtr> children(const ElementPtr& parent) {
    std::vector<ElementPtr> out;
    for (auto child = parent->rawFirstChild(); child.ok() && child.value(); child = child.value()->rawNextSibling())
        out.push_back(child.value());
    return out;
}

class AtspiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new testsupport::GtkDesktop();
        // A generous bound: the tests run on a loaded machine; the bound itself has a test of its own.
        automationHolder_ = makeAtspiAutomation(kCallTimeoutMs);
    }
    static void TearDownTestSuite() {
        automationHolder_.reset();
        delete desktop_;
        desktop_ = nullptr;
    }

    // The test program's frame, once it shows on the accessibility bus.
    ElementPtr frame() {
        ElementPtr found;
        testsupport::waitFor([&] {
            auto root = automation().getRootElement();
            if (root.ok()) found = findElement(root.value(), L"Ondix GTK Test", controltype::Window, 200);
            return found != nullptr;
        }, std::chrono::seconds(60));
        return found;
    }
    // A control of the test program by name and type; null when it is not there.
    ElementPtr control(const std::wstring& name, ControlTypeId type) {
        ElementPtr window = frame();
        return window ? findElement(window, name, type) : nullptr;
    }

    static Automation& automation() { return *automationHolder_; }
    static testsupport::Child& app() { return desktop_->app(); }

    static constexpr int kCallTimeoutMs = 3000;
    static inline testsupport::GtkDesktop* desktop_ = nullptr;
    static inline std::shared_ptr<Automation> automationHolder_;
};

}  // namespace atspitest
