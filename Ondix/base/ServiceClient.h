// Requests to the maker's service: a POST of a JSON body to the service's base address followed by
// the request's name, over HTTPS with the server's certificate and host name checked against the
// system's trusted authorities (a test may add one authority with the variable ONDIX_TEST_CA_FILE,
// which OndixAdmin passes on as root only in its test build; nothing turns the check off). The answer is handed over on a pool thread of the REST library.
//
// Bodies, tokens and passphrases are never logged.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One body field after "api_key": a JSON string (UTF-8), or a JSON number.
struct ServiceField {
    std::string name;
    std::string text;
    bool isNumber = false;
    long long number = 0;

    static ServiceField Text(std::string name, std::string text) { return {std::move(name), std::move(text), false, 0}; }
    static ServiceField Number(std::string name, long long value) { return {std::move(name), {}, true, value}; }
};

struct ServiceRequest {
    std::string name;                   // the relative address, e.g. "login"
    std::vector<ServiceField> fields;   // in this order, after "api_key"
    std::string userAgent;
    std::chrono::seconds timeout{3};
};

struct ServiceAnswer {
    int status = 0;
    std::string contentType;  // as the answer declares it
    std::string body;         // the bytes of the body
    // The declared media type is application/json (parameters aside).
    bool IsJson() const;
};

// Sends the request and returns at once. `onAnswer` runs on a pool thread with the whole answer;
// `onFailure` runs there instead when no whole answer arrives (no usable service address,
// connection refused, time-out, certificate refused, broken transfer) or when `onAnswer` throws
// (an answer that cannot be read). Exceptions never leave the request; empty handlers are skipped.
void SendServiceRequest(ServiceRequest request, std::function<void(const ServiceAnswer&)> onAnswer,
                        std::function<void()> onFailure);

// Requests sent whose last step has not yet ended.
int ServiceRequestsInFlight();

// A download whose body goes straight into a file, on the calling thread, which it blocks until the
// body is in the file or the transfer failed. Downloads to one address share kept connections; a
// kept connection on which the service ended while it was idle is not used: the request, none of
// which has gone out then, goes once more on a new connection. Either a POST of the JSON body ("api_key", then
// `fields`) to the base address followed by `name`, or (`address` set) a GET of that whole address
// without a body. Certificates are checked as for every request.
struct DownloadRequest {
    std::string name;
    std::vector<ServiceField> fields;
    std::string address;
    std::string userAgent;              // empty: none of ours
    // The longest wait for each step (connection, head, each read). The whole body must then be in
    // within this time plus its Content-Length at 8 KiB a second, counted from its head, however
    // slowly it trickles in; else the transfer ends as a broken one.
    std::chrono::seconds timeout{30};
    std::size_t chunkSize = 512;
    // Called on the receiving thread with the body's bytes received so far and the Content-Length
    // (0 while it is not known, or when there is none).
    std::function<void(std::uint64_t received, std::uint64_t length)> onProgress;
    // While it is set the transfer is abandoned (it then ends as a broken one), within a moment,
    // also while no bytes come.
    const std::atomic<bool>* cancel = nullptr;
    // The most the body may have: an answer that announces more is not read, and the transfer
    // stops as soon as more arrives.
    std::uint64_t maxBytes = UINT64_MAX;
    // Called on the calling thread once the answer's status and headers are in.
    std::function<void(int status, std::optional<std::uint64_t> contentLength)> onHead;
};

struct DownloadResult {
    bool answered = false;                       // a status line arrived
    int status = 0;
    std::optional<std::uint64_t> contentLength;  // the header's value, when it is a decimal number
    bool bodyWritten = false;                    // status 200 with a length: the body ended normally
    bool tooLarge = false;                       // the announced length was above maxBytes
};

// Writes the body only for status 200 with a Content-Length of at most maxBytes, and only as many
// bytes as it announced; the file (created or emptied) is closed when this returns. Never throws.
DownloadResult DownloadToFile(const DownloadRequest& request, const std::string& file);
// The same into a file already open for writing (at its start); the descriptor stays open.
DownloadResult DownloadToDescriptor(const DownloadRequest& request, int descriptor);

// The address has the scheme, host and port of the service's base address.
bool HasServiceOrigin(const std::string& address);
