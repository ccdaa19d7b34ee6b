/*
 * Turns install requests and answers into single lines of text and back. Requests travel as JSON,
 * answers as one to three words separated by spaces. The encoders write what they are given, while
 * the decoders do the checking and return nothing for a line outside the format. Each call stands
 * alone: the order in which answers follow each other is not checked here.
 */
#include "base/InstallProtocol.h"

#include <cstdlib>
#include <sstream>

#include <cpprest/json.h>

#include "base/ServiceFiles.h"

namespace {

constexpr std::size_t kUserAgentMax = 256;

// Space to "~" passes, so tabs, line breaks and bytes above ASCII do not; an empty text passes.
bool IsPlainText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::optional<std::uint64_t> Decimal(const std::string& text) {
    // Nineteen digits stay below 2^64 (9999999999999999999 against 18446744073709551615), so
    // strtoull cannot overflow. The digit test also keeps out "-1", "+5" and " 5", which strtoull
    // would accept.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

std::string EncodeInstallRequest(const InstallRequest& request) {
    web::json::value line = web::json::value::object(/*keep_order=*/true);
    line["list"] = web::json::value::string(request.list == InstallRequest::List::Items ? "items" : "languages");
    line["path"] = web::json::value::string(request.path);
    line["name"] = web::json::value::string(request.name);
    line["userAgent"] = web::json::value::string(request.userAgent);
    // Left out when false; the decoder then keeps the default, which is false.
    if (request.cameraAI) line["camera_ai"] = web::json::value::boolean(true);
    // JSON escapes line breaks inside strings, so the newline added here is the only one and ends
    // the request.
    return line.serialize() + "\n";
}

std::optional<InstallRequest> DecodeInstallRequest(const std::string& text) {
    if (text.size() > kInstallLineMax) return std::nullopt;
    std::error_code error;
    const web::json::value line = web::json::value::parse(text, error);
    if (error || !line.is_object()) return std::nullopt;
    // Checked before any value is read, because at() and as_string() throw on a missing field or
    // another type.
    for (const char* field : {"list", "path", "name", "userAgent"})
        if (!line.has_string_field(field)) return std::nullopt;
    InstallRequest request;
    const std::string list = line.at("list").as_string();
    if (list == "items")
        request.list = InstallRequest::List::Items;
    else if (list == "languages")
        request.list = InstallRequest::List::Languages;
    else
        return std::nullopt;
    request.path = line.at("path").as_string();
    request.name = line.at("name").as_string();
    request.userAgent = line.at("userAgent").as_string();
    if (line.has_field("camera_ai")) {
        // A value that is no boolean spoils the whole request; it is not read as false.
        if (!line.at("camera_ai").is_boolean()) return std::nullopt;
        request.cameraAI = line.at("camera_ai").as_bool();
    }
    // Only the verdict of SafeJoin counts here; the joined path is dropped and the request keeps
    // its two parts.
    if (!SafeJoin("/", request.path, request.name)) return std::nullopt;
    if (request.userAgent.size() > kUserAgentMax || !IsPlainText(request.userAgent)) return std::nullopt;
    return request;
}

std::string EncodeInstallAnswer(const InstallAnswer& answer) {
    using Kind = InstallAnswer::Kind;
    // "-" keeps an unknown length apart from a length of 0.
    const std::string length = answer.length ? std::to_string(*answer.length) : std::string("-");
    switch (answer.kind) {
        case Kind::Head: return "head " + std::to_string(answer.status) + " " + length + "\n";
        case Kind::Progress: return "progress " + std::to_string(answer.received) + " " + length + "\n";
        case Kind::Body: return answer.complete ? "body complete\n" : "body broken\n";
        case Kind::Placed:
            switch (answer.placement) {
                case InstallAnswer::Placement::Installed: return "placed installed\n";
                case InstallAnswer::Placement::Failed: return "placed failed\n";
                case InstallAnswer::Placement::Missing: return "placed missing\n";
            }
            // A placement value outside the enumeration ends up as "refused", like an unknown
            // kind.
            break;
        case Kind::Refused: break;
    }
    return "refused\n";
}

std::optional<InstallAnswer> DecodeInstallAnswer(const std::string& line) {
    std::istringstream words(line);
    std::string word, first, second, rest;
    words >> word >> first >> second;
    // Words that are missing stay empty and are judged below; a fourth word makes the line
    // invalid. Splitting at white space also swallows the closing newline.
    if (words >> rest) return std::nullopt;
    InstallAnswer answer;
    using Kind = InstallAnswer::Kind;
    if (word == "head" || word == "progress") {
        const auto number = Decimal(first);
        if (!number || second.empty()) return std::nullopt;
        // The assignment tests whether a number was read, not its value: "progress 0 0" gives a
        // length of 0, "progress 0 -" gives none, and "progress 0 x" is no answer.
        if (second != "-" && !(answer.length = Decimal(second))) return std::nullopt;
        if (word == "head") {
            // The limit also guarantees that the number fits an int.
            if (*number > 999) return std::nullopt;
            answer.kind = Kind::Head;
            answer.status = static_cast<int>(*number);
        } else {
            answer.kind = Kind::Progress;
            answer.received = *number;
        }
        return answer;
    }
    // From here on no answer has a third word.
    if (!second.empty()) return std::nullopt;
    if (word == "body" && (first == "complete" || first == "broken")) {
        answer.kind = Kind::Body;
        answer.complete = first == "complete";
        return answer;
    }
    if (word == "placed") {
        answer.kind = Kind::Placed;
        if (first == "installed")
            answer.placement = InstallAnswer::Placement::Installed;
        else if (first == "failed")
            answer.placement = InstallAnswer::Placement::Failed;
        else if (first == "missing")
            answer.placement = InstallAnswer::Placement::Missing;
        else
            return std::nullopt;
        return answer;
    }
    // A new InstallAnswer is of kind Refused already, so it is returned unchanged; "refused x" is
    // no answer.
    if (word == "refused" && first.empty()) return answer;
    return std::nullopt;
}
