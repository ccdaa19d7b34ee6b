// The instance channel's listener given any bytes by a peer of the same user: exactly the three
// accepted messages are handled, whole, and answered; anything else is dropped unanswered.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app/InstanceChannel.h"

namespace {

struct Listener {
    Listener() {
        name = "ondix-fuzz-" + std::to_string(::getpid());
        if (!server.Start(
                name, [](std::function<void()> work) { work(); },
                [this](const InstanceMessage& m) {
                    std::lock_guard<std::mutex> guard(mutex);
                    handled.push_back(m);
                    return static_cast<std::intptr_t>(0);
                }))
            __builtin_trap();
    }
    std::vector<InstanceMessage> Take() {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<InstanceMessage> taken;
        taken.swap(handled);
        return taken;
    }
    std::string name;
    InstanceChannelServer server;
    std::mutex mutex;
    std::vector<InstanceMessage> handled;
};

int Connect(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) __builtin_trap();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Listener listener;
    if (size > 256) return 0;
    const int fd = Connect(listener.name);
    if (size > 0 && ::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) __builtin_trap();
    ::shutdown(fd, SHUT_WR);  // the peer says no more: the listener need not wait for the rest
    unsigned char answer[8];
    std::size_t got = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Neither an answer nor a close: the bound is against a hang, wide enough for a loaded machine.
        if (::poll(&p, 1, 15000) != 1) __builtin_trap();
        const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got == sizeof answer) break;
    }
    ::close(fd);

    std::uint32_t id = 0;
    if (size >= 4) std::memcpy(&id, data, 4);
    const bool accepted = size >= 20 && IsAcceptedInstanceMessage(id);
    const std::vector<InstanceMessage> handled = listener.Take();
    if (accepted != (got == sizeof answer) || handled.size() != (accepted ? 1u : 0u)) __builtin_trap();
    if (accepted) {
        std::uint64_t w = 0;
        std::int64_t l = 0;
        std::memcpy(&w, data + 4, 8);
        std::memcpy(&l, data + 12, 8);
        if (handled[0].message != id || handled[0].wParam != w || handled[0].lParam != l) __builtin_trap();
    }
    return 0;
}
