// Drives the stand-in gesture library from a test: the same file the program loads, opened once
// more in the test, so that the test scripts answers and reads what the library was given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class GestureStandin {
public:
    // The folder holding the stand-in ("full", or "without-release" lacking one function), to be
    // used as the program folder.
    static std::string folder(const std::string& variant = "full");

    explicit GestureStandin(const std::string& variant = "full");
    ~GestureStandin();

    void reset();
    void setProbe(int mode);  // 0 false, 1 true, 2 throws an int
    void setPrimaryThrows(bool throws);
    void holdCreate(bool hold);    // the probe waits while set
    void holdAnalysis(bool hold);  // each analysis waits while set
    // One scripted answer for the next analysis: class, first box, second box; mode 0 a record,
    // 1 no record, 2 a record and then cv::Exception.
    void queueAnswer(int gestureClass, std::array<int, 4> first = {}, std::array<int, 4> second = {}, int mode = 0);

    int analyses();
    bool analysing();
    struct Image {
        int rows = 0;
        int cols = 0;
        int type = -1;
        unsigned long long checksum = 0;
        std::vector<unsigned char> pixels;  // rows of cols x 3 bytes
    };
    Image lastImage();
    // The calls in order: "probe", "primary", "fallback", "analyze", "analyzed", "release KIND".
    std::string events();

private:
    void* module_ = nullptr;
    template <class Fn>
    Fn bind(const char* name);
};

}  // namespace testsupport
