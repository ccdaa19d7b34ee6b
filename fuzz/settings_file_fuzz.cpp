// The settings file as the configuration store reads and writes it: any bytes decode and parse, and
// what a write saves reads back the same as the document it was written from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/config/ConfigDocument.h"
#include "shell/config/ConfigTextEncoding.h"

namespace {

// Root entries, groups, a nested group, and a group alone.
const wchar_t* const kKeys[] = {L"/token", L"/deviceId", L"/Text/size", L"/Text/fontFace", L"/Magnifier/factor",
                                L"/OCR/Windows/language", L"/Reader/voice", L"/Camera/"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ConfigDocument document;
    document.parse(DecodeConfigText(bytes));
    document.setValue(L"/Text/size", L"60");
    document.setValue(L"/deviceId", L" {X}\t\"quoted\" \\ %HOME%");
    document.setValue(L"/OCR/Windows/language", L"ko");

    ConfigDocument saved;
    saved.parse(DecodeConfigText(EncodeConfigText(document.text(L"\r\n"))));
    for (const wchar_t* key : kKeys) {
        if (document.value(key) != saved.value(key) || document.hasGroup(key) != saved.hasGroup(key))
            __builtin_trap();
    }
    return 0;
}
