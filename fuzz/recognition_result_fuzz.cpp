// Recognition results: the helper's JSON of any recogniser output parses, and the program's reader
// finds each word at its offsets in its line; any JSON at all is read without harm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include <cpprest/json.h>

#include "OndixHelper/OcrResultJson.h"
#include "camera/reading/RecognisedText.h"

namespace {

// Lines split at line feeds, words at blanks (as recognised words have none), bytes as they come.
ondixhelper::OcrResult ResultOf(const std::string& bytes) {
    ondixhelper::OcrResult result;
    std::size_t lineStart = 0;
    while (lineStart <= bytes.size()) {
        std::size_t lineEnd = bytes.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = bytes.size();
        ondixhelper::OcrLine line;
        std::size_t p = lineStart;
        while (p < lineEnd) {
            std::size_t blank = bytes.find(' ', p);
            if (blank == std::string::npos || blank > lineEnd) blank = lineEnd;
            if (blank > p) line.words.push_back({bytes.substr(p, blank - p), 1, 2, 3, 4});
            p = blank + 1;
        }
        if (!line.words.empty()) result.lines.push_back(std::move(line));
        lineStart = lineEnd + 1;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // The program reading whatever JSON a recogniser gives.
        std::error_code error;
        const web::json::value json = web::json::value::parse(bytes, error);
        if (!error) RecognisedTextFromJson(json);
        return 0;
    }
    const std::string serialized = ondixhelper::ResultToJson(ResultOf(bytes)).serialize();
    std::error_code error;
    const web::json::value parsed = web::json::value::parse(serialized, error);
    if (error) __builtin_trap();  // the helper's JSON must parse
    const auto text = RecognisedTextFromJson(parsed);
    if (!text) __builtin_trap();
    for (const RecognisedLine& line : text->lines) {
        for (const RecognisedWord& word : line.words) {
            if (word.start < 0 || word.end < word.start || static_cast<std::size_t>(word.end) > line.text.size() ||
                line.text.compare(static_cast<std::size_t>(word.start), static_cast<std::size_t>(word.end - word.start),
                                  word.text) != 0)
                __builtin_trap();
        }
    }
    return 0;
}
