// Text from any application spoken through the helper's synthesiser (espeak-ng): the engine's
// first chunk of it becomes a document and speech, or a failure, and nothing else happens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OndixHelper/SpeechContext.h"
#include "platform/core/utf8.h"
#include "reader/speech/SpeechMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SpeechContext* context = ondixhelper::CreateSpeechContext();
    if (!context) __builtin_trap();  // espeak-ng's data is missing
    const std::wstring text =
        ReplaceControlCharacters(platform::fromUtf8(std::string(reinterpret_cast<const char*>(data), size)));
    const std::vector<std::wstring> chunks = BuildSpeechMarkup(text, L" ");
    if (chunks.empty()) return 0;
    std::vector<std::uint8_t> stream;
    web::json::value marks;
    ondixhelper::SynthesizeBody(*context, chunks.front(), stream, marks);
    return 0;
}
