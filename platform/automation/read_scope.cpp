/*
 * Each thread keeps its own nesting depth, scope number and list of release functions, so only the
 * number counter is shared and needs to be atomic. Inner scopes keep the outermost one's number,
 * and the releases run when the depth returns to 0.
 */
#include "platform/automation/read_scope.h"

#include <atomic>
#include <vector>

namespace platform {

namespace {

std::atomic<std::uint64_t> lastScope{0};

struct ThreadScope {
    int depth = 0;
    std::uint64_t id = 0;
    std::vector<std::function<void()>> releases;
};

ThreadScope& threadScope() {
    thread_local ThreadScope scope;
    return scope;
}

}  // namespace

ReadScope::ReadScope() {
    ThreadScope& scope = threadScope();
    // The counter is raised before use, so the first scope gets 1 and 0 stays free for "none".
    if (scope.depth++ == 0) scope.id = ++lastScope;
}

ReadScope::~ReadScope() {
    ThreadScope& scope = threadScope();
    if (--scope.depth > 0) return;
    scope.id = 0;
    std::vector<std::function<void()>> releases;
    // Emptied first, so a release that opens a scope of its own starts with a fresh list and
    // cannot change the one being walked.
    releases.swap(scope.releases);
    for (auto& release : releases) {
        try {
            release();
        } catch (...) {
            // What was kept goes with the thread's next scope.
        }
    }
}

std::uint64_t ReadScope::current() { return threadScope().id; }

void ReadScope::atEnd(std::function<void()> release) {
    if (!release) return;
    ThreadScope& scope = threadScope();
    if (scope.depth == 0) {
        release();
        return;
    }
    scope.releases.push_back(std::move(release));
}

}  // namespace platform
