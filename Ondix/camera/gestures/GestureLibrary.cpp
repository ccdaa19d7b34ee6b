#include "camera/gestures/GestureLibrary.h"

#include <dlfcn.h>

#include "platform/core/paths.h"

const char* const kGestureLibraryName = "libOndixUtil.so";

std::string GestureLibrary::DefaultPath() {
    return platform::paths()->programFolder() + "/" + kGestureLibraryName;
}

std::unique_ptr<GestureLibrary> GestureLibrary::Load(const std::string& path) {
    // An absolute path only: the library is never looked up along a search path.
    if (path.empty() || path[0] != '/') return nullptr;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    std::unique_ptr<GestureLibrary> library(new GestureLibrary());
    library->probe = reinterpret_cast<ProbeFn>(dlsym(module, GestureExport::Probe));
    library->createPrimary = reinterpret_cast<CreateFn>(dlsym(module, GestureExport::CreatePrimary));
    library->createFallback = reinterpret_cast<CreateFn>(dlsym(module, GestureExport::CreateFallback));
    library->analyzeFrame = reinterpret_cast<AnalyzeFn>(dlsym(module, GestureExport::AnalyzeFrame));
    library->release = reinterpret_cast<ReleaseFn>(dlsym(module, GestureExport::Release));
    if (!library->probe || !library->createPrimary || !library->createFallback || !library->analyzeFrame ||
        !library->release) {
        dlclose(module);
        return nullptr;
    }
    return library;
}
