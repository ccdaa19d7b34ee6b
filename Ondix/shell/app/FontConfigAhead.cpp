#include "shell/app/FontConfigAhead.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace {

std::thread reader;

}  // namespace

void LoadFontConfigAhead() {
    if (reader.joinable()) return;
    // The library keeps one current configuration for the process; when two threads make it at
    // once, it keeps one and frees the other.
    reader = std::thread([] { FcInit(); });
}

void FinishLoadingFontConfigAhead() {
    if (reader.joinable()) reader.join();
}
