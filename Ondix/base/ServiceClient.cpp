// The one place that speaks HTTP (the REST library's client header is heavy to compile).
#include "base/ServiceClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <cpprest/rawptrstream.h>
#include <cpprest/http_client.h>
#include <pplx/threadpool.h>

#include "base/ServiceSettings.h"

namespace {

using web::http::http_request;
using web::http::http_response;
using web::http::methods;
using web::http::client::http_client;
using web::http::client::http_client_config;

std::atomic<int> requestsInFlight{0};

struct Handlers {
    std::function<void(const ServiceAnswer&)> onAnswer;
    std::function<void()> onFailure;
};

// An extra authority a test trusts; not taken over by a set-user-id start.
std::string TestTrustFile() {
    if (::getuid() != ::geteuid()) return {};
    const char* file = std::getenv("ONDIX_TEST_CA_FILE");
    return file ? file : "";
}

// The REST library starts 40 pool threads by default; the client's few requests at a time need a
// handful. Set before the pool's first use (a pool made already, by another user of the library in
// this process, stays as it is).
constexpr std::size_t kRequestThreads = 4;

void LimitRequestThreads() {
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            crossplat::threadpool::initialize_with_threads(kRequestThreads);
        } catch (...) {
        }
    });
}

http_client_config ClientConfig(std::chrono::seconds timeout, std::size_t chunkSize = 0) {
    http_client_config config;
    if (chunkSize) config.set_chunksize(chunkSize);
    config.set_timeout(timeout);
    config.set_validate_certificates(true);
    // An answer that points elsewhere (301, 302, 303, 307, 308) is the answer: bytes come only from
    // the service's own address, never from an origin it names.
    config.set_max_redirects(0);
    // The client has loaded the system's trusted authorities into the context before this runs;
    // a test adds its own authority to them.
    const std::string extra = TestTrustFile();
    if (!extra.empty()) {
        config.set_ssl_context_callback([extra](boost::asio::ssl::context& context) {
            boost::system::error_code ignored;
            context.load_verify_file(extra, ignored);
        });
    }
    return config;
}

std::string Body(const ServiceSettings& settings, const std::vector<ServiceField>& fields) {
    web::json::value body = web::json::value::object(/*keep_order=*/true);
    body["api_key"] = web::json::value::string(settings.apiKey);
    for (const ServiceField& field : fields)
        body[field.name] = field.isNumber ? web::json::value::number(static_cast<int64_t>(field.number))
                                          : web::json::value::string(field.text);
    return body.serialize();
}

// The last step of every request: exactly one handler, nothing escapes.
void Finish(const std::shared_ptr<Handlers>& handlers, std::optional<ServiceAnswer> answer) {
    if (answer && handlers->onAnswer) {
        try {
            handlers->onAnswer(*answer);
        } catch (...) {
            answer.reset();  // an answer that cannot be read ends as a failure
        }
    }
    if (!answer && handlers->onFailure) {
        try {
            handlers->onFailure();
        } catch (...) {
        }
    }
    --requestsInFlight;
}

}  // namespace

bool ServiceAnswer::IsJson() const {
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "application/json";
}

void SendServiceRequest(ServiceRequest request, std::function<void(const ServiceAnswer&)> onAnswer,
                        std::function<void()> onFailure) {
    LimitRequestThreads();
    auto handlers = std::make_shared<Handlers>(Handlers{std::move(onAnswer), std::move(onFailure)});
    ++requestsInFlight;
    try {
        const ServiceSettings settings = ReadServiceSettings();
        if (settings.baseAddress.empty()) {
            pplx::create_task([handlers] { Finish(handlers, std::nullopt); });
            return;
        }
        auto client = std::make_shared<http_client>(settings.baseAddress, ClientConfig(request.timeout));
        http_request message(methods::POST);
        message.set_request_uri(web::uri(request.name));
        message.headers().add("User-Agent", request.userAgent);
        message.set_body(Body(settings, request.fields), "application/json");
        client->request(message)
            .then([](http_response response) {
                auto answer = std::make_shared<ServiceAnswer>();
                answer->status = response.status_code();
                answer->contentType = response.headers().content_type();
                return response.extract_vector().then([answer](std::vector<unsigned char> bytes) {
                    answer->body.assign(bytes.begin(), bytes.end());
                    return *answer;
                });
            })
            .then([handlers, client](pplx::task<ServiceAnswer> task) {
                std::optional<ServiceAnswer> answer;
                try {
                    answer = task.get();
                } catch (...) {
                }
                Finish(handlers, std::move(answer));
            });
    } catch (...) {
        // The request could not even be made (an unusable address): a failure like any other.
        pplx::create_task([handlers] { Finish(handlers, std::nullopt); });
    }
}

int ServiceRequestsInFlight() { return requestsInFlight.load(); }

