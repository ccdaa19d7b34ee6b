// How stored texts become the values a reader returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Environment-variable expansion of a stored text: %NAME%, $NAME, ${NAME} and $(NAME) are
// replaced by the variable's value when it is set and left as they are otherwise; a backslash
// before '%' or '$' makes that sign literal (the backslash goes).
std::wstring ExpandConfigEnvVars(const std::wstring& text);

// The inverse for texts the program writes: a backslash before every '%' and '$', so that reading
// gives the text back as it was written and a user's "$HOME" or "%USER%" is never expanded.
std::wstring EscapeConfigEnvVars(const std::wstring& text);

// A stored long: with trailing blanks removed, a whole decimal number (leading blanks and a
// sign allowed) within the 32-bit signed range; nothing otherwise.
std::optional<std::int32_t> ParseConfigLong(const std::wstring& text);
