#include "OndixHelper/ScriptLanguages.h"

#include "OndixHelper/LanguageTag.h"

#include <unicode/uchar.h>

namespace ondixhelper {

namespace {

struct ScriptLanguage {
    char32_t first, last;
    const wchar_t* language;
};

// The blocks espeak-ng reads whole words of in the script's own language (all of the Greek block: its
// first letters, which espeak-ng reads as English, are read as Greek too).
constexpr ScriptLanguage kScriptLanguages[] = {
    {0x0370, 0x03FF, L"el"}, {0x0530, 0x058F, L"hy"}, {0x0900, 0x097F, L"hi"}, {0x0980, 0x09FF, L"bn"},
    {0x0A00, 0x0A7F, L"pa"}, {0x0A80, 0x0AFF, L"gu"}, {0x0B80, 0x0BFF, L"ta"}, {0x0C80, 0x0CFF, L"kn"},
    {0x0D00, 0x0D7F, L"ml"}, {0x0D80, 0x0DFF, L"si"}, {0x10A0, 0x10FF, L"ka"}, {0x1100, 0x11FF, L"ko"},
    {0xA700, 0xD7FF, L"ko"},
};

const wchar_t* LanguageOfScript(wchar_t unit) {
    const auto c = static_cast<char32_t>(unit);
    if (c < kScriptLanguages[0].first) return nullptr;
    for (const ScriptLanguage& script : kScriptLanguages) {
        if (c >= script.first && c <= script.last) return script.language;
    }
    return nullptr;
}

// Marks and joiners that belong to the letter before them.
bool JoinsTheLetterBefore(wchar_t unit) {
    const auto type = u_charType(static_cast<UChar32>(static_cast<char32_t>(unit)));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK ||
           unit == 0x200C || unit == 0x200D;
}

}  // namespace

std::wstring ScriptsInTheirLanguages(const std::wstring& markup, const std::string& documentLanguageTag) {
    const std::string own = PrimaryLanguage(documentLanguageTag);
    const std::wstring ownLanguage(own.begin(), own.end());
    std::wstring out;
    out.reserve(markup.size());
    const wchar_t* open = nullptr;  // the language of the run being written
    auto close = [&] {
        if (open) out += L"</voice>";
        open = nullptr;
    };
    std::size_t i = 0;
    const std::size_t n = markup.size();
    while (i < n) {
        const wchar_t unit = markup[i];
        if (unit == L'<') {  // a tag, whole, up to the '>' outside its double-quoted values
            close();
            bool quoted = false;
            for (; i < n; ++i) {
                out += markup[i];
                if (markup[i] == L'"') quoted = !quoted;
                else if (markup[i] == L'>' && !quoted) break;
            }
            ++i;
            continue;
        }
        const wchar_t* language = LanguageOfScript(unit);
        if (language && ownLanguage == language) language = nullptr;
        if (!language && open && JoinsTheLetterBefore(unit)) language = open;
        if (language != open) {
            close();
            if (language) {
                out += L"<voice xml:lang=\"";
                out += language;
                out += L"\">";
                open = language;
            }
        }
        out += unit;
        ++i;
    }
    close();
    return out;
}

}  // namespace ondixhelper
