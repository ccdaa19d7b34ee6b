// RecognizeEncodedImage of the helper library: loads libOndixHelperOcr.so from the folder of the
// helper library itself (symbolic links resolved) at the first recognition and calls into it.
// Without the module nothing is recognised, as with missing language data.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "OndixHelper/OcrModuleApi.h"

namespace ondixhelper {

namespace {

std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return {};
    std::string path = resolved;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

OcrRecognizeFn LoadRecognizer() {
    const std::string folder = OwnFolder();
    if (folder.empty()) return nullptr;
    void* module = dlopen((folder + "/" + kOcrModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;  // kept for the life of the process once loaded
    auto entry = reinterpret_cast<OcrModuleEntryFn>(dlsym(module, kOcrModuleEntry));
    return entry ? entry() : nullptr;
}

}  // namespace

std::optional<OcrResult> RecognizeEncodedImage(const std::uint8_t* bytes, std::size_t count,
                                               const std::string& dataDir, const std::string& code) {
    static std::once_flag once;
    static OcrRecognizeFn recognize = nullptr;
    std::call_once(once, [] { recognize = LoadRecognizer(); });
    if (recognize == nullptr) return std::nullopt;
    return recognize(bytes, count, dataDir, code);
}

}  // namespace ondixhelper
