#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A small HTTP server on 127.0.0.1 (an ephemeral port) for the client tests, run on its
// own thread for the life of the object. It records every request as it arrived.
//   /echo...            200 "ok"
//   /cookie/set         200, sets the cookie sid=abc123
//   /status/<n>         status n
//   /located/<n>        status n with a Location header
//   /redirect           302 to /echo
//   /body/<kind>        nul, chunked, gzip (raw bytes labelled gzip), empty, bytes
//   /body/size/<n>      n bytes
//   /stall              a chunk, then nothing until the server stops (or 20 s pass)
//   /trickle            one byte every 50 ms until the client goes away
class TestServer {
public:
    struct Request {
        std::string method, version, target;
        std::vector<std::pair<std::string, std::string>> headers;
        int remotePort = 0;

        // The value of a header (names compared without case); "" when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string base() const; // "http://127.0.0.1:<port>"
    int port() const { return port_; }
    std::vector<Request> requests() const;
    void clearRequests();

private:
    void record(Request request);
    bool waitForStop(int milliseconds);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<Request> requests_;
};

// A loopback port that nothing listens on (bound, then closed).
int closedPort();
