// Text that espeak-ng 1.51 cannot take, spoken through the real helper under valgrind's memcheck.
// The synthesiser reads memory it has already freed when, outside a voice of their language, some
// characters of the scripts it reads with another language's rules reach it: digits, unassigned code
// points and a few signs of Greek, Indic, Sinhala, Georgian and old Hangul text. That read happens
// inside espeak-ng, which is not built with
// AddressSanitizer and so is not watched by it; memcheck watches every read of the process.
// gtest before cpprest, whose json.h defines a macro U.
#include <gtest/gtest.h>

#include "helper_library.h"
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kChildVariable = "ONDIX_SPEECH_MEMCHECK_CHILD";

// Every Tamil digit, every code point of the block that Unicode leaves unassigned, the digits of the
// other scripts and signs of each kind that do it, and the two code points that XML does not allow,
// in words of text around them.
std::vector<std::wstring> TextsFromOtherApplications() {
    std::wstring digits, unassigned;
    for (wchar_t c = 0x0BE6; c <= 0x0BEF; ++c) digits += c;
    for (wchar_t c : {0x0B80, 0x0B81, 0x0B84, 0x0B8B, 0x0B91, 0x0B96, 0x0B9B, 0x0B9D, 0x0BA0, 0x0BA5, 0x0BAB,
                      0x0BBA, 0x0BC3, 0x0BC9, 0x0BCE, 0x0BD1, 0x0BD8, 0x0BE5, 0x0BFB, 0x0BFF}) {
        unassigned += c;
        unassigned += L' ';
    }
    return {L"\u0BEF",
            L"page " + digits + L" of it",
            L"a " + unassigned + L"b",
            L"x\uFFFEy\uFFFF",
            L"page \u0BE6\u0AEF \u0B80 &y",  // two scripts' digits in one word
            L"a \u10BA\u10F9 b \u10FB BQ S\u10AF\u10F2U",  // letters the word's language does not know
            L"\u09E9 \u0A69 \u0CE9 \u0D69 \u0DE9 and \u0380\u0384 \u09F2 \u0A76 \u0AF0 \u0C84 \u0D04 \u10C6 \u1180 \u11FF"};
}

}  // namespace

TEST(SpeechUnderMemcheck, TextFromOtherApplicationsCausesNoInvalidRead) {
    if (std::getenv(kChildVariable)) {
        // The process valgrind watches: speak each text and end.
        ASSERT_TRUE(Helper().ok()) << Helper().error;
        SpeechContext* handle = Helper().InitTTS();
        ASSERT_NE(handle, nullptr);
        int spoken = 0;
        Helper().SetCallback(handle, [&](std::uint64_t count, const void*, std::int64_t, web::json::value) {
            if (count > 0) ++spoken;
        });
        for (const std::wstring& text : TextsFromOtherApplications()) Helper().Speak(handle, text, 0);
        Helper().CleanUp(handle);
        EXPECT_EQ(spoken, 7);
        return;
    }
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
    const std::string filter = "--gtest_filter=SpeechUnderMemcheck.TextFromOtherApplicationsCausesNoInvalidRead";
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const testsupport::ProcessResult run =
        testsupport::runProcess({"/usr/bin/env", "valgrind", "--quiet", "--error-exitcode=99", "--leak-check=no",
                                 self, filter},
                                std::chrono::seconds(240), {std::string(kChildVariable) + "=1"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}
