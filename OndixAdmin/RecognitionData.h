// Whether a file is text-recognition data that the recognition engine loads: what a language file
// must be before it replaces the installed one (an error page sent with status 200 is not). The
// bytes are loaded by OndixCheck from the program folder in a child of its own, which as root runs
// as a user id of its own for the run (CheckUser.h; no groups, no new privileges), from a copy of
// the program that user may not read, in a session of its own, with a memory limit; this process
// never loads tesseract.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

// The most a recognition data file may hold.
constexpr std::size_t kRecognitionDataMaxBytes = std::size_t(256) << 20;

// The open file (any access) holds recognition data that loads in OndixCheck, run from the open
// program folder `programFolder` (where it must be root's alone when this process is root).
bool IsRecognitionData(int descriptor, int programFolder);

// For the test build only: given the process id of each check once it ended, before it is reaped.
void SetRecognitionCheckObserver(std::function<void(pid_t)> observer);

// For the test build only: the longest a check may take (else it is killed and the file refused).
void SetRecognitionCheckTime(std::chrono::milliseconds time);
