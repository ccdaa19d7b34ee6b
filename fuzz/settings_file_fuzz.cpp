// The settings file as the configuration store reads and writes it: any bytes decode and parse, and
// what a write saves reads back the same as the document it was written from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/config/ConfigDocument.h"
#include "shell/config/ConfigTextEncoding.h"

namespace {

// Root entries, groups, a nested group, and a group alone.
const wchar_t* const kKeys[] = {L"/token", L"/deviceId", L"/Text/size", L"/Text/fontFace", L"/Magnifier/factor",
                                L"/OCR/Windows/language", L"/Reader/voice", L"/Camera/"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    // As the store reads a file: its own bytes when they are the text's UTF-8, else decoded.
    ConfigDocument document;
    if (const std::optional<std::size_t> start = ConfigFileUtf8TextStart(*bytes))
        document.parseUtf8(bytes, *start);
    else
        document.parse(DecodeConfigText(*bytes));
    document.setValue(L"/Text/size", L"60");
    document.setValue(L"/deviceId", L" {X}\t\"quoted\" \\ %HOME%");
    // As the store saves: the document then takes its lines from the saved bytes.
    const auto written = std::make_shared<const std::string>(document.utf8("\r\n"));
    if (EncodeConfigText(document.text(L"\r\n")) != *written) __builtin_trap();
    document.adoptText(written, "\r\n");
    document.setValue(L"/OCR/Windows/language", L"ko");

    ConfigDocument saved;
    saved.parse(DecodeConfigText(document.utf8("\r\n")));
    for (const wchar_t* key : kKeys) {
        if (document.value(key) != saved.value(key) || document.hasGroup(key) != saved.hasGroup(key))
            __builtin_trap();
    }
    return 0;
}
