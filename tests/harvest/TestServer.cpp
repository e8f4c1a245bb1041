/*
 * The constructor registers a handler for each path, binds a loopback port and starts one thread
 * that listens until the destructor ends it. A request first passes the pre-routing handler, which
 * stores a copy of it under the mutex, and then goes on to its route. The same mutex guards the
 * stop flag, on which the slow routes wait between chunks. The destructor sets that flag before it
 * stops the server, so the waits end early and the thread can be joined.
 */
#include "TestServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

std::string TestServer::Request::header(const std::string& name) const
{
    // The first match wins when a name is repeated. An absent header and an empty one both give an
    // empty string; hasHeader() tells them apart.
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

bool TestServer::Request::hasHeader(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

TestServer::TestServer()
    : server_(std::make_unique<httplib::Server>())
{
    httplib::Server& s = *server_;
    // An idle kept-alive connection holds a server thread for one second at most.
    s.set_keep_alive_timeout(1);
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        Request seen { req.method, req.version, req.target, {}, req.remote_port };
        // Repeated headers stay separate entries, so a test can see a header sent twice.
        for (const auto& [key, value] : req.headers)
            seen.headers.emplace_back(key, value);
        record(std::move(seen));
        // Unhandled lets the routes below answer; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/echo.*",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/html"); });
    s.Get("/cookie/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=abc123; Path=/");
        res.set_content("set", "text/html");
    });
    s.Get(R"(/status/(\d+))",
        [](const httplib::Request& req, httplib::Response& res) { res.status = std::stoi(req.matches[1]); });
    s.Get(R"(/located/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_header("Location", "/echo");
        res.set_content("here", "text/html");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    s.Get("/body/nul", [](const httplib::Request&, httplib::Response& res) {
        // The length is given because a plain literal would end at the NUL and send one byte
        // instead of three.
        res.set_content(std::string("a\0b", 3), "text/html");
    });
    s.Get("/body/bytes", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\xCF\xF0\xFF\xFE\x80", "text/html");
    });
    s.Get("/body/gzip", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content("\x1f\x8b raw", "text/html");
    });
    s.Get("/body/empty",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/html"); });
    s.Get("/body/chunked", [](const httplib::Request&, httplib::Response& res) {
        // The offset is the number of body bytes written so far: 0 sends part1, 5 sends part2, and
        // 10 ends the body.
        res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                sink.write("part1", 5);
            else if (offset == 5)
                sink.write("part2", 5);
            else
                sink.done();
            return true;
        });
    });
    s.Get(R"(/body/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/html");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write("partial", 7);
            // Reached at offset 7, after the only chunk. Returning false breaks the response off
            // without its closing chunk.
            waitForStop(20'000);
            return false;
        });
    });
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
            // The wait is both the 50 ms pace and the stop check; a failed write ends the loop
            // when the client is gone.
            if (waitForStop(50))
                return false;
            return sink.write("x", 1);
        });
    });

    // Binding comes before the thread starts, so port_ is known when the constructor returns, and
    // a failure throws with no thread to join.
    port_ = s.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the test server cannot bind a loopback port");
    thread_ = std::thread([&s] { s.listen_after_bind(); });
}

TestServer::~TestServer()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its check and its sleep.
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    thread_.join();
}

std::string TestServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<TestServer::Request> TestServer::requests() const
{
    const std::lock_guard lock(mutex_);
    // Returns a copy, so a test can walk through it while the server records more.
    return requests_;
}

void TestServer::clearRequests()
{
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

void TestServer::record(Request request)
{
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

bool TestServer::waitForStop(int milliseconds)
{
    std::unique_lock lock(mutex_);
    // True once the server is stopping, at once if it already is; false when the time runs out.
    // The mutex is released during the wait, so record() isn't held up.
    return stopping_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopped_; });
}

int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is left at 0, which makes the system pick a free one; getsockname()
    // then reads it back. If a step fails, 0 is returned.
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
