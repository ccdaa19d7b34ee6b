/*
 * Runs a Python script as an HTTPS server in a child process and talks to it through files in a
 * temporary folder. The constructor makes the certificates, writes the state, script and log
 * files, forks the server and waits for its port file; a failure on the way leaves its reason in
 * error_. After that the methods share no parsed state: what the server logged is read from disk
 * again at each call, and new instructions reach it by replacing the script file. The destructor
 * kills the child.
 */
#include "service_standin.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include <cpprest/json.h>

#ifndef ONDIX_STANDIN_SCRIPT
#error "ONDIX_STANDIN_SCRIPT names service_standin.py"
#endif

extern char** environ;

namespace testsupport {

namespace {

// Absolute because execve does not search PATH.
const char* const kPython = "/usr/bin/python3";

// The lambda takes unsigned char because tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs the openssl command; false with its output in `failure` when it fails.
bool OpenSsl(const std::vector<std::string>& args, std::string& failure) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = runProcess(argv, std::chrono::seconds(30));
    if (result.exitCode == 0) return true;
    failure = "openssl " + args.front() + " failed: " + result.output;
    return false;
}

// The result includes the surrounding quotes, so callers insert it into JSON as it is.
std::string JsonText(const std::string& text) { return web::json::value::string(text).serialize(); }

// Only backslashes and quotes are escaped: a\b"c becomes "a\\b\"c", outer quotes included.
std::string QuotedRegistryText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Names match without regard to case, as in HTTP. An absent header gives the same empty string as
// an empty one.
std::string LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (Lower(key) == Lower(name)) return value;
    return {};
}

// Parsing with an error code keeps a malformed body from throwing. A field of another type counts
// as absent too: for {"n":5}, asking for n gives nullopt.
std::optional<std::string> LoggedRequest::field(const std::string& name) const {
    std::error_code error;
    const web::json::value body = web::json::value::parse(this->body, error);
    if (error || !body.is_object() || !body.has_string_field(name)) return std::nullopt;
    return body.at(name).as_string();
}

