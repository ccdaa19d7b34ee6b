// Numbered thread events: the way every other thread reaches the GUI thread. An event is queued on the
// main frame (OndixApp::mainFrame, an OndixConductor) and handled there by OndixConductor::OnThreadEvent.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

enum ConductorEvent {
    CONDUCTOR_EVT_QUIT = 1,
    CONDUCTOR_EVT_QUIT_ALIAS = 2,
    CONDUCTOR_EVT_RUN_UPDATER = 3,
    CONDUCTOR_EVT_INSTALLER_READY = 4,
    CONDUCTOR_EVT_SHOW_TRAY_MENU = 5,
    CONDUCTOR_EVT_TOGGLE_DASHBOARD = 6,
    CONDUCTOR_EVT_TOGGLE_SETTINGS = 7,
    CONDUCTOR_EVT_TOGGLE_SCREEN_PANEL = 8,
    CONDUCTOR_EVT_REFRESH_SCREEN_PANEL = 9,
    CONDUCTOR_EVT_OPEN_CAMERA = 10,
    CONDUCTOR_EVT_TOGGLE_CAMERA = 11,
    CONDUCTOR_EVT_LOGIN_DONE = 12,
    CONDUCTOR_EVT_SESSION_RESET = 13,
    CONDUCTOR_EVT_REGISTRATION_DONE = 14,
    CONDUCTOR_EVT_EXIT = 15,
    CONDUCTOR_EVT_GUEST_LOGIN_DONE = 16,
    CONDUCTOR_EVT_SESSION_REFRESHED = 17,
    CONDUCTOR_EVT_UPDATE_STATE = 18,
    CONDUCTOR_EVT_POINTER_HIGHLIGHT_START = 19,
    CONDUCTOR_EVT_POINTER_HIGHLIGHT_STOP = 20,
    CONDUCTOR_EVT_POINTER_HIGHLIGHT_MOVE = 21,
    CONDUCTOR_EVT_CARET_HIGHLIGHT_STOP = 23,
    CONDUCTOR_EVT_LARGER_TEXT_SHOW = 24,
    CONDUCTOR_EVT_LARGER_TEXT_HIDE = 25,
    CONDUCTOR_EVT_LARGER_TEXT_PLACE = 26,
    CONDUCTOR_EVT_LARGER_TEXT_SET = 27,
    CONDUCTOR_EVT_LARGER_TEXT_NEXT_COLOURS = 28,
    CONDUCTOR_EVT_LARGER_TEXT_FONT_UP = 29,
    CONDUCTOR_EVT_LARGER_TEXT_FONT_DOWN = 30,
    CONDUCTOR_EVT_LARGER_TEXT_SCROLL_UP = 31,
    CONDUCTOR_EVT_LARGER_TEXT_SCROLL_DOWN = 32,
    CONDUCTOR_EVT_MAGNIFIER_START = 33,
    CONDUCTOR_EVT_MAGNIFIER_STOP = 34,
    CONDUCTOR_EVT_MAGNIFIER_REFRESH_FILTER = 35,
    CONDUCTOR_EVT_MAGNIFIER_NEXT_POINTER = 36,
    CONDUCTOR_EVT_MAGNIFIER_NEXT_COLOUR = 37,
    CONDUCTOR_EVT_MAGNIFIER_ZOOM_IN = 38,
    CONDUCTOR_EVT_MAGNIFIER_ZOOM_OUT = 39,
    CONDUCTOR_EVT_MAGNIFIER_LENS_GROW = 40,
    CONDUCTOR_EVT_MAGNIFIER_LENS_SHRINK = 41,
    CONDUCTOR_EVT_SHOW_INDICATOR = 42,
    CONDUCTOR_EVT_CENTRE_FOREGROUND_WINDOW = 43,
    CONDUCTOR_EVT_COPY_TEXT = 44,
    CONDUCTOR_EVT_READ_TEXT_QUEUE = 45,
};

// The handler that receives queued thread events (the main frame). Set by the main frame when it is
// built and cleared when it goes; while none is set, queued events are dropped.
void SetThreadEventTarget(wxEvtHandler* target);

// Queue a thread event from any thread; never waits for its handling.
void QueueThreadEvent(int id);
void QueueThreadEvent(int id, int value);
void QueueThreadEvent(int id, const wxString& text);
void QueueThreadEvent(int id, const wxString& text, int value);
void QueueThreadEvent(int id, const wxPoint& point);
