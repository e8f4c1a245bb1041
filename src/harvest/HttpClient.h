#pragma once

#include "common/Error.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quorvant {

// A fetch that failed, with what kind of failure it was; the text reads as before.
class FetchError : public Error {
public:
    enum class Kind {
        Address, // the address cannot be fetched as it stands
        Connection, // connecting, sending or receiving failed, or took too long
        Status, // a status outside 2xx, or a redirection
        TooLarge, // the body or the headers exceed the client's limit
    };
    FetchError(Kind kind, const std::string& text)
        : Error(text)
        , kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Time and size limits of one fetch. The defaults are the program's; tests shorten them.
struct FetchLimits {
    long connectSeconds = 15; // to establish the connection
    long stallSeconds = 30; // a response that delivers less than stallBytesPerSecond for this long fails
    long stallBytesPerSecond = 16;
    long totalSeconds = 110; // the whole fetch, whatever happens
    long long maxBodyBytes = 64LL * 1024 * 1024;
};

// The HTTP client of the window: one libcurl easy handle for its whole life, so that
// cookies stay in memory and connections are reused, driven through a multi handle of its
// own so that a caller may do its own work while a fetch waits. Plain GET over http only,
// redirections never followed.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The body of a 2xx response without a Location header; anything else throws FetchError
    // with a readable text (a status line such as "HTTP/1.1 404 Not Found", or the reason of a
    // connect, read or size failure), or std::bad_alloc when the body does not fit in memory.
    std::string get(const std::string& url);
    // The same, received into `body`, which is left as it was when the fetch fails. The
    // buffers are swapped, not copied: a caller that passes the same string each time keeps
    // every fetch free of allocation once the pages have reached their size.
    void get(const std::string& url, std::string& body);

    // What the caller does while a fetch waits on the network: `whileWaiting` runs once the
    // fetch has lasted `quietMilliseconds`, and again every kWaitMilliseconds until it ends.
    // The transfer runs on the calling thread between those calls, so a window can go on
    // drawing during a slow fetch; a fetch that ends sooner costs nothing. What the hook
    // throws ends the fetch.
    struct Waiting {
        int quietMilliseconds = 0;
        std::function<void()> whileWaiting;
    };
    static constexpr int kWaitMilliseconds = 10;
    void get(const std::string& url, std::string& body, const Waiting& waiting);

    // A fetch that leaves the caller's event loop free: start returns at once, and `done` is
    // called from the event loop when the fetch ends, never inside start. A null failure means
    // `body` holds the page; otherwise it holds FetchError or std::bad_alloc and `body` is as
    // it was. abort abandons the fetch in flight at once; its `done` is never called.
    using FetchDone = std::function<void(std::exception_ptr failure)>;
    void start(const std::string& url, std::string& body, FetchDone done);
    void abort();
    bool busy() const;

    void setLimits(const FetchLimits& limits) { limits_ = limits; }
    const FetchLimits& limits() const { return limits_; }

private:
    void prepare(const std::string& url);
    void finish(int code, std::string& body);
    void pollStarted();

    struct Handle;
    std::unique_ptr<Handle> handle_;
    FetchLimits limits_;
};

} // namespace quorvant
