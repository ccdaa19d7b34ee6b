// Tesseract in the program: the language data folder is found here; the engine itself lives in the
// module libOndixTesseract.so, loaded by absolute path from the program folder at the first
// recognition, so that the start of the program does not load tesseract and its libraries.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/log.h>

#include "features/recognition/ScreenTextRecognition.h"
#include "features/recognition/TesseractModuleApi.h"
#include "platform/core/paths.h"

namespace {

// Debian's tesseract data folders, newest first.
const char* const kSystemDataFolders[] = {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"};

// The parts of a language string ("kor+eng"); empty when one of them is not a plain data name.
std::vector<std::string> LanguageCodes(const std::string& language) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = language.find('+', start);
        std::string code = language.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (code.empty()) return {};
        for (char c : code) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!plain) return {};
        }
        codes.push_back(std::move(code));
        if (end == std::string::npos) return codes;
        start = end + 1;
    }
}

bool IsFile(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HoldsAll(const std::string& folder, const std::vector<std::string>& codes) {
    if (folder.empty() || folder.front() != '/') return false;
    for (const std::string& code : codes)
        if (!IsFile(folder + "/" + code + ".traineddata")) return false;
    return true;
}

// The module's entry, loaded once and kept; null when it cannot be loaded (logged once).
TesseractRecognizeFn ModuleEntry() {
    static const TesseractRecognizeFn entry = [] () -> TesseractRecognizeFn {
        const std::string path = platform::paths()->programFolder() + "/" + kTesseractModuleName;
        void* handle = path[0] == '/' ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!handle) {
            const char* why = ::dlerror();
            wxLogInfo("Tesseract cannot be loaded: %s", why ? why : path.c_str());
            return nullptr;
        }
        return reinterpret_cast<TesseractRecognizeFn>(::dlsym(handle, "OndixTesseractRecognize"));
    }();
    return entry;
}

}  // namespace

std::string TesseractDataFolder(const std::string& language) {
    const std::vector<std::string> codes = LanguageCodes(language);
    if (codes.empty()) return {};
    std::vector<std::string> folders;
    const std::string program = platform::paths()->programFolder();
    if (!program.empty()) folders.push_back(program + "/tessdata");
    if (const char* prefix = std::getenv("TESSDATA_PREFIX")) folders.emplace_back(prefix);
    for (const char* system : kSystemDataFolders) folders.emplace_back(system);
    for (std::string& folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (HoldsAll(folder, codes)) return folder;
    }
    return {};
}

std::wstring TesseractRecognize(const std::uint8_t* bytes, std::uint32_t count, const std::string& language) {
    const std::string folder = TesseractDataFolder(language);
    const TesseractRecognizeFn recognize = folder.empty() ? nullptr : ModuleEntry();
    std::wstring text;
    if (recognize) recognize(bytes, count, language, folder, &text, nullptr);
    return text;
}

web::json::value TesseractRecognizeJson(const std::uint8_t* bytes, std::uint32_t count, const std::string& language) {
    const std::string folder = TesseractDataFolder(language);
    const TesseractRecognizeFn recognize = folder.empty() ? nullptr : ModuleEntry();
    web::json::value result = web::json::value::null();
    if (recognize) recognize(bytes, count, language, folder, nullptr, &result);
    return result;
}
