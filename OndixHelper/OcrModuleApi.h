// libOndixHelperOcr.so: the tesseract half of the helper library, kept apart so that a process
// that loads the helper for speech maps tesseract and its libraries only when it first recognises.
#pragma once

#include "OndixHelper/OcrEngine.h"

namespace ondixhelper {

inline constexpr const char* kOcrModuleName = "libOndixHelperOcr.so";
// The module's one export: returns RecognizeEncodedImage as the module builds it.
inline constexpr const char* kOcrModuleEntry = "OndixHelperOcrEntry";
using OcrRecognizeFn = decltype(&RecognizeEncodedImage);
using OcrModuleEntryFn = OcrRecognizeFn (*)();

}  // namespace ondixhelper
