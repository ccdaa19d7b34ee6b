// OndixCheck: tries one thing that could end the process trying it, and tells how it went by its
// exit code (CheckProgram.h). Its jobs:
//   OndixCheck audio-output                         PortAudio starts and opens the default output
//   OndixCheck recognition-data <folder> <language> tesseract loads that language's data
//   OndixCheck recognition-data-input               tesseract loads the data on the standard input
#include <cstdlib>
#include <cstring>
#include <string>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"

int main(int argc, char** argv) {
    int outcome = 2;
    if (argc == 2 && std::strcmp(argv[1], "audio-output") == 0) outcome = ondixcheck::TryAudioOutput();
    else if (argc == 4 && std::strcmp(argv[1], "recognition-data") == 0)
        outcome = ondixcheck::TryRecognitionData(argv[2], argv[3]);
    else if (argc == 2 && std::strcmp(argv[1], "recognition-data-input") == 0)
        outcome = ondixcheck::TryRecognitionDataInput();
    // Ended at once: what the libraries keep until the process ends is of no matter here, and a
    // leak report at exit (under a leak checker) would change the outcome.
    std::_Exit(outcome);
}
