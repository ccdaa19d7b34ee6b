/*
 * Turns a recognition result into plain text and into JSON. Both rest on LineText: ResultText
 * joins its lines, and ResultToJson cuts the same text into spans to tell where the words lie in
 * it. The texts are wide strings while they are joined and become UTF-8 when they enter the JSON.
 */
#include "OndixHelper/OcrResultJson.h"

#include "platform/core/text_spans.h"
#include "platform/core/utf8.h"

namespace ondixhelper {

std::wstring LineText(const OcrLine& line) {
    std::wstring text;
    for (const OcrWord& word : line.words) {
        if (!text.empty()) text += L' ';
        text += platform::fromUtf8(word.text);
    }
    return text;
}

std::wstring ResultText(const OcrResult& result) {
    std::wstring text;
    for (const OcrLine& line : result.lines) {
        // The lines "ab cd" and "ef" give "ab cd ef", so the line breaks can only be seen in the
        // JSON's "lines".
        if (!text.empty()) text += L' ';
        text += LineText(line);
    }
    return text;
}

web::json::value ResultToJson(const OcrResult& result) {
    web::json::value json = web::json::value::object();
    json[U("text")] = web::json::value::string(platform::toUtf8(ResultText(result)));
    // A picture without text still gives an object, with an empty "text", which a caller can tell
    // from the null of a failed recognition.
    if (result.lines.empty()) return json;

    web::json::value lines = web::json::value::array(result.lines.size());
    for (std::size_t k = 0; k < result.lines.size(); ++k) {
        const OcrLine& line = result.lines[k];
        const std::wstring text = LineText(line);
        // The spans must come from the very text stored for this line, since "start" and "end"
        // refer to it and not to the whole result's text.
        const std::vector<platform::TextSpan> spans = platform::blankSeparatedSpans(text);
        web::json::value lineJson = web::json::value::object();
        lineJson[U("text")] = web::json::value::string(platform::toUtf8(text));
        if (!line.words.empty()) {
            web::json::value words = web::json::value::array(line.words.size());
            for (std::size_t i = 0; i < line.words.size(); ++i) {
                const OcrWord& word = line.words[i];
                web::json::value w = web::json::value::object();
                // As the line's text has it: invalid UTF-8 from the recogniser would make JSON
                // that does not parse.
                w[U("text")] = web::json::value::string(platform::toUtf8(platform::fromUtf8(word.text)));
                w[U("x")] = web::json::value::number(static_cast<double>(word.x));
                w[U("y")] = web::json::value::number(static_cast<double>(word.y));
                w[U("width")] = web::json::value::number(static_cast<double>(word.width));
                w[U("height")] = web::json::value::number(static_cast<double>(word.height));
                // Words and spans are paired by index alone, so the blank that LineText joins with
                // must be one that the spans are cut at.
                if (i < spans.size()) {
                    w[U("start")] = web::json::value::number(static_cast<uint64_t>(spans[i].start));
                    w[U("end")] = web::json::value::number(static_cast<uint64_t>(spans[i].end));
                }
                words[i] = std::move(w);
            }
            lineJson[U("words")] = std::move(words);
        }
        lines[k] = std::move(lineJson);
    }
    json[U("lines")] = std::move(lines);
    return json;
}

}  // namespace ondixhelper
