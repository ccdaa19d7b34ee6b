// The recognition result as the JSON value and the text the exports return.
#pragma once

#include "OndixHelper/OcrEngine.h"

#include <cpprest/json.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ondixhelper {

// A line's text: its words joined by single blanks.
std::wstring LineText(const OcrLine& line);

// The whole text: the lines' texts joined by single blanks.
std::wstring ResultText(const OcrResult& result);

// {"text", "lines": [{"text", "words": [{"text", "x", "y", "width", "height", "start", "end"}]}]};
// "lines" only when there is a line, "words" only when the line has a word, "start" and "end"
// only for words that have a span of the same index in their line's text.
web::json::value ResultToJson(const OcrResult& result);

}  // namespace ondixhelper
