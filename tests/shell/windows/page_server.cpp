/*
 * Serves fixed pages over HTTP on the loopback address, so that a browser can be tested without a
 * network. The constructor opens the listening socket and starts one thread, which accepts
 * connections and answers them one after the other. The test's thread sets pages and reads the
 * recorded requests meanwhile, so both the page table and the request list are touched only under
 * the mutex.
 */
#include "page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

PageServer::PageServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listening socket at once.
    thread_ = std::thread([this] { Serve(); });
}

PageServer::~PageServer() {
    // The flag must be set before join, or the loop would never end. The socket is closed only
    // after the thread has stopped polling it.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string PageServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void PageServer::SetPage(const std::string& target, Page page) {
    std::lock_guard<std::mutex> guard(mutex_);
    pages_[target] = std::move(page);
}

std::vector<std::string> PageServer::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

int PageServer::CountRequests(const std::string& target) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count(requests_.begin(), requests_.end(), target));
}

void PageServer::Serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit lets an idle loop look at the stop flag again.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

void PageServer::Answer(int client) {
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers, which may arrive in several pieces. The
    // size limit and the 2 second wait keep one client from holding up the only thread.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0) return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ');
    const size_t end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return;
    // For "GET /a HTTP/1.1" the blanks are at 3 and 6, which gives "/a".
    const std::string target = request.substr(start + 1, end - start - 1);
    Page page{404, "<html><body><h1>Not found</h1></body></html>"};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A browser asks for the site's icon too: not a page request.
        if (target != "/favicon.ico") requests_.push_back(target);
        const auto found = pages_.find(target);
        // Copied under the lock, so SetPage may replace the entry while the answer is being sent.
        if (found != pages_.end()) page = found->second;
    }
    const std::string reason = page.status == 200 ? "OK" : page.status == 404 ? "Not Found" : "Gone";
    // Not to be kept: the browser's disk cache outlives the process, and it keeps a 410 for a year,
    // so a later stand-in on the same port would never see the request.
    const std::string answer = "HTTP/1.1 " + std::to_string(page.status) + " " + reason +
                               "\r\nCache-Control: no-store\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body;
    size_t sent = 0;
    while (sent < answer.size()) {
        // send may take only part of the data, so the loop goes on from there. MSG_NOSIGNAL turns
        // a closed connection into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}
