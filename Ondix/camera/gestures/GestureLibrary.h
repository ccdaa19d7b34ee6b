// The gesture-recognition library libOndixUtil.so (not part of this program): opened by absolute
// path from the program folder, its five functions bound by name when it is opened. A library that
// lacks one of them counts as not loadable. The program's gesture image module, which hands frames
// to it as OpenCV images, is opened from the same folder at the same time.
#pragma once

#include <memory>
#include <string>

#include "camera/gestures/GestureImageModuleApi.h"

extern const char* const kGestureLibraryName;  // "libOndixUtil.so"

// The library's exports, by role.
namespace GestureExport {
constexpr const char* Probe = "GestureProbe";
constexpr const char* CreatePrimary = "GestureCreatePrimary";
constexpr const char* CreateFallback = "GestureCreateFallback";
constexpr const char* AnalyzeFrame = "GestureAnalyzeFrame";
constexpr const char* Release = "GestureRelease";
}  // namespace GestureExport

class GestureLibrary {
public:
    using ProbeFn = bool (*)();
    using CreateFn = void* (*)();
    // (analysis handle, pointer to a cv::Mat of 8-bit BGR pixels); may throw cv::Exception.
    using AnalyzeFn = void (*)(void*, void*);
    using ReleaseFn = void (*)(void*);

    // Opens <folder>/libOndixUtil.so and binds all five functions, and <folder>/
    // libOndixGestureImage.so; null when either is missing, cannot be loaded or lacks a function.
    // The folder must be absolute. Loaded libraries stay loaded until the process ends, as the
    // gesture library's threads and handles may outlive our use of it.
    static std::unique_ptr<GestureLibrary> Load(const std::string& folder = ProgramFolder());
    static std::string ProgramFolder();

    ProbeFn probe = nullptr;
    CreateFn createPrimary = nullptr;
    CreateFn createFallback = nullptr;
    AnalyzeFn analyzeFrame = nullptr;
    ReleaseFn release = nullptr;
    GestureAnalyzeImageFn analyzeImage = nullptr;  // of the gesture image module

private:
    GestureLibrary() = default;
};
