/*
 * Keeps one process-wide graph behind an atomic pointer; the object stores no state, and Camera()
 * asks the platform for the service on each call.
 */
#include "camera/capture/CaptureGraph.h"

#include <atomic>

#include "platform/camera/camera.h"

namespace {
std::atomic<CaptureGraph*> graph{nullptr};
}  // namespace

CaptureGraph* CaptureGraph::Create() {
    if (CaptureGraph* existing = graph.load()) return existing;
    auto* made = new CaptureGraph;  // kept until the process ends
    graph.store(made);
    return made;
}

CaptureGraph* CaptureGraph::Existing() { return graph.load(); }

void CaptureGraph::Destroy() { delete graph.exchange(nullptr); }

std::shared_ptr<platform::Camera> CaptureGraph::Camera() const { return platform::camera(); }
