// The private-message channel: only the three messages, only from the same user, and the sender
// waits until the message was handled.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/app/InstanceChannel.h"
#include "test_support.h"

namespace {

// A channel whose "GUI thread" is a thread of its own, recording what it handled.
class ChannelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        name = "ondix-test-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(server.Start(
            name, [](std::function<void()> work) { std::thread(std::move(work)).detach(); },
            [this](const InstanceMessage& m) {
                std::lock_guard<std::mutex> guard(mutex);
                handled.push_back(m);
                return static_cast<std::intptr_t>(0);
            }));
    }
    std::vector<InstanceMessage> Handled() {
        std::lock_guard<std::mutex> guard(mutex);
        return handled;
    }
    static InstanceMessage Message(std::uint32_t id, std::uint64_t w = 0, std::int64_t l = 0) {
        InstanceMessage m;
        m.message = id;
        m.wParam = w;
        m.lParam = l;
        return m;
    }

    std::string name;
    InstanceChannelServer server;
    std::mutex mutex;
    std::vector<InstanceMessage> handled;
};

// A socket connected to the channel `name`; -1 when nobody listens.
int Connect(const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
    return -1;
}

// The message's bytes as the channel carries them.
std::vector<unsigned char> Wire(const InstanceMessage& m) {
    std::vector<unsigned char> wire(20);
    std::memcpy(wire.data(), &m.message, 4);
    std::memcpy(wire.data() + 4, &m.wParam, 8);
    std::memcpy(wire.data() + 12, &m.lParam, 8);
    return wire;
}

// Connects and sends the message's bytes; true when an answer comes.
bool RawSendGetsAnswer(const std::string& name, const InstanceMessage& m) {
    const int fd = Connect(name);
    if (fd < 0) return false;
    const std::vector<unsigned char> wire = Wire(m);
    if (::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) return false;
    pollfd p{fd, POLLIN, 0};
    unsigned char answer[8];
    const bool answered = ::poll(&p, 1, 2000) == 1 && ::recv(fd, answer, sizeof answer, 0) == 8;
    ::close(fd);
    return answered;
}

}  // namespace

TEST(InstanceChannel, PeerUserIsReadFromTheSocket) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    uid_t user = 12345;
    EXPECT_TRUE(PeerUserOf(pair[0], user));
    EXPECT_EQ(user, ::geteuid());
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(PeerUserOf(-1, user));
}

TEST_F(ChannelFixture, TheFourMessagesArriveWhole) {
    for (std::uint32_t id : {11025u, 11026u, 11027u, 21025u})
        EXPECT_TRUE(SendToRunningInstance(name, Message(id, 1, -7)));
    auto got = Handled();  // each send returned after its message was handled
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, 11025u);
    EXPECT_EQ(got[3].message, 21025u);
    EXPECT_EQ(got[2].message, 11027u);
    EXPECT_EQ(got[2].wParam, 1u);
    EXPECT_EQ(got[2].lParam, -7);
}

TEST_F(ChannelFixture, OtherMessagesAreDroppedWithoutAnAnswer) {
    for (std::uint32_t id : {0u, 11024u, 11028u, 21024u, 21026u})
        EXPECT_FALSE(SendToRunningInstance(name, Message(id), std::chrono::seconds(2))) << id;
    EXPECT_TRUE(Handled().empty());
}

TEST_F(ChannelFixture, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(2);
        // Straight to the socket (the sender would itself refuse a listener of another user).
        _exit(RawSendGetsAnswer(name, Message(11027, 1)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(SendToRunningInstance(name, Message(11025)));
    auto got = Handled();
    ASSERT_EQ(got.size(), 1u) << "only the own user's message was handled";
    EXPECT_EQ(got[0].message, 11025u);
}

// The listener serves one peer at a time: a peer that sends its message a byte at a time, each
// byte within the second the listener gives a whole message, must not keep it from the next one.
TEST_F(ChannelFixture, APeerSendingAByteAtATimeIsDroppedAfterOneSecond) {
    const int slow = Connect(name);
    ASSERT_GE(slow, 0);
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        for (unsigned char byte : Wire(Message(11025, 5))) {
            if (stop || ::send(slow, &byte, 1, MSG_NOSIGNAL) != 1) return;
            for (int i = 0; i < 25 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The whole drip would take ten seconds; the listener gives up on it after one.
    EXPECT_TRUE(SendToRunningInstance(name, Message(11026), std::chrono::seconds(5)));
    stop = true;
    drip.join();
    ::close(slow);
    const auto got = Handled();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, 11026u);
}

TEST(InstanceChannel, NoListenerMeansNoInstance) {
    EXPECT_FALSE(SendToRunningInstance("ondix-test-nobody-listens-" + std::to_string(::getpid()), InstanceMessage{}));
}

TEST(InstanceChannel, NameIsPerUserAndHome) {
    const std::string a = InstanceChannelName();
    EXPECT_NE(a.find("-" + std::to_string(::geteuid()) + "-"), std::string::npos);
    testsupport::ScopedEnv home("HOME", std::string("/another/home"));
    EXPECT_NE(InstanceChannelName(), a);
}