// Leaves ca.pem, other-ca.pem and server.pem with their keys in the folder. The options decide
// which authority signs the server's certificate and which names it carries.
bool ServiceStandIn::makeCertificates(std::string& failure) {
    const std::string d = dir_.path() + "/";
    const std::vector<std::string> ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto authority = [&](const std::string& name) {
        std::vector<std::string> args{"req", "-x509"};
        args.insert(args.end(), ecKey.begin(), ecKey.end());
        args.insert(args.end(), {"-keyout", d + name + ".key", "-out", d + name + ".pem", "-days", "2", "-subj",
                                 "/CN=Ondix test authority " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        return OpenSsl(args, failure);
    };
    // Reusing another folder's authority, key included, lets a client that trusts that one accept
    // this server's certificate as well.
    if (!options_.authorityOf.empty()) {
        for (const char* file : {"ca.pem", "ca.key"}) writeFile(d + file, readFile(options_.authorityOf + "/" + file));
    } else if (!authority("ca")) {
        return false;
    }
    if (!authority("other-ca")) return false;

    std::string names = "DNS:localhost,IP:127.0.0.1";
    std::string signer = "ca";
    if (options_.certificate == Certificate::OtherHost) names = "DNS:service.example,IP:10.9.8.7";
    if (options_.certificate == Certificate::OtherAuthority) signer = "other-ca";
    writeFile(d + "server.ext", "subjectAltName=" + names +
                                    "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\n");
    std::vector<std::string> request{"req"};
    request.insert(request.end(), ecKey.begin(), ecKey.end());
    request.insert(request.end(), {"-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"});
    // Signing reads the server.csr that the first command writes, so the order matters, and &&
    // keeps the first command's message in failure.
    return OpenSsl(request, failure) &&
           OpenSsl({"x509", "-req", "-in", d + "server.csr", "-CA", d + signer + ".pem", "-CAkey", d + signer + ".key",
                    "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile", d + "server.ext"},
                   failure);
}

ServiceStandIn::ServiceStandIn(Options options) : options_(std::move(options)) {
    if (!makeCertificates(error_)) return;

    std::ostringstream users;
    users << "{";
    for (std::size_t i = 0; i < options_.users.size(); ++i) {
        const StandInUser& u = options_.users[i];
        // extraRecord goes in unquoted and must already be valid JSON; the other values are
        // escaped by JsonText.
        users << (i ? "," : "") << JsonText(u.name) << ":{\"passphrase\":" << JsonText(u.passphrase)
              << ",\"display_name\":" << JsonText(u.displayName) << ",\"record\":" << u.extraRecord << "}";
    }
    users << "}";
    writeFile(dir_ / "state.json", "{\"api_key\":" + JsonText(options_.apiKey) + ",\"guest\":" +
                                       JsonText(options_.guest) + ",\"users\":" + users.str() + "}");
    writeFile(dir_ / "script.json", "");
    writeFile(dir_ / "log.jsonl", "");
    ::mkdir((dir_ / "files").c_str(), 0755);

    const std::vector<std::string> argv{kPython,    ONDIX_STANDIN_SCRIPT,     "--cert",   dir_ / "server.pem",
                                        "--key",    dir_ / "server.key",      "--state",  dir_ / "state.json",
                                        "--script", dir_ / "script.json",     "--log",    dir_ / "log.jsonl",
                                        "--port-file", dir_ / "port", "--files", dir_ / "files",
                                        "--closed", dir_ / "closed"};
    const std::string output = dir_ / "output";
    // Built before the fork, since a child of a threaded process should not allocate memory. The
    // pointers refer to the strings in argv, which must stay unchanged until execve.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The stand-in ends with the test, whatever way the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come; a changed parent pid
        // reveals that.
        if (::getppid() != parent) ::_exit(127);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve(kPython, args.data(), environ);
        ::_exit(127);
    }
    if (pid < 0) {
        error_ = "fork failed";
        return;
    }
    pid_ = pid;
    const std::string portFile = dir_ / "port";
    // The waitpid clause ends the wait as soon as the child exits, for example on a script error,
    // instead of using up the 20 seconds. The port file then tells a start from a failure.
    if (!waitFor([&] { return fileExists(portFile) || ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                 std::chrono::seconds(20)) ||
        !fileExists(portFile)) {
        error_ = "the stand-in did not start: " + readFile(output);
        return;
    }
    port_ = std::atoi(readFile(portFile).c_str());
}

ServiceStandIn::~ServiceStandIn() {
    // kill with pid 0 would signal the test's whole process group, so an object without a child
    // stops here.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string ServiceStandIn::baseAddress() const { return "https://127.0.0.1:" + std::to_string(port_); }

// The rename replaces the file in one step, so a reader finds either the old script or the new
// one, never half of it.
void ServiceStandIn::script(const std::string& json) const {
    const std::string temp = dir_ / "script.json.tmp";
    writeFile(temp, json);
    ::rename(temp.c_str(), (dir_ / "script.json").c_str());
}

// Parses the whole file at each call, so a line skipped as incomplete appears in a later call once
// it is finished.
std::vector<LoggedRequest> ServiceStandIn::log() const {
    std::vector<LoggedRequest> out;
    std::istringstream in(readFile(dir_ / "log.jsonl"));
    for (std::string line; std::getline(in, line);) {
        std::error_code error;
        const web::json::value v = web::json::value::parse(line, error);
        if (error || !v.is_object()) continue;  // a line being written
        LoggedRequest r;
        r.line = line;
        r.method = v.at("method").as_string();
        r.request = v.at("request").as_string();
        r.body = v.at("body").as_string();
        for (const auto& f : v.at("fields").as_array()) r.fields.push_back(f.as_string());
        for (const auto& [key, value] : v.at("headers").as_object()) r.headers[key] = value.as_string();
        // A null status becomes -1, which no HTTP response uses.
        r.status = v.at("status").is_null() ? -1 : v.at("status").as_integer();
        if (v.has_number_field("sent")) r.sent = v.at("sent").as_number().to_int64();
        // A null snapshot entry stays distinct from an empty text: nullopt against "".
        for (const auto& [path, text] : v.at("snapshot").as_object())
            r.snapshot[path] = text.is_null() ? std::nullopt : std::optional<std::string>(text.as_string());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> ServiceStandIn::requestNames() const {
    std::vector<std::string> names;
    for (const LoggedRequest& r : log()) names.push_back(r.request);
    return names;
}

// Counts from the start of the log, not from this call: to wait for one more request after three,
// pass 4.
bool ServiceStandIn::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return log().size() >= count; }, scaledBound(timeout));
}

// Counts newlines, so a last line still without one is left out.
int ServiceStandIn::idleClosings() const {
    const std::string text = readFile(dir_ / "closed");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string ServiceStandIn::state() const { return readFile(dir_ / "state.json"); }

// The address contains the port, which is known only once the constructor has succeeded.
std::string ServiceStandIn::machineRegistryText() const {
    return "[Software\\Ondix]\n\"serviceAddress\"=" + QuotedRegistryText(baseAddress()) +
           "\n\"api_key\"=" + QuotedRegistryText(options_.apiKey) + "\n\"guestAccount\"=" +
           QuotedRegistryText(options_.guest) + "\n\n";
}

void ServiceStandIn::putFile(const std::string& relative, const std::string& bytes) const {
    const std::string path = filesFolder() + "/" + relative;
    // Makes each parent in turn: for a/b/c.txt first a, then a/b. The result of mkdir is ignored
    // because a folder may exist from an earlier call.
    for (std::size_t slash = path.find('/', filesFolder().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    writeFile(path, bytes);
}

void ServiceStandIn::writeMachineRegistry(const std::string& file) const { writeFile(file, machineRegistryText()); }

}  // namespace testsupport
