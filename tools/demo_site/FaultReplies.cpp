/*
 * Turns one parsed request into a Reply, a description of what a server should send and do next,
 * so that an HTTP client can be tried against well-formed and deliberately broken answers. No
 * socket is touched here: the reply carries ready bytes plus instructions such as close, hold,
 * reset, trickle or stream. Whole answers go through complete(), which adds type and length;
 * answers that must lie about their length or break off are put together by hand from head() and
 * send(). Nothing is remembered between calls, so a reply depends on the arguments alone.
 */
#include "FaultReplies.h"

#include <array>
#include <string_view>

namespace quorvant::demo {
namespace {

constexpr std::array<unsigned char, 86> kGzip = {
    0x1f,
    0x8b,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x02,
    0x03,
    0xb3,
    0xc9,
    0x28,
    0xc9,
    0xcd,
    0xb1,
    0xb3,
    0x49,
    0xca,
    0x4f,
    0xa9,
    0xb4,
    0xb3,
    0x49,
    0xc9,
    0x2c,
    0x53,
    0x48,
    0xce,
    0x49,
    0x2c,
    0x2e,
    0xb6,
    0x55,
    0xca,
    0x30,
    0x56,
    0xb2,
    0xb3,
    0x49,
    0x54,
    0xc8,
    0x28,
    0x4a,
    0x4d,
    0xb3,
    0x55,
    0xd2,
    0x4f,
    0x4c,
    0xd1,
    0x37,
    0xd4,
    0x03,
    0xa9,
    0x54,
    0xb2,
    0x4b,
    0xaf,
    0xca,
    0x2c,
    0xb0,
    0xd1,
    0x4f,
    0xb4,
    0xb3,
    0xd1,
    0x07,
    0xaa,
    0x06,
    0x92,
    0x10,
    0x9d,
    0xfa,
    0x60,
    0x63,
    0xb8,
    0x00,
    0x78,
    0xd7,
    0x7b,
    0x23,
    0x4e,
    0x00,
    0x00,
    0x00,
};

std::string_view reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Ends with the blank line that closes the header block, so a caller can append body bytes
// directly. Each head announces Connection: close, whatever the reply does afterwards.
std::string head(int status, const Headers& headers)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
    out += "Server: quorvant-fault-server\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

Reply send(std::string bytes, Reply::Then then = Reply::Then::Close)
{
    Reply r;
    r.bytes = std::move(bytes);
    r.then = then;
    return r;
}

std::string page(std::string_view text)
{
    return "<html><body><p>" + std::string(text) + "</p></body></html>\n";
}

Reply complete(int status, std::string body, Headers headers = {})
{
    bool typed = false;
    // The name is compared exactly, so a caller replacing the default type must spell it
    // "Content-Type".
    for (const auto& h : headers)
        typed = typed || h.first == "Content-Type";
    if (!typed)
        headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    // Always added from the real body size, so callers leave Content-Length out of their headers.
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    Reply r = send(head(status, headers) + body);
    r.complete = status >= 200 && status != 204 && status != 304; // those answers end at their head
    return r;
}

// A status from "/status/NNN" or "/redirect/NNN"; 0 when the rest is no status.
int statusIn(std::string_view target, std::string_view prefix)
{
    // Exactly three characters must follow the prefix: "/status/404" builds 4, 40, 404, while
    // "/status/40" and "/status/4040" give 0. "/status/099" and "/status/600" pass the digit check
    // but fall outside 100 to 599 and give 0 too.
    if (!target.starts_with(prefix) || target.size() != prefix.size() + 3)
        return 0;
    int status = 0;
    for (char c : target.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status >= 100 && status <= 599 ? status : 0;
}

} // namespace

std::string gzipSample()
{
    // Built from the iterators because the data holds zero bytes, at which a C string would end.
    return std::string(kGzip.begin(), kGzip.end());
}

std::string gzipSamplePlain()
{
    return "<html><body><div class=\"h3\"><a href=\"/ad/1.html\">gzip</a></div></body></html>\n";
}

std::string nulSample()
{
    // The 21 is the full length of the first literal. The NUL is added as a char, since inside a
    // literal without a length it would cut the text short.
    return std::string("<html><body><p>before", 21) + '\0' + "after</p></body></html>\n";
}

// Targets are compared whole, query included, so "/ok?x=1" falls through to the final 404. Only
// "/silent" and the two status forms match by prefix.
Reply replyFor(const LoggedRequest& request, const std::string& origin, const FaultServerOptions& options,
    const CannedReply* canned)
{
    const std::string_view target = request.target;
    // A canned reply wins over every built-in path, so it can also replace one of them.
    if (canned)
        return complete(canned->status, canned->body, canned->headers);
    if (target == "/ok" || target == "/target")
        return complete(200, page(target == "/ok" ? "ok" : "target"));
    if (target.starts_with("/silent"))
        return send({}, Reply::Then::Hold);
    if (target == "/held") {
        Reply r = send({}, Reply::Then::Hold);
        // Only the bytes of the finished answer are kept; until the release the client gets
        // nothing, not even a status line.
        r.onRelease = complete(200, page("released")).bytes;
        return r;
    }
    // The head promises 1000 bytes but only 10 follow before the hold, so the client is left
    // waiting in mid-body.
    if (target == "/stall-body") {
        const std::string body(1000, 'x');
        return send(
            head(200, { { "Content-Type", "text/html" }, { "Content-Length", "1000" } }) + body.substr(0, 10),
            Reply::Then::Hold);
    }
    if (target == "/trickle") {
        const std::string body(std::size_t(options.trickleBytes), 'x');
        // The head goes out at once with the length of the whole body, which is handed over
        // separately in trickle.
        Reply r = send(head(
            200, { { "Content-Type", "text/html" }, { "Content-Length", std::to_string(body.size()) } }));
        r.trickle = body;
        return r;
    }
    if (target == "/reset") {
        // Half of the announced 100000 bytes are sent before the reset, so the client fails in
        // mid-body.
        const std::string body(50'000, 'x');
        return send(head(200, { { "Content-Type", "text/html" }, { "Content-Length", "100000" } }) + body,
            Reply::Then::Reset);
    }
    // Chunk sizes are hexadecimal: 64 means 100 bytes. The first chunk is whole, the second stops
    // after 50 of its 100, and the closing zero chunk never comes.
    if (target == "/truncated-chunked") {
        return send(head(200, { { "Content-Type", "text/html" }, { "Transfer-Encoding", "chunked" } })
            + "64\r\n" + std::string(100, 'x') + "\r\n64\r\n" + std::string(50, 'x'));
    }
    if (target == "/chunked") {
        return send(head(200, { { "Content-Type", "text/html" }, { "Transfer-Encoding", "chunked" } })
            + "5\r\npart1\r\n5\r\npart2\r\n0\r\n\r\n");
    }
    if (target == "/huge") {
        Reply r = send(
            head(200,
                { { "Content-Type", "text/html" }, { "Content-Length", std::to_string(options.hugeBytes) } }),
            Reply::Then::Stream);
        // Only a count is passed, so the body need not be held in memory; it has to equal the
        // Content-Length above.
        r.streamBytes = options.hugeBytes;
        return r;
    }
    if (target == "/huge-chunked" || target == "/endless") {
        Reply r = send(head(200, { { "Content-Type", "text/html" }, { "Transfer-Encoding", "chunked" } }),
            Reply::Then::Stream);
        r.chunked = true;
        r.streamBytes = options.hugeBytes;
        // Both paths share the head and the chunked framing; this flag alone tells them apart.
        r.endless = target == "/endless";
        return r;
    }
    if (target == "/not-http")
        return send("SSH-2.0-OpenSSH_9.2p1\r\n");
    // Uses send() because complete() would add a Content-Type and a Content-Length.
    if (target == "/no-content")
        return send(head(204, {}));
    // statusIn() gives 0 for a malformed number, which counts as false here, so such a target ends
    // at the final 404. Any valid status is accepted, so "/redirect/200" answers 200 with a
    // Location.
    if (int status = statusIn(target, "/redirect/"))
        return complete(status, page("moved"), { { "Location", origin + "/target" } });
    if (int status = statusIn(target, "/status/"))
        return complete(status, page("status " + std::to_string(status)));
    if (target == "/location-200")
        return complete(200, page("ok, with a Location"), { { "Location", origin + "/target" } });
    if (target == "/gzip")
        return complete(
            200, gzipSample(), { { "Content-Type", "text/html" }, { "Content-Encoding", "gzip" } });
    if (target == "/nul")
        return complete(200, nulSample());
    if (target == "/set-cookie")
        return complete(200, page("cookie set"), { { "Set-Cookie", "fault=1; Path=/" } });
    if (target == "/need-cookie") {
        // Looks for the pair that "/set-cookie" hands out, so the two must change together.
        // Without a Cookie header the value is empty and the answer is 403.
        const bool has = request.header("Cookie").find("fault=1") != std::string::npos;
        return complete(has ? 200 : 403, page(has ? "cookie seen" : "no cookie"));
    }
    return complete(404, page("not found"));
}

} // namespace quorvant::demo
