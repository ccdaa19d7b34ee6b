// The toolkit draws parts of its theme (check marks, radio dots, the spin buttons' signs) from SVG
// pictures, and the first one it needs loads the SVG image module and its renderer library. That
// costs tens of milliseconds on the GUI thread in the middle of the start-up. This loads them on a
// thread of its own while the GUI thread goes on; the toolkit then finds them loaded.
#pragma once

// Starts the thread; a second call while it runs changes nothing.
void LoadVectorImagesAhead();
// Waits for the thread (it has long ended by the time the start-up calls this).
void FinishLoadingVectorImagesAhead();
