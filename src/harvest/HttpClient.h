#pragma once

#include "common/Error.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quorvant {

// A failed fetch: its kind, and why in the user's words (naming the server's host and port but
// not the address's path; a status line quoted as sent, such as «HTTP/1.1 404 Not Found»).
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
    long connectSeconds = 15;
    long stallSeconds = 30; // a response that delivers less than stallBytesPerSecond for this long fails
    long stallBytesPerSecond = 16;
    long totalSeconds = 110; // the whole fetch, whatever happens
    long long maxBodyBytes = 64LL * 1024 * 1024;
};

// The window's HTTP client: one libcurl easy handle for life, so cookies stay in memory and
// connections are reused, driven by the thread's Qt event loop. Plain GET over http, no
// redirections followed, one fetch at a time; the client belongs to the thread that made it.
class HttpClient {
public:
    HttpClient();
    ~HttpClient(); // abandons a fetch in flight, as abort() does

    // Told once, from the event loop (never inside start()), when a started fetch ends: with no
    // failure, `body` holds the body of a 2xx response without a Location header; else a
    // FetchError or std::bad_alloc, and `body` is as it was. The client is idle by then: `done`
    // may start the next fetch or destroy the client, and lets no exception out.
    using FetchDone = std::function<void(std::exception_ptr failure)>;
    // Returns at once; `body` must outlive the fetch and is swapped with the client's buffer,
    // not copied. Throws Error while a fetch runs; every other failure reaches `done`.
    void start(const std::string& url, std::string& body, FetchDone done);
    // Drops the fetch in flight at once, closing its connection, and never tells its `done`;
    // gives the spare body buffer back. Safe at any time, inside `done` too.
    void abort();
    bool busy() const;

    void setLimits(const FetchLimits& limits) { limits_ = limits; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    FetchLimits limits_;
};

} // namespace quorvant
