// The settings file is read on a thread of its own while the start goes on: a file grown to
// megabytes takes a noticeable time to read into memory on a loaded machine, which the first setting read (the
// dashboard's, deep in the start) would otherwise wait for. That read then waits only for what is
// left of it, under the configuration lock, and tells the user of a file refused as before.
#pragma once

// Once the configuration lock exists and the settings folder's mode is set. GUI thread.
void ReadSettingsFileAhead();
// Waits for the reading; once it has ended, nothing is left of the thread.
void FinishReadingSettingsFileAhead();
