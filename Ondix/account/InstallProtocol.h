// What the updater (a process of the user's) and OndixAdmin (the program that writes the program
// folder, elevated where the user may not write there) say to each other, one line each way per
// step, over OndixAdmin's standard input and output.
//
// The updater sends one request per attempt at a file: a JSON object on one line. OndixAdmin
// answers, in this order:
//   head <status> <Content-Length or ->   the answer's head ("head 0 -" when no answer came)
//   progress <received> <Content-Length>   while the body arrives (any number of them)
//   body complete|broken                  after a head of 200 with a Content-Length
//   placed installed|failed|missing       after "body complete": the file installed, a check or
//                                          the placement failed, or the temporary file was gone
// or, for a request it does not take, "refused". The end of its input ends OndixAdmin; a transfer
// under way is then abandoned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One attempt at one file. Its place and service name follow from "path" and "name" as the
// manifest gives them; OndixAdmin works out both itself.
struct InstallRequest {
    std::string path;                    // "" or "/seg(/seg)*"
    std::string name;
    std::string mdt;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;   // 64 lower-case hexadecimal digits
    bool languageData = false;           // a recognition language file: it must load as such
    std::string userAgent;
};

// The longest line either side reads.
constexpr std::size_t kInstallLineMax = 16 * 1024;

// The request as one line, with its newline.
std::string EncodeInstallRequest(const InstallRequest& request);
// The request of a line; nothing when it is not one (unreadable, a path or name that does not stay
// below the program folder, a size or digest of the wrong form, a user agent that is not plain
// printable text of at most 256 characters).
std::optional<InstallRequest> DecodeInstallRequest(const std::string& line);

struct InstallAnswer {
    enum class Kind { Head, Progress, Body, Placed, Refused };
    Kind kind = Kind::Refused;
    int status = 0;                           // Head
    std::optional<std::uint64_t> length;      // Head, Progress
    std::uint64_t received = 0;               // Progress
    bool complete = false;                    // Body
    enum class Placement { Installed, Failed, Missing } placement = Placement::Failed;  // Placed
};

// One answer line, with its newline.
std::string EncodeInstallAnswer(const InstallAnswer& answer);
// Nothing when the line is no answer.
std::optional<InstallAnswer> DecodeInstallAnswer(const std::string& line);
