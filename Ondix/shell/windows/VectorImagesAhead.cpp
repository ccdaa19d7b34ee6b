#include "shell/windows/VectorImagesAhead.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <thread>

namespace {

std::thread loader;

// Decodes one tiny SVG picture through the image library, which loads its SVG module (once, under
// the library's own lock) and sets up the renderer. Without an SVG module nothing happens.
void LoadOnce() {
    static const char kPicture[] =
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='8' height='8'/></svg>";
    GdkPixbufLoader* pictureLoader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (!pictureLoader) return;
    gdk_pixbuf_loader_write(pictureLoader, reinterpret_cast<const guchar*>(kPicture), std::strlen(kPicture), nullptr);
    gdk_pixbuf_loader_close(pictureLoader, nullptr);
    g_object_unref(pictureLoader);
}

}  // namespace

void LoadVectorImagesAhead() {
    if (loader.joinable()) return;
    loader = std::thread(LoadOnce);
}

void FinishLoadingVectorImagesAhead() {
    if (loader.joinable()) loader.join();
}
