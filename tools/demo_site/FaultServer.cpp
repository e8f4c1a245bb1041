/*
 * A single thread runs a poll loop over a wake pipe, the listening socket and the client
 * connections, each of which is a small state machine. A request is read up to its blank line,
 * turned into a Reply by replyFor() and sent by pump(); finish() then chooses the phase that
 * follows. A connection's phase and wakeAt carry its progress from one round of the loop to the
 * next. Other threads reach the loop through bytes in the pipe, or share log and canned with it
 * under the mutex. release() and stop() do nothing until start() has run.
 */
#include "FaultServer.h"

#include "Fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quorvant::demo {
namespace {

using Clock = std::chrono::steady_clock;

// Tested only when no blank line has been found, so a head that ends within the read that crosses
// this limit is still answered.
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr std::size_t kFillerPiece = 256 * 1024;
constexpr auto kResetDelay = std::chrono::milliseconds(100);
constexpr auto kDrainLimit = std::chrono::seconds(5);
constexpr char kStop = 's', kRelease = 'r'; // what the wake pipe carries

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("fault server: " + what + ": " + std::strerror(errno));
}

// The socket is bound but does not listen: start() adds listen() itself, and refusedPort() depends
// on its absence.
Fd loopbackSocket(int flags)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
    if (!fd)
        fail("socket");
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which makes the kernel pick a free one at bind(); localPort() then asks
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("bind");
    return fd;
}

int localPort(const Fd& fd)
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        fail("getsockname");
    return ntohs(address.sin_port);
}

// Expects the head with the CRLF of its last line but without the blank line. "GET /ok HTTP/1.1"
// gives the method GET, the target /ok and the version HTTP/1.1.
LoggedRequest parseRequest(std::string_view head)
{
    LoggedRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    // Taking the first and the last space keeps a target with spaces in one piece. With a single
    // space a equals b, and only the method is filled in.
    const std::size_t a = line.find(' '), b = line.rfind(' ');
    request.method = std::string(line.substr(0, a));
    if (a != std::string_view::npos && b > a) {
        request.target = std::string(line.substr(a + 1, b - a - 1));
        request.version = std::string(line.substr(b + 1));
    }
    while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view field
            = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(value));
    }
    return request;
}

// One client connection and where its answer stands.
struct Connection {
    // Reading leads to Sending, and finish() goes on from there. Done means the socket is closed
    // and the entry waits for run() to erase it.
    enum class Phase { Reading, Sending, Trickling, Holding, Draining, Done };

    Fd fd;
    int id = 0;
    Phase phase = Phase::Reading;
    std::string in;
    Reply reply;
    std::string out;
    std::size_t sent = 0;
    std::size_t trickled = 0;
    // Filler bytes not yet placed in out; an endless reply does not count them.
    std::uint64_t streamLeft = 0;
    // Separates the two uses of Holding: a short wait that ends in a reset, and a hold without a
    // time limit.
    bool resetDue = false;
    // The maximum stands for "no timer".
    Clock::time_point wakeAt = Clock::time_point::max();

    // An idle socket is nearly always writable, so asking for POLLOUT in other phases would make
    // poll() return at once, round after round.
    bool wantsWrite() const { return phase == Phase::Sending; }
};

} // namespace

struct FaultServer::Impl {
    explicit Impl(FaultServerOptions o)
        : options(o)
    {
    }

    FaultServerOptions options;
    Fd listener;
    Fd wakeRead, wakeWrite;
    std::thread thread;
    int port = 0;
    int accepted = 0;
    std::atomic<int> open { 0 }; // connections, for the tests' thread

    mutable std::mutex mutex; // guards log and canned
    std::vector<LoggedRequest> log;
    std::map<std::string, CannedReply> canned;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    void run();
    void accept(std::vector<Connection>& connections);
    void onReadable(Connection& c);
    void onRequest(Connection& c, std::string_view head);
    void pump(Connection& c);
    bool refill(Connection& c);
    void finish(Connection& c);
    void release(std::vector<Connection>& connections);
    void onTimer(Connection& c, Clock::time_point now);
    static void close(Connection& c, bool reset);
};

