// A stand-in of the maker's service for one test: service_standin.py on 127.0.0.1 at a free port,
// over HTTPS with a test authority and a certificate made by the openssl command when the object is
// made (subject alternative names localhost and 127.0.0.1). It keeps users, tokens, devices and
// display names, answers as the service would, lets the test script any request's answer (status,
// content type, body, delay, truncation, dropped connection, chunks, an altered byte, a dripped body,
// a kept connection closed when idle), serves the
// files put into its files folder ("getFile" and GET) and logs one JSON line per request.
// The process ends when the object goes.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace testsupport {

// The client key the stand-ins expect by default: 128 lower-case hexadecimal digits.
inline std::string standInApiKey() {
    std::string key;
    for (int i = 0; i < 8; ++i) key += "0123456789abcdef";
    return key;
}

struct StandInUser {
    std::string name;
    std::string passphrase;
    std::string displayName;
    std::string extraRecord = "{}";  // further fields of the user information, a JSON object
};

// One request as the stand-in received and answered it.
struct LoggedRequest {
    std::string method;
    std::string request;                // the path without "/"
    std::string body;                   // as received
    std::vector<std::string> fields;    // the body's keys in their order
    std::map<std::string, std::string> headers;
    int status = -1;                    // -1: the connection was dropped
    long long sent = -1;                // body bytes written before the answer ended or the client went
    std::map<std::string, std::optional<std::string>> snapshot;  // the files the script named
    std::string line;                   // the whole log line

    std::string header(const std::string& name) const;  // case-insensitive; empty when absent
    // A string field of the body (UTF-8), or nothing.
    std::optional<std::string> field(const std::string& name) const;
};

// Which certificate the stand-in shows: one of the authority the client trusts, one of another
// authority, or one of the trusted authority for another host.
enum class StandInCertificate { Trusted, OtherAuthority, OtherHost };

struct StandInOptions {
    std::string apiKey = standInApiKey();
    std::string guest = "guest@ondix.test";
    std::vector<StandInUser> users;
    StandInCertificate certificate = StandInCertificate::Trusted;
    // The folder of another stand-in whose authority signs this one's certificate, so that a client
    // trusting that one trusts this one too (a second origin); empty: an authority of its own.
    std::string authorityOf;
};

class ServiceStandIn {
public:
    using Certificate = StandInCertificate;
    using Options = StandInOptions;

    explicit ServiceStandIn(Options options = Options());
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // False when the certificates could not be made or the server did not start (see error()).
    bool started() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string baseAddress() const;     // "https://127.0.0.1:<port>"
    std::string trustedAuthority() const { return dir_ / "ca.pem"; }  // the file a client trusts
    const Options& options() const { return options_; }
    const std::string& folder() const { return dir_.path(); }

    // The service's files: "getFile" with "file_path" P and a GET of /P answer with filesFolder()/P.
    std::string filesFolder() const { return dir_ / "files"; }
    void putFile(const std::string& relative, const std::string& bytes) const;

    // Replaces the script: {"snapshot": [paths], "rules": [...]} (see service_standin.py).
    void script(const std::string& json) const;

    std::vector<LoggedRequest> log() const;
    std::vector<std::string> requestNames() const;
    // Waits until `count` requests have been answered (or dropped).
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // The connections closed after an "idle_close" answer's wait, so far.
    int idleClosings() const;
    // What the service keeps now: {"users", "tokens", "devices", ...} as JSON text.
    std::string state() const;

    // The lines of a registry file whose machine root names this stand-in as the service
    // ("Software\Ondix": serviceAddress, api_key, guestAccount).
    std::string machineRegistryText() const;
    void writeMachineRegistry(const std::string& file) const;

private:
    bool makeCertificates(std::string& failure);

    Options options_;
    TempDir dir_{"ondix-service"};
    int pid_ = 0;
    int port_ = 0;
    std::string error_;
};

}  // namespace testsupport
