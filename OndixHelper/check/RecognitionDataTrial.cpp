#include <unistd.h>

#include <cerrno>
#include <vector>

#include <tesseract/baseapi.h>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"

namespace ondixcheck {

namespace {

// The engine's reader of files: it reads none, so bytes that do not load are never made up for by
// a file found elsewhere on the disk.
bool ReadNoFile(const char*, std::vector<char>*) { return false; }

}  // namespace

int TryRecognitionData(const std::string& folder, const std::string& language) {
    // The helper library recognises with the neural engine only, the program's own module with
    // tesseract's default choice; both load the data as it is loaded here.
    bool loaded = false;
    for (const tesseract::OcrEngineMode mode : {tesseract::OEM_LSTM_ONLY, tesseract::OEM_DEFAULT}) {
        tesseract::TessBaseAPI engine;
        if (engine.Init(folder.c_str(), language.c_str(), mode) == 0) loaded = true;
        engine.End();
    }
    return loaded ? kCheckPassed : kCheckFailedCleanly;
}

int TryRecognitionDataInput() {
    std::vector<char> data;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(0, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kCheckFailedCleanly;
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > kRecognitionDataMaxBytes) return kCheckFailedCleanly;
        data.insert(data.end(), block, block + n);
    }
    if (data.empty()) return kCheckFailedCleanly;
    // Loaded as the recognising programs load it (see TryRecognitionData).
    bool loads = false;
    for (const tesseract::OcrEngineMode mode : {tesseract::OEM_LSTM_ONLY, tesseract::OEM_DEFAULT}) {
        tesseract::TessBaseAPI engine;
        if (engine.Init(data.data(), static_cast<int>(data.size()), "check", mode, nullptr, 0, nullptr, nullptr,
                        false, &ReadNoFile) == 0)
            loads = true;
        engine.End();
    }
    return loads ? kCheckPassed : kCheckFailedCleanly;
}

}  // namespace ondixcheck
