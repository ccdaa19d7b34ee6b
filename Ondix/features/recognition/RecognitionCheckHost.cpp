/*
 * Answers the recognition modules' question from a count kept for each thread, and turns their
 * reports into messages. Each report is first entered in a process-wide record, so that repeats
 * end there before any text is built.
 */
#include "features/recognition/RecognitionCheckHost.h"

#include <atomic>
#include <mutex>
#include <set>

#include "OndixApp.h"
#include "features/common/Translated.h"
#include "features/recognition/IsoLanguageCode.h"
#include "features/recognition/ScreenTextRecognition.h"

namespace {

// A count, not a flag, so scopes can nest: with two alive it is 2, and when the inner one ends it
// is 1, which still forbids waiting.
thread_local int withoutWaiting = 0;

std::mutex toldMutex;
std::set<std::string>& Told() {
    static auto* told = new std::set<std::string>;  // used to the process's end (checks may end late)
    return *told;
}

}  // namespace

WithoutWaitingForDataChecks::WithoutWaitingForDataChecks() { ++withoutWaiting; }
WithoutWaitingForDataChecks::~WithoutWaitingForDataChecks() { --withoutWaiting; }

wxString DamagedRecognitionDataNotice(const std::string& language) {
    // "chi_sim" names Chinese; ICU knows the language part.
    const std::u16string name = LanguageDisplayName(language.substr(0, language.find('_')), InterfaceLanguage());
    std::wstring shown;
    for (char16_t c : name) shown += static_cast<wchar_t>(c);
    if (shown.empty()) shown = wxString::FromUTF8(language).ToStdWstring();
    return wxString::Format(Translated(wxTRANSLATE("인식자료손상s")), wxString(shown));
}

wxString MissingRecognitionCheckNotice() { return Translated(wxTRANSLATE("인식검사없음")); }

extern "C" __attribute__((visibility("default"), used)) int OndixRecognitionCheckMayWait() {
    return withoutWaiting == 0 ? 1 : 0;
}

extern "C" __attribute__((visibility("default"), used)) void OndixRecognitionDataDamaged(const char* language) {
    if (!language) return;
    {
        // The lock covers only the lookup and ends before the message is shown, so a slow message
        // does not hold up reports from other threads.
        std::lock_guard<std::mutex> lock(toldMutex);
        if (!Told().insert(language).second) return;
    }
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(DamagedRecognitionDataNotice(language), false);
}

extern "C" __attribute__((visibility("default"), used)) void OndixRecognitionCheckMissing() {
    static std::atomic<bool> told{false};
    // The exchange returns the former value in one step, so of several threads arriving together
    // just one goes on.
    if (told.exchange(true)) return;
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(MissingRecognitionCheckNotice(), false);
}
