// OndixCheck: tries one thing that could end the process trying it, and tells how it went by its
// exit code (CheckProgram.h). Its jobs:
//   OndixCheck audio-output                         PortAudio starts and opens the default output
//   OndixCheck recognition-data <folder> <language> tesseract loads that language's data
#include <cstring>
#include <string>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "audio-output") == 0) return ondixcheck::TryAudioOutput();
    if (argc == 4 && std::strcmp(argv[1], "recognition-data") == 0)
        return ondixcheck::TryRecognitionData(argv[2], argv[3]);
    return 2;
}
