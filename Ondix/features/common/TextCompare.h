// Comparison of names that the system matches without regard to letter case (window class names,
// window titles, texts read back from a control), in the user's locale as the platform's
// culture-aware comparison does.
#pragma once

#include <string>

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b);
