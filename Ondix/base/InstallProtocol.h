// What the updater (a process of the user's) and OndixAdmin (the program that writes the program
// folder, elevated where the user may not write there) say to each other, one line each way per
// step, over OndixAdmin's standard input and output.
//
// The updater sends one request per attempt at a file: a JSON object on one line that names an
// entry of a list, by its "path" and "name": an item of the item manifest, which OndixAdmin
// downloads from the service itself, or a file of the language list in the program folder, which
// it reads itself. Of the manifest it takes only the entry the updater would choose for that file
// (ManifestEntries.h, with the main program's version read from the program folder and the caller's
// "camera_ai"). Where the file comes from, its size, time and digest are the list's; whatever
// else a request says is not read. OndixAdmin answers, in this order:
//   head <status> <Content-Length or ->   the answer's head ("head 0 -" when no answer came)
//   progress <received> <Content-Length>   while the body arrives (any number of them)
//   body complete|broken                  after a head of 200 with a Content-Length
//   placed installed|failed|missing       after "body complete": the file installed, a check or
//                                          the placement failed, or the temporary file was gone
// or "refused" for a request it does not take: not a request, or naming no entry of the list that
// it may install (none with that path and name that the updater would choose, or its time
// unreadable or more than a day ahead of the machine's clock). "head 0 -" also answers a request
// whose list could not be had. The end of its input ends OndixAdmin; a transfer under way is then
// abandoned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One attempt at one file: which entry of which list. Its place and service name follow from
// "path" and "name"; OndixAdmin works out both itself.
struct InstallRequest {
    enum class List { Items, Languages };
    List list = List::Items;             // "items" or "languages" (a recognition language file)
    std::string path;                    // "" or "/seg(/seg)*"
    std::string name;
    std::string userAgent;
    // The caller's /Camera/AI: the gesture model items of the manifest apply ("camera_ai", optional).
    bool cameraAI = false;
};

// The longest line either side reads.
constexpr std::size_t kInstallLineMax = 16 * 1024;
// The most requests one install task takes; its input ends after them.
constexpr std::size_t kInstallRequestsMax = 10000;

// The request as one line, with its newline.
std::string EncodeInstallRequest(const InstallRequest& request);
// The request of a line; nothing when it is not one (unreadable, no known list, a path or name
// that does not stay below the program folder, a user agent that is not plain printable text of at
// most 256 characters). Other fields are not read.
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
