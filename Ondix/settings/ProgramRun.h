// Running another program to completion from a settings page: the program runs on a worker thread
// while an application-modal progress dialog is shown, so the GUI thread keeps handling its events
// (the larger-text window, the highlights and the dialog itself go on) and the user cannot start a
// second run meanwhile. GUI thread only.
#pragma once

#include <functional>

#include <wx/string.h>

class wxWindow;

// Shows the progress dialog (translated `title`, empty message, an indeterminate bar) centred on the
// screen, runs `job` on a worker and returns its result (true: the program did its job) once it has
// ended; the dialog is closed before the return.
bool RunBehindProgress(wxWindow* parent, const wxString& title, std::function<bool()> job);
