// The process's capture graph: made once at start-up, it gives every capture the camera service
// (the back end installed at start-up, or a test's). A capture started while it does not exist
// fails.
#pragma once

#include <memory>

namespace platform {
class Camera;
}

class CaptureGraph {
public:
    // Makes the graph on the first call and returns it.
    static CaptureGraph* Create();
    // The graph when it exists, else null.
    static CaptureGraph* Existing();
    // Forgets the graph (tests of a start without one).
    static void Destroy();

    std::shared_ptr<platform::Camera> Camera() const;

private:
    CaptureGraph() = default;
};
