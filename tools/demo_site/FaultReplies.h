#pragma once

#include "DemoTypes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvant::demo {

struct FaultServerOptions {
    std::uint64_t hugeBytes = 70ULL << 20; // body of /huge and /huge-chunked
    std::chrono::milliseconds trickleInterval { 1000 }; // one byte of /trickle per interval
    int trickleBytes = 600; // body length of /trickle
    bool keepAlive = false; // after a complete answer, the connection waits for the next request
};

// A response registered with FaultServer::serve().
struct CannedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// How the server answers one request: bytes sent at once, bytes sent one per trickle
// interval, and what follows.
struct Reply {
    enum class Then {
        Close, // end the response and close the connection in order
        Reset, // shortly after, abort the connection (RST)
        Hold, // keep the connection open, send nothing more
        Stream, // send streamBytes of filler (or endless filler), then close
        Next, // wait for the next request on the same connection
    };
    std::string bytes;
    std::string trickle;
    std::string onRelease; // a held answer: sent when the test calls FaultServer::release(), then closed
    Then then = Then::Close;
    std::uint64_t streamBytes = 0;
    bool endless = false;
    bool chunked = false; // filler goes in chunks; a last chunk closes it unless endless
    bool complete = false; // bytes hold the whole answer, so the connection could serve another
};

// canned: the reply registered for this target, if any.
Reply replyFor(const LoggedRequest& request, const std::string& origin, const FaultServerOptions& options,
    const CannedReply* canned);

std::string gzipSample(); // a gzip member (86 bytes) ...
std::string gzipSamplePlain(); // ... that inflates to this HTML
std::string nulSample(); // an HTML body with a NUL byte inside

} // namespace quorvant::demo
