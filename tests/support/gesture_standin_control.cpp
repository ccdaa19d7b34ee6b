#include "gesture_standin_control.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

std::string GestureStandin::folder(const std::string& variant) {
    // With the variable unset the folder becomes "/full", and the constructor throws unless a
    // library is there.
    const char* root = std::getenv("ONDIX_GESTURE_STANDIN");
    return std::string(root ? root : "") + "/" + variant;
}

GestureStandin::GestureStandin(const std::string& variant) {
    const std::string path = folder(variant) + "/libOndixUtil.so";
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) throw std::runtime_error("cannot open " + path);
}

GestureStandin::~GestureStandin() {
    // This drops one reference; the library stays loaded while the program holds its own.
    if (module_) dlclose(module_);
}

// Fn must match the exported signature exactly, since the cast from a bare address checks nothing.
template <class Fn>
Fn GestureStandin::bind(const char* name) {
    void* address = dlsym(module_, name);
    if (!address) throw std::runtime_error(std::string("stand-in lacks ") + name);
    return reinterpret_cast<Fn>(address);
}

void GestureStandin::reset() { bind<void (*)()>("StandinReset")(); }
void GestureStandin::setProbe(int mode) { bind<void (*)(int)>("StandinSetProbe")(mode); }
void GestureStandin::setPrimaryThrows(bool throws) { bind<void (*)(int)>("StandinSetPrimaryThrows")(throws ? 1 : 0); }
void GestureStandin::holdCreate(bool hold) { bind<void (*)(int)>("StandinHoldCreate")(hold ? 1 : 0); }
void GestureStandin::holdAnalysis(bool hold) { bind<void (*)(int)>("StandinHoldAnalysis")(hold ? 1 : 0); }

void GestureStandin::queueAnswer(int gestureClass, std::array<int, 4> first, std::array<int, 4> second, int mode) {
    // The library copies all eight ints, so the second box starts at index 4.
    int boxes[8] = {first[0], first[1], first[2], first[3], second[0], second[1], second[2], second[3]};
    bind<void (*)(int, const int*, int)>("StandinQueueAnswer")(gestureClass, boxes, mode);
}

int GestureStandin::analyses() { return bind<int (*)()>("StandinAnalyses")(); }
bool GestureStandin::analysing() { return bind<int (*)()>("StandinAnalysing")() != 0; }

GestureStandin::Image GestureStandin::lastImage() {
    Image image;
    bind<void (*)(int*, int*, int*, unsigned long long*)>("StandinLastImage")(&image.rows, &image.cols, &image.type,
                                                                              &image.checksum);
    auto copy = bind<std::size_t (*)(unsigned char*, std::size_t)>("StandinLastPixels");
    // The null call just returns the size. Each call locks separately, so the fields agree only if
    // no analysis runs in between.
    image.pixels.resize(copy(nullptr, 0));
    copy(image.pixels.data(), image.pixels.size());
    return image;
}

std::string GestureStandin::events() {
    auto copy = bind<std::size_t (*)(char*, std::size_t)>("StandinEvents");
    // The extra byte holds the terminating zero: "probe,primary" needs 14 bytes and is cut back to
    // 13.
    std::string text(copy(nullptr, 0) + 1, '\0');
    copy(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

}  // namespace testsupport
