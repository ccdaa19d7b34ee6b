// Text recognition for the readers: what an element or a screen area shows, read from the screen
// when the element has no usable name. The program's own overlays (pointer highlight, larger-text
// window) are taken off the screen while the area is copied. A reading never waits for the check of
// a language file: until its verdict is known, the text is read without recognition.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/automation/automation.h"
#include "platform/screen/screen.h"

namespace platform {
struct BgraImage;
}

// Copies a screen rectangle with the overlays hidden; they come back afterwards. The overlays are
// hidden on the GUI thread; the wait for that ends at once when the controller is closing (the
// copy is then taken as it is). Null when the screen cannot be read.
std::unique_ptr<platform::BgraImage> CaptureHidingOverlays(const platform::Rect& rectangle);

// The trimmed recognised text of the element's rectangle; empty on any failure, and when the screen
// does not show the element's own window over the whole rectangle (another window lies over it).
std::wstring RecognizeElement(const platform::ElementPtr& element);

// The recognised text of `rectangle`, or without one of the rectangle of the element at `point`;
// untrimmed; empty when the rectangle is empty or on failure.
std::wstring RecognizeArea(platform::Point point, const std::optional<platform::Rect>& rectangle);

// The rectangle an element reports, truncated to whole pixels.
platform::Rect ElementRectangle(const platform::RectD& bounds);