// Only marks the connection as Done: callers are iterating over the vector, so erasing it here
// would invalidate their references.
void FaultServer::Impl::close(Connection& c, bool reset)
{
    if (reset) {
        // Lingering with a zero timeout makes closing the socket drop unsent data and send RST
        // instead of FIN.
        const linger abort { 1, 0 };
        ::setsockopt(c.fd.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    c.fd.reset();
    c.phase = Connection::Phase::Done;
}

void FaultServer::Impl::run()
{
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    for (;;) {
        // Rebuilt each round with fixed places: the pipe at 0, the listener at 1, connection i at
        // i + 2.
        fds.assign({ { wakeRead.get(), POLLIN, 0 }, { listener.get(), POLLIN, 0 } });
        auto wakeAt = Clock::time_point::max();
        for (const Connection& c : connections) {
            // POLLIN is watched in every phase, so a client that leaves is noticed even while its
            // answer is held or trickled.
            fds.push_back({ c.fd.get(), short(POLLIN | (c.wantsWrite() ? POLLOUT : 0)), 0 });
            wakeAt = std::min(wakeAt, c.wakeAt);
        }
        int timeout = -1;
        if (wakeAt != Clock::time_point::max()) {
            // Rounded up: with 0.4 ms left, a wait of 0 would spin until the deadline, while 1 ms
            // reaches it.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
            timeout = int(std::clamp<long long>(wait, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            char asked[64];
            bool stop = false, release = false;
            // Empties the pipe, so several pending bytes are handled as one wake-up. The loop ends
            // because the read end is non-blocking. A stop takes precedence over a release.
            for (ssize_t n; (n = ::read(wakeRead.get(), asked, sizeof asked)) > 0;) {
                stop = stop || std::memchr(asked, kStop, std::size_t(n));
                release = release || std::memchr(asked, kRelease, std::size_t(n));
            }
            if (stop)
                return;
            if (release)
                this->release(connections);
        }
        // The connections are served before any accepted now joins them, so fds[i + 2] is theirs.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            const short events = fds[i + 2].revents;
            if (events & (POLLIN | POLLHUP | POLLERR))
                onReadable(c);
            // The phase is tested again because onReadable() may have just closed this connection.
            if (c.phase == Connection::Phase::Sending && (events & POLLOUT))
                pump(c);
        }
        const auto now = Clock::now();
        for (Connection& c : connections)
            if (c.phase != Connection::Phase::Done && c.wakeAt <= now)
                onTimer(c, now);
        // Erasing has to wait until here; done earlier, it would shift the connections against
        // their places in fds.
        std::erase_if(connections, [](const Connection& c) { return c.phase == Connection::Phase::Done; });
        if (fds[1].revents & POLLIN)
            accept(connections);
        open = int(connections.size());
    }
}

// Accepts until accept4() fails, which on the non-blocking listener ordinarily means the queue is
// empty. New connections are first polled in the next round.
void FaultServer::Impl::accept(std::vector<Connection>& connections)
{
    for (;;) {
        Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd)
            return;
        Connection c;
        c.fd = std::move(fd);
        c.id = ++accepted;
        connections.push_back(std::move(c));
    }
}

void FaultServer::Impl::onReadable(Connection& c)
{
    char buffer[16 * 1024];
    // The data is taken from the socket even in phases that ignore it; left there, it would keep
    // POLLIN raised and the loop spinning. One read per round is enough, since poll() reports any
    // remainder again.
    const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) // the client has gone: whatever was planned for it is over
        return close(c, false);
    if (c.phase != Connection::Phase::Reading)
        return; // what follows a request is ignored
    c.in.append(buffer, std::size_t(n));
    // Searches all that has been collected, so a blank line split between two reads is found.
    const std::size_t end = c.in.find("\r\n\r\n");
    // Adding 2 keeps the CRLF of the last header line, as parseRequest() expects, and leaves out
    // the blank line.
    if (end != std::string::npos)
        return onRequest(c, std::string_view(c.in).substr(0, end + 2));
    if (c.in.size() > kMaxRequest)
        close(c, false);
}

void FaultServer::Impl::onRequest(Connection& c, std::string_view head)
{
    LoggedRequest request = parseRequest(head);
    request.connection = c.id;
    // head is a view into c.in, so this must follow the parsing, which copies what it needs. The
    // extra 2 bytes are the blank line.
    c.in.erase(0, head.size() + 2);
    {
        // The lock also covers replyFor(), which reads the canned reply through a pointer while
        // serve() could be replacing it. The request is logged before any byte of its answer goes
        // out, so a client that has its answer finds the request in the log.
        std::lock_guard lock(mutex);
        const auto it = canned.find(request.target);
        c.reply = replyFor(request, origin(), options, it == canned.end() ? nullptr : &it->second);
        log.push_back(std::move(request));
    }
    // A complete reply must contain exactly this header text: if find() returned npos, replace()
    // would throw std::out_of_range.
    if (options.keepAlive && c.reply.complete) {
        const std::string close = "Connection: close\r\n";
        c.reply.bytes.replace(c.reply.bytes.find(close), close.size(), "Connection: keep-alive\r\n");
        c.reply.then = Reply::Then::Next;
    }
    c.out = std::move(c.reply.bytes);
    c.sent = 0;
    c.streamLeft = c.reply.streamBytes;
    c.phase = Connection::Phase::Sending;
    pump(c);
}

// Puts the next piece of filler into out and returns true, or returns false when the reply has
// none left. The default 70 MiB takes 280 pieces of 256 KiB.
bool FaultServer::Impl::refill(Connection& c)
{
    if (c.reply.then != Reply::Then::Stream || (c.streamLeft == 0 && !c.reply.endless))
        return false;
    const std::size_t piece
        = c.reply.endless ? kFillerPiece : std::size_t(std::min<std::uint64_t>(kFillerPiece, c.streamLeft));
    if (!c.reply.endless)
        c.streamLeft -= piece;
    c.out.clear();
    c.sent = 0;
    if (c.reply.chunked) {
        char size[32];
        // Chunk sizes are hexadecimal: a full piece of 262144 bytes is announced as 40000.
        std::snprintf(size, sizeof size, "%zx\r\n", piece);
        c.out += size;
    }
    c.out.append(piece, 'x');
    if (c.reply.chunked) {
        c.out += "\r\n";
        // The closing chunk travels with the last piece, because the next call returns false and
        // adds nothing.
        if (!c.reply.endless && c.streamLeft == 0)
            c.out += "0\r\n\r\n";
    }
    return true;
}

// Sends until the answer is used up, the socket buffer is full or the budget of 1 MiB is spent. In
// the last two cases the phase stays Sending, and POLLOUT brings the connection back here in a
// later round.
void FaultServer::Impl::pump(Connection& c)
{
    // A client that reads as fast as it is fed must not keep the other connections waiting.
    std::size_t budget = 4 * kFillerPiece;
    for (;;) {
        // Comes before the budget test, so an answer that ends exactly on the budget is still
        // finished in this call.
        if (c.sent == c.out.size() && !refill(c))
            return finish(c);
        if (budget == 0)
            return;
        const std::size_t size = std::min(budget, c.out.size() - c.sent);
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(c.fd.get(), c.out.data() + c.sent, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            return close(c, false);
        }
        c.sent += std::size_t(n);
        budget -= std::size_t(n);
    }
}

// Reached when out is used up, and again from onTimer() once the trickle is through; only then
// does the reply's "then" decide.
void FaultServer::Impl::finish(Connection& c)
{
    if (c.trickled < c.reply.trickle.size()) {
        c.phase = Connection::Phase::Trickling;
        c.wakeAt = Clock::now() + options.trickleInterval;
        return;
    }
    switch (c.reply.then) {
    case Reply::Then::Hold:
        c.phase = Connection::Phase::Holding;
        // Without a timer, the hold lasts until release() has an answer for it, the client leaves
        // or the server stops.
        c.wakeAt = Clock::time_point::max();
        return;
    case Reply::Then::Reset:
        c.phase = Connection::Phase::Holding;
        c.resetDue = true;
        // The delay gives the client time to read what was sent, since a reset can discard data it
        // has not yet taken.
        c.wakeAt = Clock::now() + kResetDelay;
        return;
    case Reply::Then::Next:
        c.phase = Connection::Phase::Reading;
        c.wakeAt = Clock::time_point::max();
        return;
    case Reply::Then::Close:
    case Reply::Then::Stream:
        // Half-close and wait for the client's end, so that nothing it has not read is lost to a reset.
        ::shutdown(c.fd.get(), SHUT_WR);
        c.phase = Connection::Phase::Draining;
        // Usually the client's end arrives first and onReadable() closes the connection; the timer
        // covers a client that never closes.
        c.wakeAt = Clock::now() + kDrainLimit;
        return;
    }
}

void FaultServer::Impl::release(std::vector<Connection>& connections)
{
    for (Connection& c : connections) {
        if (c.phase != Connection::Phase::Holding || c.reply.onRelease.empty())
            continue;
        // The exchange empties onRelease, so the answer cannot be sent twice.
        c.out = std::exchange(c.reply.onRelease, {});
        c.sent = 0;
        // Without this, finish() would put the connection back on hold after the answer.
        c.reply.then = Reply::Then::Close;
        c.phase = Connection::Phase::Sending;
        pump(c);
    }
}

void FaultServer::Impl::onTimer(Connection& c, Clock::time_point now)
{
    switch (c.phase) {
    case Connection::Phase::Trickling: {
        const ssize_t n = ::send(c.fd.get(), c.reply.trickle.data() + c.trickled, 1, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return close(c, false);
        // A byte the full socket buffer did not take is not counted, so the same one is tried
        // again an interval later.
        if (n == 1)
            ++c.trickled;
        if (c.trickled < c.reply.trickle.size()) {
            c.wakeAt = now + options.trickleInterval;
            return;
        }
        c.wakeAt = Clock::time_point::max();
        return finish(c);
    }
    case Connection::Phase::Holding:
        if (c.resetDue)
            close(c, true);
        return;
    case Connection::Phase::Draining:
        return close(c, false);
    default:
        // A deadline left in the past would turn every poll() timeout into 0.
        c.wakeAt = Clock::time_point::max();
        return;
    }
}

FaultServer::FaultServer(FaultServerOptions options)
    : impl_(std::make_unique<Impl>(options))
{
}

FaultServer::~FaultServer()
{
    stop();
}

// Everything the thread reads without a lock (pipe, port, listener) is set before the thread
// starts. The listener is stored only after the calls that can fail() have succeeded, so after
// such a failure start() can be called again.
int FaultServer::start()
{
    Impl& s = *impl_;
    if (s.listener)
        throw std::runtime_error("fault server: already started");
    // The listener must not block: accept() loops until a call fails, and a blocking one would
    // stall every connection.
    Fd listener = loopbackSocket(SOCK_NONBLOCK);
    if (::listen(listener.get(), 64) != 0)
        fail("listen");
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        fail("pipe");
    s.wakeRead.reset(pipeEnds[0]);
    s.wakeWrite.reset(pipeEnds[1]);
    s.port = localPort(listener);
    s.listener = std::move(listener);
    // The thread keeps a reference to the Impl, which stays valid because the destructor calls
    // stop() and so joins first.
    s.thread = std::thread([&s] { s.run(); });
    return s.port;
}

void FaultServer::stop()
{
    Impl& s = *impl_;
    if (!s.thread.joinable())
        return;
    [[maybe_unused]] const ssize_t n = ::write(s.wakeWrite.get(), &kStop, 1);
    // The join comes before the listener is reset, since the loop uses it until it returns;
    // returning also destroys the loop's connections.
    s.thread.join();
    s.listener.reset();
}

int FaultServer::port() const
{
    return impl_->port;
}

std::string FaultServer::url(std::string_view target) const
{
    return impl_->origin() + std::string(target);
}

void FaultServer::serve(std::string target, std::string body, int status,
    std::vector<std::pair<std::string, std::string>> headers)
{
    std::lock_guard lock(impl_->mutex);
    // Registering a target again replaces its earlier reply for the requests that follow.
    impl_->canned[std::move(target)] = CannedReply { status, std::move(body), std::move(headers) };
}

// Returns without waiting for the loop to act. The loop handles the pipe before the sockets, so a
// request read in the same round is held until the next call.
void FaultServer::release()
{
    if (!impl_->thread.joinable())
        return;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wakeWrite.get(), &kRelease, 1);
}

int FaultServer::openConnections() const
{
    // The count as of the last finished round of the loop.
    return impl_->open;
}

std::vector<LoggedRequest> FaultServer::requests() const
{
    // Returns a copy, which the caller can go through while the loop appends to the log.
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void FaultServer::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

int FaultServer::refusedPort()
{
    const Fd fd = loopbackSocket(0);
    return localPort(fd);
}

} // namespace quorvant::demo
