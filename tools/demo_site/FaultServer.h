#pragma once

#include "DemoTypes.h"
#include "FaultReplies.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant::demo {

// An HTTP server on 127.0.0.1 that misbehaves on purpose, for the tests of a client's hard
// cases. Plain sockets and one thread: every connection is served by a state machine, so one
// stalled connection holds up no other. Every answer carries "Connection: close", unless the
// options keep connections alive.
//
// Request targets (anything else answers 404):
//   /ok, /target        200, a short HTML page (the redirections point to /target)
//   /silent...          the request is read and never answered (any target that starts so)
//   /held               the request is read and answered (200, a short page) when release() is called
//   /stall-body         headers announcing 1000 bytes, 10 bytes of body, then nothing
//   /trickle            headers, then the body one byte per trickle interval
//   /reset              headers announcing 100000 bytes, 50000 of them, then a reset (RST)
//   /chunked            200, "part1part2" in two chunks
//   /truncated-chunked  a chunked body cut inside its second chunk, then the connection closes
//   /huge               Content-Length of hugeBytes (70 MiB), all of it sent
//   /huge-chunked       hugeBytes in chunks, no length announced
//   /endless            chunks that never end
//   /no-content         204 without a body
//   /not-http           another protocol's greeting instead of an HTTP answer, then the connection closes
//   /redirect/NNN       status NNN with "Location: http://127.0.0.1:PORT/target"
//   /status/NNN         status NNN without a Location (NNN from 100 to 599)
//   /location-200       200 with a Location header
//   /gzip               200 with "Content-Encoding: gzip" unasked: gzipSample()
//   /nul                200 with a NUL byte in the body: nulSample()
//   /set-cookie         200 with "Set-Cookie: fault=1; Path=/"
//   /need-cookie        200 when the request carries the cookie fault=1, else 403
// and the targets registered with serve(), which take precedence.
class FaultServer {
public:
    explicit FaultServer(FaultServerOptions options = {});
    ~FaultServer(); // stops the server
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // Listens on an ephemeral port of 127.0.0.1 and returns it; throws std::runtime_error.
    int start();
    // Closes every connection and joins the thread; repeatable.
    void stop();
    int port() const;
    std::string url(std::string_view target) const; // "http://127.0.0.1:PORT" followed by target

    // Answers the exact request target with this status, body and headers (Content-Length and
    // "Connection: close" are added, and "Content-Type: text/html; charset=utf-8" unless given).
    void serve(std::string target, std::string body, int status = 200,
        std::vector<std::pair<std::string, std::string>> headers = {});

    // Answers every request to /held that waits now; later ones wait for the next call.
    void release();

    std::vector<LoggedRequest> requests() const; // in arrival order
    // Client connections open now; one whose client closed its end is counted out at once.
    int openConnections() const;
    void clearRequests();

    // A port of 127.0.0.1 on which nothing listens, so that connecting is refused: bound and
    // released at once (another process could take it in between, which tests can live with).
    static int refusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvant::demo
