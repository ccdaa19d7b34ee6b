/*
 * Parses an answer once and then reads typed fields from it. The strict readers share one presence
 * check and add their own type check. ReadObject returns a reference into the parsed value, which
 * must therefore outlive any nested reads.
 */
#include "account/AnswerFields.h"

#include <system_error>

namespace {

const web::json::value& Field(const web::json::value& object, const char* name) {
    if (!object.is_object() || !object.has_field(name)) throw AnswerUnreadable();
    return object.at(name);
}

}  // namespace

web::json::value ParseAnswer(const std::string& body) {
    // The error code overload keeps the JSON library's own exception out, so callers see one
    // exception type for a malformed body.
    std::error_code error;
    web::json::value value = web::json::value::parse(body, error);
    if (error) throw AnswerUnreadable();
    return value;
}

bool ReadBool(const web::json::value& object, const char* name) {
    const web::json::value& field = Field(object, name);
    if (!field.is_boolean()) throw AnswerUnreadable();
    return field.as_bool();
}

namespace {

// An integer an int holds; a larger one is not that number cut short.
bool IsInt(const web::json::value& field) { return field.is_integer() && field.as_number().is_int32(); }

}  // namespace

int ReadInt(const web::json::value& object, const char* name) {
    const web::json::value& field = Field(object, name);
    // 2147483647 passes, while 2147483648 throws rather than wrapping.
    if (!IsInt(field)) throw AnswerUnreadable();
    return field.as_integer();
}

std::optional<int> ReadOptionalInt(const web::json::value& object, const char* name) {
    // Absence and a wrong type look alike to the caller: no field, the text "10" and 3000000000
    // all give nullopt, without an exception.
    if (!object.is_object() || !object.has_field(name) || !IsInt(object.at(name))) return std::nullopt;
    return object.at(name).as_integer();
}

std::string ReadText(const web::json::value& object, const char* name) {
    const web::json::value& field = Field(object, name);
    if (!field.is_string()) throw AnswerUnreadable();
    return field.as_string();
}

const web::json::value& ReadObject(const web::json::value& object, const char* name) {
    const web::json::value& field = Field(object, name);
    if (!field.is_object()) throw AnswerUnreadable();
    return field;
}
