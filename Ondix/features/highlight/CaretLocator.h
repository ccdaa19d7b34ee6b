// Where the caret highlight goes: the search of its 16 ms tracking step for the text caret of the
// focused control, trying in turn the focused element's text pattern, the accessible caret of its
// top-level window, the character at or before the caret, the element's own box and the caret of
// the foreground window. Free of windows, so that it can be tried on a scripted desktop.
#pragma once

#include <functional>
#include <memory>

#include "platform/automation/automation.h"

// What one step knows: the keyboard hook's requests and the accessibility objects of the UI
// Automation thread (empty until that thread has made them).
struct CaretSearch {
    bool programKeyDown = false;
    bool caretShownByTab = false;         // the program key and Tab locate the caret
    bool caretShownByProgramKey = false;  // the program key is held
    platform::NativeWindowHandle caretEventWindow = 0;  // window of the last caret event
    std::shared_ptr<platform::Automation> automation;
    platform::CacheRequestPtr cacheRequest;
    // The top-level element above an element (the controller's FindTopLevelElement); may be empty.
    std::function<platform::ElementPtr(const platform::ElementPtr&)> findTopLevel;
};

// The outcome: collapse the window to 0 x 0, or give it 240 x 240 with this top-left corner.
struct CaretPlacement {
    bool collapse = true;
    platform::Point topLeft;
};

// One step's search. With a locate request (program key and Tab) it also asks the caret event
// window to scroll its caret into view; that request runs on a thread of its own and is not
// waited for, so a hung application cannot stall the step (while one is outstanding, further ones
// are dropped).
CaretPlacement LocateCaret(const CaretSearch& search);

// The text that holds the caret: `element` itself when its text has a caret or a selection, else the
// first text below it that has one when `element` is a document or a text whose caret lies in an
// object inside it (the paragraphs of a document or of a web page's editable section), found by a
// bounded walk of its shown descendants; `element` when none is found. Patterns are read from the
// cache where it holds them, else from the element.
platform::ElementPtr TextHoldingTheCaret(platform::Automation& automation, const platform::ElementPtr& element,
                                         const platform::CacheRequest* cache = nullptr);

// The centre of a rectangle as the highlight windows take it: the left edge (top edge) when the
// rectangle has no width (height), else left + width / 2 (top + height / 2), integer division.
platform::Point CaretRectCentre(const platform::Rect& rect);

// A rectangle the accessibility layer gives (left, top, width, height) as (left, top, right,
// bottom), each number truncated to an integer first.
platform::Rect CaretRectFrom(const platform::RectD& rect);
