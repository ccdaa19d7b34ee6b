/*
 * Carries one 20-byte message from a second start to the running instance over a Unix socket, and
 * an 8-byte result back. The sender connects, checks the listener's user id, writes the message
 * and waits. On the other end a listener thread polls the socket and an eventfd, checks the peer
 * and the message number, and gives the work to the dispatcher together with the open connection.
 * The handler's result then goes out from wherever the dispatcher runs that work. Start must
 * finish before the thread can run, and Stop wakes and joins it before any descriptor is closed.
 */
#include "shell/app/InstanceChannel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "shell/app/StepTrace.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 20 bytes are the bare fields; the struct in memory may be larger because of padding. Both
// ends must agree on this size.
constexpr std::size_t kWireSize = 4 + 8 + 8;  // message, wParam, lParam
// The whole message must come within this time: the listener serves one peer at a time, so a
// peer that connects and sends nothing, or a byte now and then, must not hold it.
constexpr std::chrono::milliseconds kReadTimeout(1000);

// False for an empty name or one that does not fit in sun_path after the leading zero byte.
bool MakeAddress(const std::string& name, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, no file.
    if (name.empty() || name.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // An abstract name is compared over its full length and has no terminator, so the length must
    // stop at its last character. A 27-character name gives 2 + 1 + 27 = 30; passing the size of
    // the whole struct would name a different socket.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Milliseconds left until `deadline` (0 once it has passed), rounded up.
int MillisecondsUntil(Clock::time_point deadline) {
    // Rounded up so that 0.3 ms left becomes a wait of 1 ms, not a poll of 0 that gives up early.
    // The cap keeps a far deadline within int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Reads or writes exactly `size` bytes, all of them by `deadline`.
bool Transfer(int fd, unsigned char* data, std::size_t size, bool reading, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
        // The wait is worked out anew on each round, so an interrupted call or a partial transfer
        // does not extend the deadline. A deadline already past polls with 0 and still moves what
        // is ready.
        int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and by default
        // end the process.
        ssize_t n = reading ? ::recv(fd, data + done, size - done, 0)
                            : ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // From recv, 0 means the peer closed before the full size had come.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Offsets 0, 4 and 12 must match Decode. The bytes stay in the machine's own order, which will do
// since both ends run on one machine.
void Encode(const InstanceMessage& m, unsigned char* out) {
    std::memcpy(out, &m.message, 4);
    std::memcpy(out + 4, &m.wParam, 8);
    std::memcpy(out + 12, &m.lParam, 8);
}

InstanceMessage Decode(const unsigned char* in) {
    InstanceMessage m;
    std::memcpy(&m.message, in, 4);
    std::memcpy(&m.wParam, in + 4, 8);
    std::memcpy(&m.lParam, in + 12, 8);
    return m;
}

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Both ends compute this name on their own, so its format and hash must be the same in each. The
// longest result has 6 + 10 + 1 + 16 = 33 characters and fits the buffer.
std::string InstanceChannelName() {
    const char* home = std::getenv("HOME");
    char name[64];
    std::snprintf(name, sizeof name, "Ondix-%u-%016llx", static_cast<unsigned>(::geteuid()),
                  static_cast<unsigned long long>(Fnv1a(home ? home : "")));
    return name;
}

bool IsAcceptedInstanceMessage(std::uint32_t message) {
    return message == 11025 || message == 11026 || message == 11027 || message == 21025;
}

// The kernel supplies the credentials, not the peer's message. `user` is left untouched on
// failure.
bool PeerUserOf(int socketFd, uid_t& user) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    user = credentials.uid;
    return true;
}

InstanceChannelServer::~InstanceChannelServer() { Stop(); }

bool InstanceChannelServer::Start(const std::string& name, Dispatcher dispatcher, Handler handler) {
    if (thread_.joinable()) return false;
    sockaddr_un address;
    socklen_t length;
    if (!MakeAddress(name, address, length)) return false;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    // bind fails when another socket holds the name, which is how a second listener finds out that
    // it is not the first.
    if (listenFd_ < 0 || wakeFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        Stop();
        return false;
    }
    // Stored before the thread starts, because Run and Serve read both without a lock.
    dispatcher_ = std::move(dispatcher);
    handler_ = std::move(handler);
    try {
        thread_ = std::thread(&InstanceChannelServer::Run, this);
    } catch (const std::system_error&) {
        Stop();
        return false;
    }
    return true;
}

// Also clears up after a Start that failed halfway, and may be called again: closed descriptors
// become -1. Must not run on the listener thread, which would join itself. The join can take about
// a second while Serve waits for a slow peer.
void InstanceChannelServer::Stop() {
    if (thread_.joinable()) {
        // An eventfd takes an 8-byte count. Run never reads it back, so the wake-up holds even
        // when it comes while Serve is busy.
        std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void InstanceChannelServer::Run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so a stop goes ahead of connections still waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) Serve(connection);
    }
}

// The descriptor is shared because the work travels in a std::function, which needs a copyable
// callable.
void InstanceChannelServer::Serve(int connection) {
    // Closed when the last holder lets go: here on refusal, else after the answer on the GUI thread
    // (or when the GUI thread drops the work unrun).
    auto fd = std::shared_ptr<int>(new int(connection), [](int* f) {
        ::close(*f);
        delete f;
    });
    uid_t peer = 0;
    if (!PeerUserOf(*fd, peer) || peer != ::geteuid()) {
        TraceStep("instance peer refused");
        return;
    }
    unsigned char wire[kWireSize];
    if (!Transfer(*fd, wire, kWireSize, true, Clock::now() + kReadTimeout)) return;
    const InstanceMessage message = Decode(wire);
    if (!IsAcceptedInstanceMessage(message.message)) {
        TraceStep("instance message refused " + std::to_string(message.message));
        return;
    }
    TraceStep("instance message " + std::to_string(message.message) + " " + std::to_string(message.wParam));
    // The work may run after the server is gone, so it carries its own copy of the handler and
    // does not touch `this`.
    Handler handler = handler_;
    dispatcher_([fd, handler, message] {
        std::int64_t result = handler ? handler(message) : 0;
        unsigned char answer[8];
        std::memcpy(answer, &result, 8);
        Transfer(*fd, answer, sizeof answer, false, Clock::now());  // only what goes at once
    });
}

bool SendToRunningInstance(const std::string& name, const InstanceMessage& message,
                           std::chrono::milliseconds timeout) {
    sockaddr_un address;
    socklen_t length;
    if (!MakeAddress(name, address, length)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
    // Only a listener of our own user gets the message.
    uid_t peer = 0;
    if (!PeerUserOf(fd, peer) || peer != ::geteuid()) return false;
    unsigned char wire[kWireSize];
    Encode(message, wire);
    // One deadline for both directions, set after the connect: if sending takes 1 s of 5, 4 s
    // remain for the answer.
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!Transfer(fd, wire, kWireSize, false, deadline)) return false;
    unsigned char answer[8];
    // Any complete answer counts as handled, even a result of 0. A listener that drops the message
    // closes the connection, which ends this wait before the timeout.
    return Transfer(fd, answer, sizeof answer, true, deadline);
}
