// The channel through which a second start of the program reaches the running instance: a local
// socket in the abstract namespace whose name carries the user id and the user's home folder (the
// scope of the single-instance guard). The running instance accepts only peers that run as the
// same user (checked from the socket's credentials) and only the private messages 11025, 11026
// and 11027 of the dashboard and 21025 of the settings window; a refused peer or an unknown message
// is dropped without an answer.
//
// The listener thread never touches windows: it hands each accepted message to the GUI thread
// and the answer goes back from there, so a second start waits for the message to be handled.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// One private message as it travels over the channel.
struct InstanceMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// The channel's name for the calling user and home folder.
std::string InstanceChannelName();

// The four messages the running instance accepts from another process.
bool IsAcceptedInstanceMessage(std::uint32_t message);

// The user id of the process at the other end of a connected local socket; false when the
// credentials cannot be read.
bool PeerUserOf(int socketFd, uid_t& user);

// The listening end, owned by the running instance.
class InstanceChannelServer {
public:
    // Runs a message on the GUI thread and returns its result. The function it is given must be
    // called at most once; dropping it without calling it drops the answer.
    using Dispatcher = std::function<void(std::function<void()>)>;
    using Handler = std::function<std::intptr_t(const InstanceMessage&)>;

    InstanceChannelServer() = default;
    ~InstanceChannelServer();
    InstanceChannelServer(const InstanceChannelServer&) = delete;
    InstanceChannelServer& operator=(const InstanceChannelServer&) = delete;

    // Starts listening under `name`. False when the name is taken or no socket can be made.
    bool Start(const std::string& name, Dispatcher dispatcher, Handler handler);
    // Stops the listener thread; messages already handed to the GUI thread stay there.
    void Stop();

private:
    void Run();
    void Serve(int connection);

    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    Dispatcher dispatcher_;
    Handler handler_;
};

// Sends a message to the running instance and waits until it was handled, at most `timeout` for
// the whole exchange.
// False when no instance listens under `name`, the listener is another user's, or no answer came.
bool SendToRunningInstance(const std::string& name, const InstanceMessage& message,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
