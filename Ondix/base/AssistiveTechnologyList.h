// The lists of assistive technologies ("Configuration" under the Accessibility keys of the user's and
// of the machine's registry root) and the program's entry in them. Without the GUI toolkit, so that
// OndixAdmin, which changes the machine's list as root, shares it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/registry.h"

// The name the system knows the program by among its assistive technologies.
extern const wchar_t* const kAssistiveTechnologyName;

// The list format of a "Configuration" value: names separated by commas; a comma right after a
// backslash belongs to the name (and takes the backslash's place); empty names stay; an empty
// text is an empty list.
std::vector<std::wstring> SplitAssistiveTechnologyList(const std::wstring& text);
std::wstring JoinAssistiveTechnologyList(const std::vector<std::wstring>& names);

// The program's name is in the root's list.
bool IsListedAsAssistiveTechnology(platform::RegistryRoot root);
// Adds the name to the list or removes every copy of it. The user's key is made when missing; the
// machine's is left to the system (nothing is written without it).
void SetListedAsAssistiveTechnology(platform::RegistryRoot root, bool on);
