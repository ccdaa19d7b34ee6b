// Reading the service's JSON answers. A body that is not JSON, a missing field or a field of
// another type (a number out of the range of the field's type included) throws AnswerUnreadable:
// the request then ends without its completion.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <cpprest/json.h>

struct AnswerUnreadable : std::runtime_error {
    AnswerUnreadable() : std::runtime_error("unreadable service answer") {}
};

web::json::value ParseAnswer(const std::string& body);
bool ReadBool(const web::json::value& object, const char* name);
int ReadInt(const web::json::value& object, const char* name);
std::optional<int> ReadOptionalInt(const web::json::value& object, const char* name);
// A JSON string as UTF-8 bytes.
std::string ReadText(const web::json::value& object, const char* name);
const web::json::value& ReadObject(const web::json::value& object, const char* name);
