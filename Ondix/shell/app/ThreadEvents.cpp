/*
 * Builds thread events on the heap and hands them to one target handler. Setting the target and
 * queuing share a mutex, so once SetThreadEventTarget has returned, the former target gets no
 * further event.
 */
#include "shell/app/ThreadEvents.h"

#include <mutex>

namespace {
std::mutex targetMutex;
wxEvtHandler* eventTarget = nullptr;

void Queue(wxThreadEvent* event) {
    std::lock_guard<std::mutex> lock(targetMutex);
    if (eventTarget) eventTarget->QueueEvent(event);  // takes ownership
    else delete event;
}

wxThreadEvent* Make(int id) { return new wxThreadEvent(wxEVT_THREAD, id); }
}  // namespace

void SetThreadEventTarget(wxEvtHandler* target) {
    std::lock_guard<std::mutex> lock(targetMutex);
    eventTarget = target;
}

void QueueThreadEvent(int id) { Queue(Make(id)); }

void QueueThreadEvent(int id, int value) {
    auto* event = Make(id);
    event->SetInt(value);
    Queue(event);
}

void QueueThreadEvent(int id, const wxString& text) {
    auto* event = Make(id);
    // A deep copy, so the sending thread and the GUI thread do not share one string buffer.
    event->SetString(text.Clone());
    Queue(event);
}

void QueueThreadEvent(int id, const wxString& text, int value) {
    auto* event = Make(id);
    event->SetString(text.Clone());
    event->SetInt(value);
    Queue(event);
}

void QueueThreadEvent(int id, const wxPoint& point) {
    auto* event = Make(id);
    // OnThreadEvent reads this back with GetPayload, which must name the same type.
    event->SetPayload(point);
    Queue(event);
}
