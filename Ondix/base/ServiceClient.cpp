// The one place that speaks HTTP (the REST library's client header is heavy to compile).
#include "base/ServiceClient.h"

#include <fcntl.h>
#include <poll.h>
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
#include <thread>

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

namespace {

// Thrown where a download is to go out on a kept connection that the service closed while it was
// idle: nothing of the request has been sent, so it may go again on a new connection.
struct ClosedKeptConnection {};

// Called by the library just before a request goes out, with the connection's TLS stream: a kept
// connection (open already) on which anything arrived while it was idle, its end above all, is not
// used. A new connection is not open yet and passes.
void RefuseClosedKeptConnection(web::http::client::native_handle handle) {
    auto* stream = static_cast<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>*>(handle);
    if (stream == nullptr) return;
    auto& socket = stream->next_layer();
    if (!socket.is_open()) return;
    pollfd idle{socket.native_handle(), POLLIN | POLLRDHUP, 0};
    if (::poll(&idle, 1, 0) != 0) throw ClosedKeptConnection{};
}

}  // namespace

// The client of a download address. Each new client loads the system's trusted authorities, which
// costs more than a small file's transfer: the updater's downloads, one after another, share one
// client per address and settings. `fresh` replaces the one kept (its kept connection is not used
// again).
static std::shared_ptr<http_client> DownloadClient(const std::string& address, std::chrono::seconds timeout,
                                                   std::size_t chunkSize, bool fresh) {
    static std::mutex mutex;
    static auto* clients = new std::map<std::string, std::shared_ptr<http_client>>;  // kept to the end
    const std::string key = address + "|" + std::to_string(timeout.count()) + "|" + std::to_string(chunkSize) +
                            "|" + TestTrustFile();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = clients->find(key);
    if (found != clients->end() && !fresh) return found->second;
    if (found == clients->end() && clients->size() >= 8) clients->clear();
    http_client_config config = ClientConfig(timeout, chunkSize);
    // An https address reached without a proxy, as the service's are: the library hands over its
    // TLS stream.
    if (!config.proxy().is_specified() && address.rfind("https://", 0) == 0)
        config.set_nativehandle_options(RefuseClosedKeptConnection);
    auto client = std::make_shared<http_client>(address, config);
    (*clients)[key] = client;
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

namespace {

// The slowest pace a download may keep on the whole: its body of N bytes must be in within the
// time-out plus N at this pace after its head arrived, however its bytes trickle in (the library's
// time-out bounds each read only).
constexpr std::uint64_t kSlowestBytesPerSecond = 8 * 1024;
// How often a wait looks at a cancel and the deadline, and the longest it waits for the library to
// let go of a transfer it was told to drop.
constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr auto kLetGoWait = std::chrono::seconds(5);

using Clock = std::chrono::steady_clock;

// Waits for the task; false as soon as `stop` says so first.
template <typename T>
bool WaitUnless(const pplx::task<T>& task, const std::function<bool()>& stop) {
    while (!task.is_done()) {
        if (stop()) return false;
        std::this_thread::sleep_for(kWaitStep);
    }
    return true;
}

// Waits a bounded time for a task that was told to end.
template <typename T>
void LetGo(const pplx::task<T>& task) {
    const auto end = Clock::now() + kLetGoWait;
    while (!task.is_done() && Clock::now() < end) std::this_thread::sleep_for(kWaitStep);
}

}  // namespace

DownloadResult DownloadToDescriptor(const DownloadRequest& request, int descriptor) {
    DownloadResult result;
    LimitRequestThreads();
    ++requestsInFlight;
    auto cancelled = [&request] { return request.cancel && request.cancel->load(); };
    std::function<void()> closeProgress;
    try {
        const ServiceSettings settings = ReadServiceSettings();
        const bool get = !request.address.empty();
        // A request refused before any of it went out, on a kept connection the service had closed,
        // goes once more on a new connection.
        for (int attempt = 0; attempt < 2 && !settings.baseAddress.empty() && !cancelled(); ++attempt) {
            const std::shared_ptr<http_client> client = DownloadClient(
                get ? request.address : settings.baseAddress, request.timeout, request.chunkSize, attempt > 0);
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
            // A cancel ends the wait for the head at once, not at the answer's next bytes.
            pplx::task<http_response> answer = client->request(message, cancelSource.get_token());
            // Its failure is taken here even where the wait gave up on it.
            answer.then([](pplx::task<http_response> done) {
                try {
                    done.get();
                } catch (...) {
                }
            });
            if (!WaitUnless(answer, cancelled)) {
                cancelSource.cancel();
                LetGo(answer);
                break;
            }
            http_response response;
            try {
                response = answer.get();
            } catch (const ClosedKeptConnection&) {
                closeProgress();
                continue;
            }
            result.answered = true;
            result.status = response.status_code();
            result.contentLength = DecimalLength(response.headers());
            if (result.contentLength) state->length.store(*result.contentLength);
            result.tooLarge = result.contentLength && *result.contentLength > request.maxBytes;
            if (request.onHead) request.onHead(result.status, result.contentLength);
            if (result.status == 200 && result.contentLength && !result.tooLarge) {
                const auto deadline = Clock::now() + request.timeout +
                                      std::chrono::seconds(*result.contentLength / kSlowestBytesPerSecond);
                auto stop = [&] { return cancelled() || Clock::now() >= deadline; };
                auto body = response.body();
                // The buffer lives as long as a read the library may still be doing into it.
                auto chunk = std::make_shared<std::vector<std::uint8_t>>(64 * 1024);
                std::uint64_t total = 0;
                bool ok = true;
                while (ok) {
                    concurrency::streams::rawptr_buffer<std::uint8_t> buffer(chunk->data(), chunk->size(),
                                                                             std::ios::out);
                    // Nothing when the read failed.
                    pplx::task<std::optional<std::size_t>> reading =
                        body.read(buffer, chunk->size())
                            .then([chunk](pplx::task<std::size_t> done) -> std::optional<std::size_t> {
                                try {
                                    return done.get();
                                } catch (...) {
                                    return std::nullopt;
                                }
                            });
                    if (!WaitUnless(reading, stop)) {
                        ok = false;
                        cancelSource.cancel();
                        LetGo(reading);
                        break;
                    }
                    const std::optional<std::size_t> read = reading.get();
                    if (!read) {
                        ok = false;
                        break;
                    }
                    if (*read == 0) break;
                    total += *read;
                    // Never more than was announced, nor more than it may have.
                    ok = total <= *result.contentLength && WriteAll(descriptor, chunk->data(), *read) && !cancelled();
                }
                result.bodyWritten = ok && !cancelled();
            }
            // A body not read, or not to its end, is not received any further.
            if (!result.bodyWritten) cancelSource.cancel();
            break;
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
