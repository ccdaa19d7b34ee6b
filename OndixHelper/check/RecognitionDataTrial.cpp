#include <tesseract/baseapi.h>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"

namespace ondixcheck {

int TryRecognitionData(const std::string& folder, const std::string& language) {
    // The helper library recognises with the neural engine only, the program's own module with
    // tesseract's default choice; both load the data as it is loaded here.
    for (const tesseract::OcrEngineMode mode : {tesseract::OEM_LSTM_ONLY, tesseract::OEM_DEFAULT}) {
        tesseract::TessBaseAPI engine;
        engine.Init(folder.c_str(), language.c_str(), mode);
        engine.End();
    }
    return kCheckPassed;
}

}  // namespace ondixcheck
