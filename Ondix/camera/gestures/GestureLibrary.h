// The gesture-recognition library libOndixUtil.so (not part of this program): opened by absolute
// path from the program folder, its five functions bound by name when it is opened. A library that
// lacks one of them counts as not loadable.
#pragma once

#include <memory>
#include <string>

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

    // <program folder>/libOndixUtil.so.
    static std::string DefaultPath();
    // Opens the library at an absolute path and binds all five functions; null when the file is
    // missing, cannot be loaded or lacks a function. A loaded library stays loaded until the
    // process ends, as its threads and handles may outlive our use of it.
    static std::unique_ptr<GestureLibrary> Load(const std::string& path = DefaultPath());

    ProbeFn probe = nullptr;
    CreateFn createPrimary = nullptr;
    CreateFn createFallback = nullptr;
    AnalyzeFn analyzeFrame = nullptr;
    ReleaseFn release = nullptr;

private:
    GestureLibrary() = default;
};
