/*
 * Loads the image module and then the gesture library from one absolute folder and resolves their
 * functions by name. A non-null result means every function pointer is set, so GestureBridge calls
 * them without checks.
 */
#include "camera/gestures/GestureLibrary.h"

#include <dlfcn.h>

#include "platform/core/paths.h"

const char* const kGestureLibraryName = "libOndixUtil.so";

std::string GestureLibrary::ProgramFolder() { return platform::paths()->programFolder(); }

std::unique_ptr<GestureLibrary> GestureLibrary::Load(const std::string& folder) {
    // An absolute path only: neither library is ever looked up along a search path.
    if (folder.empty() || folder[0] != '/') return nullptr;
    const std::string imagePath = folder + "/" + kGestureImageModuleName;
    // RTLD_NOW resolves undefined functions here, so an unmet dependency fails the load and not a
    // later analysis. RTLD_LOCAL keeps the symbols out of the lookup of libraries loaded
    // afterwards.
    void* image = dlopen(imagePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) return nullptr;
    std::unique_ptr<GestureLibrary> library(new GestureLibrary());
    library->analyzeImage = reinterpret_cast<GestureAnalyzeImageFn>(dlsym(image, "OndixGestureAnalyzeImage"));
    if (!library->analyzeImage) return nullptr;  // the module stays loaded; it holds no state

    const std::string path = folder + "/" + kGestureLibraryName;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    library->probe = reinterpret_cast<ProbeFn>(dlsym(module, GestureExport::Probe));
    library->createPrimary = reinterpret_cast<CreateFn>(dlsym(module, GestureExport::CreatePrimary));
    library->createFallback = reinterpret_cast<CreateFn>(dlsym(module, GestureExport::CreateFallback));
    library->analyzeFrame = reinterpret_cast<AnalyzeFn>(dlsym(module, GestureExport::AnalyzeFrame));
    library->release = reinterpret_cast<ReleaseFn>(dlsym(module, GestureExport::Release));
    // One missing function rejects the whole library, which is closed again.
    if (!library->probe || !library->createPrimary || !library->createFallback || !library->analyzeFrame ||
        !library->release) {
        dlclose(module);
        return nullptr;
    }
    // The dlopen handles are not stored in the object, so both libraries stay loaded.
    return library;
}
