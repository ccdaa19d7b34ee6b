#include "features/common/TextCompare.h"

#include <locale>
#include <stdexcept>

namespace {

// The user's locale (from the environment), or the classic one when the environment names none
// that the system knows.
const std::locale& UserLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

}  // namespace

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(UserLocale());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ctype.tolower(a[i]) != ctype.tolower(b[i])) return false;
    return true;
}
