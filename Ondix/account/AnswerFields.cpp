#include "account/AnswerFields.h"

#include <system_error>

namespace {

const web::json::value& Field(const web::json::value& object, const char* name) {
    if (!object.is_object() || !object.has_field(name)) throw AnswerUnreadable();
    return object.at(name);
}

}  // namespace

web::json::value ParseAnswer(const std::string& body) {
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

int ReadInt(const web::json::value& object, const char* name) {
    const web::json::value& field = Field(object, name);
    if (!field.is_integer()) throw AnswerUnreadable();
    return field.as_integer();
}

std::optional<int> ReadOptionalInt(const web::json::value& object, const char* name) {
    if (!object.is_object() || !object.has_field(name) || !object.at(name).is_integer()) return std::nullopt;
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
