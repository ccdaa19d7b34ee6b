// The installed tesseract language data and the choice of data for a language tag.
#pragma once

#include <string>
#include <vector>

namespace ondixhelper {

struct TessLanguage {
    std::string code;  // file name without ".traineddata": "eng", "chi_sim"
    std::string tag;   // BCP 47: "en", "zh-Hans"
};

// TESSDATA_PREFIX when set (as tesseract reads it), else the system's tesseract data folder.
std::string TessDataDir();

// The BCP 47 tag for a tesseract data name ("eng" -> "en", "chi_sim" -> "zh-Hans",
// "spa_old" -> "es-x-old"); empty when the name is no language (osd, equ) or unknown.
std::string TagForTessCode(const std::string& code);

// The language data files in `dir` that name a language, sorted by file name.
std::vector<TessLanguage> InstalledTessLanguages(const std::string& dir);

// The installed data that recognises `tag`: the one with that tag, else one of the same language
// and script, else one of the same language; empty when none. Only names listed in `installed`
// can come back, so the result is always a plain file name of existing data.
std::string FindTessCode(const std::vector<TessLanguage>& installed, const std::string& tag);

// The data to recognise with for a caller's tag: the tag's own data, else the data of the user's
// languages; empty when the tag is malformed or no data fits.
std::string ChooseTessCode(const std::vector<TessLanguage>& installed, const std::string& requestedTag);

}  // namespace ondixhelper
