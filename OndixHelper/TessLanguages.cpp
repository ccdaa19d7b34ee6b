/*
 * Maps tesseract data file names to language tags and picks installed data for a requested tag.
 * InstalledTessLanguages scans a folder, passes each data file's name through TagForTessCode and
 * keeps those that yield a tag. The caller holds that sorted list and hands it to ChooseTessCode,
 * which runs FindTessCode on the request first and then on the user's languages. Nothing is cached
 * here, and failure shows as an empty string or list.
 */
#include "OndixHelper/TessLanguages.h"

#include "OndixHelper/LanguageTag.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace ondixhelper {

namespace {

constexpr const char* kSuffix = ".traineddata";

// Letters, digits and underscores only, so a code that passes holds no slash or dot. The empty
// check is needed because all_of is true for an empty range.
bool IsPlainName(const std::string& code) {
    if (code.empty()) return false;
    return std::all_of(code.begin(), code.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string ScriptForSuffix(const std::string& suffix) {
    if (suffix == "sim") return "Hans";
    if (suffix == "tra") return "Hant";
    if (suffix.size() == 4 && std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isalpha(c); })) {
        std::string s = suffix;
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        return s;
    }
    return {};
}

}  // namespace

std::string TessDataDir() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // A variable set to the empty string counts as unset.
    if (prefix && *prefix) return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string TagForTessCode(const std::string& code) {
    if (!IsPlainName(code)) return {};
    std::string base = code.substr(0, code.find('_'));
    std::string rest = base.size() < code.size() ? code.substr(base.size() + 1) : std::string();
    std::string language = PrimaryLanguage(MaximizeLanguageTag(NormalizeLanguageTag(base)));
    if (language.empty()) return {};
    if (!LanguageKnown(language)) return {};
    std::string tag = language;
    std::vector<std::string> privateUse;
    size_t start = 0;
    while (!rest.empty() && start <= rest.size()) {
        size_t end = rest.find('_', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        std::string script = ScriptForSuffix(part);
        // Only the first script joins the tag, since tag equals language just until then; other
        // parts keep their order as private use. With "zh" as language, chi_sim_vert gives
        // "zh-Hans", then "zh-Hans-x-vert".
        if (!script.empty() && tag == language) tag += "-" + script;
        else if (!part.empty()) privateUse.push_back(part);
        start = end + 1;
    }
    if (!privateUse.empty()) {
        tag += "-x";
        for (const std::string& p : privateUse) tag += "-" + p;
    }
    std::string normal = NormalizeLanguageTag(tag);
    return normal;
}

std::vector<TessLanguage> InstalledTessLanguages(const std::string& dir) {
    std::vector<TessLanguage> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened gives an empty list; an error during the scan ends it and
    // keeps what was found so far.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        std::string name = path.filename().string();
        // The <= also drops a file named just ".traineddata", whose code would be empty.
        if (name.size() <= std::char_traits<char>::length(kSuffix) ||
            name.compare(name.size() - std::char_traits<char>::length(kSuffix), std::string::npos, kSuffix) != 0) {
            continue;
        }
        std::error_code fec;
        if (!std::filesystem::is_regular_file(path, fec)) continue;
        std::string code = name.substr(0, name.size() - std::char_traits<char>::length(kSuffix));
        std::string tag = TagForTessCode(code);
        if (!tag.empty()) out.push_back({code, tag});
    }
    // FindTessCode returns the first match, so this order, not the folder's, settles which of
    // several fitting entries wins.
    std::sort(out.begin(), out.end(), [](const TessLanguage& a, const TessLanguage& b) { return a.code < b.code; });
    return out;
}

std::string FindTessCode(const std::vector<TessLanguage>& installed, const std::string& tag) {
    if (tag.empty()) return {};
    for (const TessLanguage& l : installed) {
        if (strcasecmp(l.tag.c_str(), tag.c_str()) == 0) return l.code;
    }
    // Compare language and script of the expanded tags: "en-US" finds "en", "zh-TW" finds "zh-Hant".
    auto languageScript = [](const std::string& t) {
        // A tag expanded to "en-Latn-US" has its hyphens at 2 and 7, so the script is "Latn" and
        // the result "en-Latn". A second subtag that is not four characters long is no script, and
        // the language alone is compared.
        std::string full = MaximizeLanguageTag(t);
        size_t first = full.find('-');
        if (first == std::string::npos) return full;
        size_t second = full.find('-', first + 1);
        std::string script = full.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        return script.size() == 4 ? full.substr(0, first) + "-" + script : full.substr(0, first);
    };
    const std::string wanted = languageScript(tag);
    for (const TessLanguage& l : installed) {
        // Private-use variants (old spellings, vertical text) are chosen only by their own tag.
        if (l.tag.find("-x-") == std::string::npos && strcasecmp(languageScript(l.tag).c_str(), wanted.c_str()) == 0) return l.code;
    }
    // The last pass ignores script, so a request for "zh-Hant" can end with "zh-Hans" data when no
    // closer entry exists.
    const std::string language = PrimaryLanguage(tag);
    for (const TessLanguage& l : installed) {
        if (l.tag.find("-x-") == std::string::npos && PrimaryLanguage(l.tag) == language) return l.code;
    }
    return {};
}

std::string ChooseTessCode(const std::vector<TessLanguage>& installed, const std::string& requestedTag) {
    const std::string tag = NormalizeLanguageTag(requestedTag);
    if (tag.empty()) return {};
    std::string code = FindTessCode(installed, tag);
    if (!code.empty()) return code;
    // The first user language with data wins, even if it differs from the requested language.
    for (const std::string& user : UserLanguages()) {
        code = FindTessCode(installed, user);
        if (!code.empty()) return code;
    }
    return {};
}

}  // namespace ondixhelper
