// Speech markup from any text: the engine's chunks, wrapped by the helper into its document, are
// well-formed XML, and every word mark names a range of the text.
#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "OndixHelper/SpeechDocument.h"
#include "platform/core/utf8.h"
#include "reader/speech/SpeechMarkup.h"

namespace {

// Reaches OnStart through expat's user pointer. One object serves all chunks of an input, and bad
// is never reset.
struct MarkCheck {
    std::size_t textLength = 0;
    bool bad = false;
};

void OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* check = static_cast<MarkCheck*>(user);
    if (std::string(name) != "mark") return;
    // Expat passes names and values alternately, ended by a null, hence the step of two.
    for (int i = 0; attributes[i]; i += 2) {
        if (std::string(attributes[i]) != "name") continue;
        unsigned long long start = 0, end = 0;
        char rest = 0;
        // The trailing %c catches leftovers: "3:7" converts two fields and passes, "3:7x" converts
        // three and is bad. An empty range such as "4:4" is accepted.
        if (std::sscanf(attributes[i + 1], "%llu:%llu%c", &start, &end, &rest) != 2 || start > end ||
            end > check->textLength)
            check->bad = true;
    }
}

bool WellFormed(const std::string& document, MarkCheck& check) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &check);
    XML_SetStartElementHandler(parser, OnStart);
    // The last argument marks the input as complete, so an element left open is an error too.
    const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text =
        ReplaceControlCharacters(platform::fromUtf8(std::string(reinterpret_cast<const char*>(data), size)));
    MarkCheck check;
    // Marks are checked against the whole text's length, not the chunk's.
    check.textLength = text.size();
    for (const std::wstring& chunk : BuildSpeechMarkup(text, L" ")) {
        const std::string document = ondixhelper::BuildSpeechDocument("en-US", L"", chunk);
        if (!WellFormed(document, check) || check.bad) __builtin_trap();
    }
    return 0;
}
