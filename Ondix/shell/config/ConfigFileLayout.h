// What a save keeps of the settings file it replaces besides its settings: how its lines end and
// whether it starts with a UTF-8 byte-order mark. A user who keeps the file with LF line ends, or
// with the mark an editor put there, finds only the lines that changed changed.
#pragma once

#include <string>
#include <string_view>

struct ConfigFileLayout {
    std::string_view lineEnd;  // "\r\n", "\n" or "\r"
    bool utf8Mark = false;

    // The bytes a saved file starts with: the mark, or nothing.
    std::string_view head() const;
};

// How a new file is laid out, and a file whose layout tells nothing (no line end).
constexpr std::string_view kConfigLineEnd = "\r\n";

// The layout of a settings file read as `bytes`, whose text (as UTF-8, its marks left out) is
// `text`: the line end its first line ends with (kConfigLineEnd when no line ends), and whether its
// bytes start with a UTF-8 mark. A file in another encoding (UTF-16, a legacy one) gets no mark: it
// is saved as UTF-8 as a new file is.
ConfigFileLayout LayoutOfConfigFile(std::string_view bytes, std::string_view text);
