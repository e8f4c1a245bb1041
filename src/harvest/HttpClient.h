#pragma once

#include "common/Error.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quorvant {

// A fetch that failed: what kind of failure it was, and a text that says why.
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
// cookies stay in memory and connections are reused, in a multi handle of its own that the
// calling thread's Qt event loop drives. Plain GET over http only, redirections never
// followed. One fetch at a time; the client belongs to the thread that made it.
class HttpClient {
public:
    HttpClient();
    ~HttpClient(); // abandons a fetch in flight, as abort() does
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Called once when a started fetch ends, from the event loop (never from inside start()).
    // Success means `body` holds the page: a 2xx response without a Location header. Otherwise
    // the failure holds a FetchError (with a readable text: a status line such as "HTTP/1.1 404
    // Not Found", or the reason of a connect, read or size failure) or std::bad_alloc, and
    // `body` is as it was. The client is idle by then: `done` may start the next fetch, or
    // destroy the client. No exception may leave `done`: it runs inside the event loop.
    using FetchDone = std::function<void(std::exception_ptr failure)>;
    // Starts fetching `url` into `body` (which must outlive the fetch) and returns at once.
    // Starting while a fetch runs throws Error; every failure of the fetch itself, a refused
    // address included, reaches `done`. The buffers are swapped, not copied: a caller that
    // passes the same string each time fetches without allocating once pages reach their size.
    void start(const std::string& url, std::string& body, FetchDone done);
    // Abandons the fetch in flight at once: its connection is closed, what it received is
    // dropped, and its `done` is never called. Running or not, the buffer the client keeps
    // for the next body goes back to the system. Safe at any time, inside `done` too.
    void abort();
    bool busy() const;

    void setLimits(const FetchLimits& limits) { limits_ = limits; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    FetchLimits limits_;
};

} // namespace quorvant
