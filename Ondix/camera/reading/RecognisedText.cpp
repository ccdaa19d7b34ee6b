/*
 * Copies the recogniser's JSON into plain structures, so that the reading needs no JSON
 * afterwards. The field helpers put an empty text or 0 in place of an absent or wrongly typed
 * value, and RecognisedTextFromJson walks the lines and words with them. Entries of the wrong kind
 * keep their place as empty ones, so that indices match the arrays in the JSON.
 */
#include "camera/reading/RecognisedText.h"

#include <algorithm>
#include <limits>

#include <cpprest/json.h>

#include "platform/core/utf8.h"

namespace {

constexpr std::uint64_t kLargestOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The flag tells an absent field from an empty string, which both return empty text.
std::wstring StringField(const web::json::value& object, const char* name, bool* present = nullptr) {
    if (present) *present = false;
    if (!object.is_object() || !object.has_string_field(name)) return {};
    if (present) *present = true;
    return platform::fromUtf8(object.at(name).as_string());
}

// Expects an object: the word loop has sorted out other values before it calls this.
double NumberField(const web::json::value& object, const char* name) {
    if (!object.has_number_field(name)) return 0;
    return object.at(name).as_double();
}

// A character offset: a number from 0 up to the largest int64 (a fraction is cut off). Negative,
// too large or not finite, it cannot be an offset and counts as missing.
std::int64_t OffsetField(const web::json::value& object, const char* name) {
    if (!object.has_number_field(name)) return 0;
    const web::json::number& n = object.at(name).as_number();
    // Whole numbers are handled as integers, since a double would round large ones above 2^53. So
    // -3 gives 0, while 2.9 reaches the last step and gives 2; NaN fails both comparisons there
    // and gives 0.
    if (n.is_int64()) return std::max<std::int64_t>(n.to_int64(), 0);
    if (n.is_uint64()) return n.to_uint64() <= kLargestOffset ? static_cast<std::int64_t>(n.to_uint64()) : 0;
    const double value = object.at(name).as_double();
    // 2^63 is the first double past the int64 range.
    return value >= 0 && value < 9223372036854775808.0 ? static_cast<std::int64_t>(value) : 0;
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
                word.start = OffsetField(w, "start");
                word.end = OffsetField(w, "end");
                line.words.push_back(std::move(word));
            }
        }
        text->lines.push_back(std::move(line));
    }
    return text;
}
