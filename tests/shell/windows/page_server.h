// A stand-in of the maker's web host on 127.0.0.1: answers GET requests for the release-notes page
// from a table of "path?query" -> (status, body) and records every request target in order.
// Plain HTTP: the program takes an http: web host only on the loopback address.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PageServer {
public:
    struct Page {
        int status = 200;
        std::string body;
    };

    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Origin() const;
    // Requests for targets not in the table are answered 404.
    void SetPage(const std::string& target, Page page);
    std::vector<std::string> Requests() const;
    int CountRequests(const std::string& target) const;

private:
    void Serve();
    void Answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
