#include <dlfcn.h>

#include <mutex>

#include "platform/core/paths.h"
#include "platform/real/camera/video_stream.h"

namespace platform {

namespace {

// The module's entry point, loaded on first use and kept; a failed load is tried again next time.
VideoStreamOpenFn moduleEntry() {
    static std::mutex mutex;
    static VideoStreamOpenFn entry = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (entry) return entry;
    const std::string path = paths()->programFolder() + "/" + kVideoModuleName;
    if (path[0] != '/') return nullptr;  // only ever by absolute path
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    entry = reinterpret_cast<VideoStreamOpenFn>(::dlsym(handle, "OndixVideoStreamOpen"));
    if (!entry) ::dlclose(handle);
    return entry;
}

}  // namespace

std::unique_ptr<VideoStream> openVideoStream(const std::string& path, VideoStream::Source source) {
    VideoStreamOpenFn open = moduleEntry();
    if (!open) return nullptr;
    return std::unique_ptr<VideoStream>(open(path, static_cast<int>(source)));
}

}  // namespace platform
