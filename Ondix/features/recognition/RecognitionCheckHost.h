// How this program meets the checks of language data that the recognition modules make before they
// load a file (OndixHelper/check/RecognitionDataGate.h): a reading never waits for a check (it reads
// without recognition meanwhile), and a damaged language file, or a check program that is missing,
// is told to the user once a session.
#pragma once

#include <string>

#include <wx/string.h>

// While one lives on a thread, recognitions on that thread do not wait for a check whose verdict
// is not known yet.
class WithoutWaitingForDataChecks {
public:
    WithoutWaitingForDataChecks();
    ~WithoutWaitingForDataChecks();
    WithoutWaitingForDataChecks(const WithoutWaitingForDataChecks&) = delete;
    WithoutWaitingForDataChecks& operator=(const WithoutWaitingForDataChecks&) = delete;
};

// The translated notice that the data of `language` (a tesseract data name: "eng") is damaged,
// naming the language in the interface's language.
wxString DamagedRecognitionDataNotice(const std::string& language);

// The translated notice that language data cannot be checked (OndixCheck is missing from the
// program folder), so recognition with tesseract is off.
wxString MissingRecognitionCheckNotice();

// The modules' side, exported from the program (looked up by name):
extern "C" {
// 0 while the calling thread must not wait for a check.
int OndixRecognitionCheckMayWait();
// A language's data was found damaged: the user is told, once a session for each language.
void OndixRecognitionDataDamaged(const char* language);
// The check of language data could not be run: the user is told, once a session.
void OndixRecognitionCheckMissing();
}
