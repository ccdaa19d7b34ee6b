// The service's answers as the account client reads them: any body either reads or is refused as
// unreadable; no other error comes out of the readers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "account/AnswerFields.h"

namespace {

void Read(const std::function<void()>& read) {
    try {
        read();
    } catch (const AnswerUnreadable&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    web::json::value answer;
    try {
        answer = ParseAnswer(body);
    } catch (const AnswerUnreadable&) {
        return 0;
    }
    // The fields the answers carry, of every kind the readers know.
    Read([&] { ReadBool(answer, "result"); });
    Read([&] { ReadInt(answer, "result_code"); });
    Read([&] { ReadOptionalInt(answer, "type"); });
    Read([&] { ReadText(answer, "message"); });
    Read([&] {
        const web::json::value& data = ReadObject(answer, "data");
        Read([&] { ReadText(data, "token"); });
        Read([&] { ReadText(data, "display_name"); });
        Read([&] { ReadInt(data, "user_type"); });
        Read([&] { ReadBool(data, "email_verified"); });
    });
    return 0;
}
