#include "camera/reading/RecognisedText.h"

#include <cpprest/json.h>

#include "platform/core/utf8.h"

namespace {

std::wstring StringField(const web::json::value& object, const char* name, bool* present = nullptr) {
    if (present) *present = false;
    if (!object.is_object() || !object.has_string_field(name)) return {};
    if (present) *present = true;
    return platform::fromUtf8(object.at(name).as_string());
}

double NumberField(const web::json::value& object, const char* name) {
    if (!object.has_number_field(name)) return 0;
    return object.at(name).as_double();
}

std::int64_t IntegerField(const web::json::value& object, const char* name) {
    if (!object.has_number_field(name)) return 0;
    const web::json::number& n = object.at(name).as_number();
    if (n.is_int64()) return n.to_int64();
    if (n.is_uint64()) return static_cast<std::int64_t>(n.to_uint64());
    return static_cast<std::int64_t>(object.at(name).as_double());
}

}  // namespace

std::shared_ptr<const RecognisedText> RecognisedTextFromJson(const web::json::value& result) {
    if (!result.is_object()) return nullptr;
    auto text = std::make_shared<RecognisedText>();
    text->text = StringField(result, "text");
    if (!result.has_array_field("lines")) return text;
    text->hasLines = true;
    for (const web::json::value& item : result.at("lines").as_array()) {
        RecognisedLine line;
        line.text = StringField(item, "text", &line.hasText);
        if (item.is_object() && item.has_array_field("words")) {
            line.hasWords = true;
            for (const web::json::value& w : item.at("words").as_array()) {
                if (!w.is_object()) {
                    line.words.push_back({});
                    continue;
                }
                RecognisedWord word;
                word.text = StringField(w, "text");
                word.x = NumberField(w, "x");
                word.y = NumberField(w, "y");
                word.width = NumberField(w, "width");
                word.height = NumberField(w, "height");
                word.start = IntegerField(w, "start");
                word.end = IntegerField(w, "end");
                line.words.push_back(std::move(word));
            }
        }
        text->lines.push_back(std::move(line));
    }
    return text;
}
