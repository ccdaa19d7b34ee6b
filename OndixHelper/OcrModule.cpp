// The export of libOndixHelperOcr.so (see OcrModuleApi.h).
#include "OndixHelper/OcrModuleApi.h"

extern "C" __attribute__((visibility("default"))) ondixhelper::OcrRecognizeFn OndixHelperOcrEntry() {
    return &ondixhelper::RecognizeEncodedImage;
}
