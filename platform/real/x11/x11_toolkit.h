// Our own windows as the toolkit (GTK 3, under wxWidgets) made them. Changes to them go through the
// toolkit where it keeps the property itself, since it would otherwise put its own value back.
// The toolkit's functions are looked up in the running process: no toolkit headers are needed, and
// without a toolkit every function here reports that it did nothing. GUI thread only.
#pragma once

namespace platform {

// The X window of the top-level window holding a toolkit widget (realized first when needed);
// 0 when there is none.
unsigned long toolkitNativeWindow(void* widget);

// Each returns false, changing nothing, when `window` is not one of the toolkit's windows.
bool toolkitSetOverrideRedirect(unsigned long window);
bool toolkitSetClickThrough(unsigned long window, bool clickThrough);

}  // namespace platform
