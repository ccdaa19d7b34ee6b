/*
 * Supplies the automation objects the element model works with and uses them to compare elements
 * and to climb to a top-level window. CurrentElementAutomation asks a replaceable source function
 * first and falls back to the published controller. The source is shared between threads and
 * guarded by one mutex, which is held only to copy or replace it. The window search takes its
 * objects as arguments, and a short overload fills them in from the current set.
 */
#include "reader/elements/ElementAutomation.h"

#include <mutex>

#include "features/controller/ScreenFeatureController.h"
#include "reader/elements/OndixElement.h"

namespace {

std::mutex sourceLock;
std::function<ElementAutomation()>& Source() {
    static auto* source = new std::function<ElementAutomation()>;  // never destroyed: reader threads
    return *source;                                                 // may still ask at exit
}

}  // namespace

ElementAutomation CurrentElementAutomation() {
    std::function<ElementAutomation()> source;
    {
        // The lock covers only the copy. The source runs after it is released, so a source that
        // calls SetElementAutomationSource does not deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> guard(sourceLock);
        source = Source();
    }
    // An empty std::function tests false, which is how the default leads on to the controller.
    if (source) return source();
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return {};
    ScreenFeatureController::AutomationObjects objects = controller->GetAutomationObjects();
    return {objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
}

void SetElementAutomationSource(std::function<ElementAutomation()> source) {
    std::lock_guard<std::mutex> guard(sourceLock);
    Source() = std::move(source);
}

bool SameElement(const ElementAutomation& objects, const platform::ElementPtr& a, const platform::ElementPtr& b) {
    if (!objects.automation || !a || !b) return false;
    auto compared = objects.automation->compareElements(a, b);
    return compared.ok() && compared.value();
}

platform::ElementPtr FindTopLevelWindow(const std::shared_ptr<platform::Automation>& automation,
                                        const platform::ElementPtr& rootElement,
                                        const platform::CacheRequest* cacheRequest,
                                        const platform::TreeWalkerPtr& walker, const platform::ElementPtr& element) {
    if (!automation || !rootElement || !walker || !element) return nullptr;
    // SameElement needs only the automation object, so the walker and cache request stay null.
    const ElementAutomation objects{automation, rootElement, nullptr, nullptr};
    if (SameElement(objects, element, rootElement)) return element;
    platform::ElementPtr current = element;
    // A parent loop would never reach the root: the walk ends as at a missing parent.
    for (int step = 0; step < kMaxTreeDepth; ++step) {
        auto parent = walker->getParent(current, cacheRequest);
        if (parent.failed() || !parent.value()) return nullptr;
        const platform::ElementPtr& up = parent.value();
        // Comes from the cache, so the request passed to getParent has to include the control
        // type. If this read fails the modal test is skipped and the climb goes on.
        auto type = up->cachedControlType();
        if (type.ok() && type.value() == platform::controltype::Window) {
            // Only ancestors are tested, not the starting element: a modal window passed in does
            // not return itself here.
            auto modal = up->getCurrent<bool>(platform::property::WindowIsModal);
            if (modal.ok() && modal.value()) return up;
        }
        // Once the parent is the root, current is the top-level window. For button, pane, window,
        // root the result is the window; if the pane were a modal window, the climb would have
        // ended there.
        if (SameElement(objects, up, rootElement)) return current;
        current = up;
    }
    return nullptr;
}

platform::ElementPtr FindTopLevelWindow(const platform::TreeWalkerPtr& walker, const platform::ElementPtr& element) {
    // The local copy keeps the cache request alive while the search uses its raw pointer. If there
    // are no objects yet, the null checks of the other overload return null.
    ElementAutomation objects = CurrentElementAutomation();
    return FindTopLevelWindow(objects.automation, objects.rootElement, objects.cacheRequest.get(), walker, element);
}
