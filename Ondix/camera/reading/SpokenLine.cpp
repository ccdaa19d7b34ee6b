/*
 * Counts a text's chunks and finds its last word's end when it is handed over, then weighs the
 * engine's reports against them through atomics, without a lock.
 */
#include "camera/reading/SpokenLine.h"

#include <cwchar>

#include "reader/speech/SpeechMarkup.h"

SpokenLine::SpokenLine(const std::wstring& text, std::int64_t offset) : readOffset(offset) {
    const std::wstring clean = ReplaceControlCharacters(text);
    if (clean.find_first_not_of(L' ') == std::wstring::npos) return;  // blanks: nothing to hear
    const std::vector<std::wstring> pieces = BuildSpeechMarkup(clean, L" ");
    const std::wstring markStart = L"<mark name='";
    for (const std::wstring& piece : pieces) {
        if (piece.empty()) continue;  // the engine queues no empty chunk
        ++chunks;
        for (std::size_t at = piece.find(markStart); at != std::wstring::npos; at = piece.find(markStart, at + 1)) {
            const std::size_t colon = piece.find(L':', at);
            if (colon == std::wstring::npos) break;
            // The number after the colon is the word's end: a name beginning 6:11 gives 11, and
            // later marks overwrite earlier ones.
            lastWordEnd = std::wcstoll(piece.c_str() + colon + 1, nullptr, 10);
        }
    }
}

void SpokenLine::Heard(std::int64_t end) {
    std::int64_t seen = heardEnd_.load();
    // Raises the stored end but never lowers it; a failed exchange reloads seen, so the comparison
    // is made again with the newer value.
    while (end > seen && !heardEnd_.compare_exchange_weak(seen, end)) {
    }
}

bool SpokenLine::EndReported() {
    const std::int64_t heard = heardEnd_.load();
    if (heard < 0) return ++unheardEnds_ >= chunks;  // every chunk ended without a sound
    const std::int64_t ends = ++ends_;
    return heard >= lastWordEnd || (chunks > 1 && ends >= chunks);
}
