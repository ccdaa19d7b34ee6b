// A stand-in for the gesture library libOndixUtil.so, for tests only. It recognises nothing: every
// frame gets class 0 unless the test scripts answers (class and boxes) or failures (the probe or the
// first creator throwing an int, the analysis throwing cv::Exception or giving no record). It
// records what it was given (size, type, checksum, a copy of the pixels) and the order of calls.
// Built twice: complete, and without GestureRelease (a library lacking an export).
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace {

struct Answer {
    int gestureClass = 0;
    int boxes[8] = {};
    int mode = 0;  // 0 a record, 1 no record, 2 a record and then cv::Exception
};

// The handle's first pointer-sized field points at the record of the last frame.
struct Handle {
    void* result = nullptr;
    unsigned char record[100] = {};
    const char* kind = "";
};

std::mutex mutex;
std::condition_variable changed;
int probeMode = 1;  // 0 false, 1 true, 2 throws an int
bool primaryThrows = false;
bool holdCreate = false;
bool holdAnalysis = false;
bool analysing = false;
std::deque<Answer> answers;
int analyses = 0;
int lastRows = 0, lastCols = 0, lastType = -1;
std::uint64_t lastChecksum = 0;
std::vector<unsigned char> lastPixels;
std::string events;

void Event(const std::string& name) {
    if (!events.empty()) events += ",";
    events += name;
}

void Put(unsigned char* record, int offset, int value) { std::memcpy(record + offset, &value, sizeof value); }

}  // namespace

extern "C" {

bool GestureProbe() {
    std::unique_lock<std::mutex> lock(mutex);
    Event("probe");
    changed.notify_all();
    changed.wait(lock, [] { return !holdCreate; });
    if (probeMode == 2) throw 7;
    return probeMode == 1;
}

void* GestureCreatePrimary() {
    std::lock_guard<std::mutex> lock(mutex);
    Event("primary");
    if (primaryThrows) throw 3;
    auto* handle = new Handle;
    handle->kind = "primary";
    return handle;
}

void* GestureCreateFallback() {
    std::lock_guard<std::mutex> lock(mutex);
    Event("fallback");
    auto* handle = new Handle;
    handle->kind = "fallback";
    return handle;
}

void GestureAnalyzeFrame(void* opaque, cv::Mat* image) {
    auto* handle = static_cast<Handle*>(opaque);
    Answer answer;
    {
        std::unique_lock<std::mutex> lock(mutex);
        Event("analyze");
        analysing = true;
        ++analyses;
        lastRows = image->rows;
        lastCols = image->cols;
        lastType = image->type();
        lastPixels.clear();
        std::uint64_t sum = 0;
        for (int y = 0; y < image->rows; ++y) {
            const unsigned char* row = image->ptr<unsigned char>(y);
            const std::size_t bytes = static_cast<std::size_t>(image->cols) * image->elemSize();
            lastPixels.insert(lastPixels.end(), row, row + bytes);
            for (std::size_t i = 0; i < bytes; ++i) sum = sum * 31 + row[i];
        }
        lastChecksum = sum;
        changed.notify_all();
        changed.wait(lock, [] { return !holdAnalysis; });
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        analysing = false;
        Event("analyzed");
        changed.notify_all();
    }
    if (answer.mode == 1) {
        handle->result = nullptr;
        return;
    }
    std::memset(handle->record, 0, sizeof handle->record);
    Put(handle->record, 64, answer.gestureClass);
    for (int i = 0; i < 8; ++i) Put(handle->record, 68 + 4 * i, answer.boxes[i]);
    handle->result = handle->record;
    if (answer.mode == 2) CV_Error(cv::Error::StsError, "scripted analysis failure");
}

#ifndef STANDIN_WITHOUT_RELEASE
void GestureRelease(void* opaque) {
    std::lock_guard<std::mutex> lock(mutex);
    Event(opaque ? std::string("release ") + static_cast<Handle*>(opaque)->kind : "release null");
    delete static_cast<Handle*>(opaque);
}
#endif

// Scripting and records, for the tests.
void StandinReset() {
    std::lock_guard<std::mutex> lock(mutex);
    probeMode = 1;
    primaryThrows = false;
    holdCreate = holdAnalysis = false;
    answers.clear();
    analyses = 0;
    lastRows = lastCols = 0;
    lastType = -1;
    lastChecksum = 0;
    lastPixels.clear();
    events.clear();
    changed.notify_all();
}

void StandinSetProbe(int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    probeMode = mode;
}

void StandinSetPrimaryThrows(int throws) {
    std::lock_guard<std::mutex> lock(mutex);
    primaryThrows = throws != 0;
}

void StandinHoldCreate(int hold) {
    std::lock_guard<std::mutex> lock(mutex);
    holdCreate = hold != 0;
    changed.notify_all();
}

void StandinHoldAnalysis(int hold) {
    std::lock_guard<std::mutex> lock(mutex);
    holdAnalysis = hold != 0;
    changed.notify_all();
}

void StandinQueueAnswer(int gestureClass, const int* boxes, int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    Answer answer;
    answer.gestureClass = gestureClass;
    if (boxes) std::memcpy(answer.boxes, boxes, sizeof answer.boxes);
    answer.mode = mode;
    answers.push_back(answer);
}

int StandinAnalyses() {
    std::lock_guard<std::mutex> lock(mutex);
    return analyses;
}

int StandinAnalysing() {
    std::lock_guard<std::mutex> lock(mutex);
    return analysing ? 1 : 0;
}

void StandinLastImage(int* rows, int* cols, int* type, unsigned long long* checksum) {
    std::lock_guard<std::mutex> lock(mutex);
    *rows = lastRows;
    *cols = lastCols;
    *type = lastType;
    *checksum = lastChecksum;
}

std::size_t StandinLastPixels(unsigned char* out, std::size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex);
    if (out && capacity >= lastPixels.size()) std::memcpy(out, lastPixels.data(), lastPixels.size());
    return lastPixels.size();
}

std::size_t StandinEvents(char* out, std::size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex);
    if (out && capacity > events.size()) std::memcpy(out, events.c_str(), events.size() + 1);
    return events.size();
}

}  // extern "C"
