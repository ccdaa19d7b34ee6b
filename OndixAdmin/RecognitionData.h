// Whether a file is text-recognition data that the recognition engine loads: what a language file
// must be before it replaces the installed one (an error page sent with status 200 is not).
#pragma once

#include <cstddef>

// The most a recognition data file may hold.
constexpr std::size_t kRecognitionDataMaxBytes = std::size_t(256) << 20;

// The open file (any access) holds recognition data that loads.
bool IsRecognitionData(int descriptor);
