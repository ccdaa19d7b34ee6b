// Language data for tests of what a damaged file does: the system's real eng.traineddata with a few
// blocks of random bytes (a fixed seed) in the neural network's description, which makes tesseract's
// loading end the process with an assertion.
#pragma once

#include <string>

namespace testsupport {

// The folder of the system's installed language data.
std::string SystemRecognitionDataFolder();

// Writes the damaged copy of eng.traineddata into `folder` (as eng.traineddata); false when the real
// file cannot be read.
bool WriteDamagedEnglishData(const std::string& folder);

}  // namespace testsupport