namespace {

std::optional<std::uint64_t> DecimalLength(const web::http::http_headers& headers) {
    const auto found = headers.find(web::http::header_names::content_length);  // names ignore case
    if (found == headers.end()) return std::nullopt;
    const std::string& text = found->second;
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

// The client of a download address. Each new client loads the system's trusted authorities, which
// costs more than a small file's transfer: the updater's downloads, one after another, share one
// client per address and settings.
static std::shared_ptr<http_client> DownloadClient(const std::string& address, std::chrono::seconds timeout,
                                                   std::size_t chunkSize) {
    static std::mutex mutex;
    static auto* clients = new std::map<std::string, std::shared_ptr<http_client>>;  // kept to the end
    const std::string key = address + "|" + std::to_string(timeout.count()) + "|" + std::to_string(chunkSize) +
                            "|" + TestTrustFile();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = clients->find(key);
    if (found != clients->end()) return found->second;
    if (clients->size() >= 8) clients->clear();
    auto client = std::make_shared<http_client>(address, ClientConfig(timeout, chunkSize));
    clients->emplace(key, client);
    return client;
}

// Writes all of `size` bytes; false on a write error.
static bool WriteAll(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

DownloadResult DownloadToDescriptor(const DownloadRequest& request, int descriptor) {
    DownloadResult result;
    LimitRequestThreads();
    ++requestsInFlight;
    auto cancelled = [&request] { return request.cancel && request.cancel->load(); };
    std::function<void()> closeProgress;
    std::atomic<std::uint64_t>* length = nullptr;
    try {
        const ServiceSettings settings = ReadServiceSettings();
        if (!settings.baseAddress.empty() && !cancelled()) {
            const bool get = !request.address.empty();
            const std::shared_ptr<http_client> client =
                DownloadClient(get ? request.address : settings.baseAddress, request.timeout, request.chunkSize);
            http_request message(get ? methods::GET : methods::POST);
            if (!get) {
                message.set_request_uri(web::uri(request.name));
                message.set_body(Body(settings, request.fields), "application/json");
            }
            if (!request.userAgent.empty()) message.headers().add("User-Agent", request.userAgent);
            // A connection of its own per request: on a kept connection the library sends a request
            // again when the connection breaks, and one request must stay one attempt. The library
            // writes its own "Connection: Keep-Alive" after our headers (nothing turns it off); a
            // server reads the repeated field as the list "close, Keep-Alive", closes and says so,
            // and a connection its answer closes is never used again.
            message.headers().add("Connection", "close");
            // The handler runs on the library's threads, possibly also after the transfer has
            // ended: it owns what it uses, and reports nothing once this function returns.
            pplx::cancellation_token_source cancelSource;
            struct ProgressState {
                std::mutex mutex;
                bool active = true;
                std::atomic<std::uint64_t> length{0};
            };
            auto state = std::make_shared<ProgressState>();
            closeProgress = [state] {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->active = false;
            };
            length = &state->length;
            const std::atomic<bool>* cancel = request.cancel;
            const std::uint64_t maxBytes = request.maxBytes;
            message.set_progress_handler([cancelSource, cancel, state, maxBytes, onProgress = request.onProgress](
                                             web::http::message_direction::direction direction,
                                             utility::size64_t bytes) {
                if (cancel && cancel->load()) cancelSource.cancel();
                // The library receives ahead of our reads: past the most it may have, it stops.
                if (direction == web::http::message_direction::download && bytes > maxBytes) cancelSource.cancel();
                if (direction != web::http::message_direction::download || !onProgress || bytes == 0) return;
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->active) onProgress(bytes, state->length.load());
            });
            http_response response = client->request(message, cancelSource.get_token()).get();
            result.answered = true;
            result.status = response.status_code();
            result.contentLength = DecimalLength(response.headers());
            if (result.contentLength) length->store(*result.contentLength);
            result.tooLarge = result.contentLength && *result.contentLength > request.maxBytes;
            if (request.onHead) request.onHead(result.status, result.contentLength);
            if (result.status == 200 && result.contentLength && !result.tooLarge) {
                auto body = response.body();
                std::vector<std::uint8_t> chunk(64 * 1024);
                std::uint64_t total = 0;
                bool ok = true;
                while (ok) {
                    concurrency::streams::rawptr_buffer<std::uint8_t> buffer(chunk.data(), chunk.size(),
                                                                             std::ios::out);
                    const std::size_t read = body.read(buffer, chunk.size()).get();
                    if (read == 0) break;
                    total += read;
                    // Never more than was announced, nor more than it may have.
                    ok = total <= *result.contentLength && WriteAll(descriptor, chunk.data(), read) && !cancelled();
                }
                result.bodyWritten = ok && !cancelled();
            }
            // A body not read, or not to its end, is not received any further.
            if (!result.bodyWritten) cancelSource.cancel();
        }
    } catch (...) {
        result.bodyWritten = false;
    }
    if (closeProgress) closeProgress();
    --requestsInFlight;
    return result;
}

DownloadResult DownloadToFile(const DownloadRequest& request, const std::string& file) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return DownloadResult{};
    DownloadResult result = DownloadToDescriptor(request, descriptor);
    if (::close(descriptor) != 0) result.bodyWritten = false;
    return result;
}

bool HasServiceOrigin(const std::string& address) {
    try {
        const web::uri base(ReadServiceSettings().baseAddress);
        const web::uri target(address);
        auto port = [](const web::uri& u) { return u.port() > 0 ? u.port() : (u.scheme() == "https" ? 443 : 80); };
        return !base.is_empty() && target.scheme() == base.scheme() && target.host() == base.host() &&
               target.user_info().empty() && port(target) == port(base);
    } catch (...) {
        return false;
    }
}
