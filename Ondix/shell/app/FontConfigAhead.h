// The font configuration (its files and the font caches) is read on a thread of its own while the
// start goes on. The toolkit's text layout reads it at its first text, on another thread of its own,
// and the GUI thread waits there for it (about 10 ms); read ahead, it is ready by then.
#pragma once

// Once the process's locale is set (the configuration's reading depends on it). GUI thread.
void LoadFontConfigAhead();
// Waits for the reading; once it has ended, nothing is left of the thread.
void FinishLoadingFontConfigAhead();
