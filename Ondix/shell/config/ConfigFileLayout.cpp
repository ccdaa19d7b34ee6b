/*
 * Derives how a settings file is to be saved from its first line break and its leading bytes.
 */
#include "ConfigFileLayout.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

std::string_view ConfigFileLayout::head() const { return utf8Mark ? kUtf8Mark : std::string_view(); }

ConfigFileLayout LayoutOfConfigFile(std::string_view bytes, std::string_view text) {
    // On fewer than three bytes substr gives what there is, so a short file simply has no mark.
    ConfigFileLayout layout{kConfigLineEnd, bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark};
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return layout;
    if (text[end] == '\n') layout.lineEnd = "\n";
    else if (end + 1 < text.size() && text[end + 1] == '\n') layout.lineEnd = "\r\n";
    else layout.lineEnd = "\r";
    return layout;
}
