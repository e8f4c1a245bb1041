#pragma once

// A bare HTTP/1.1 client over a blocking loopback socket, for tests that must see exactly
// what a server sends (status line, headers, framing, resets) with nothing decoded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace rawhttp {

class Connection {
public:
    explicit Connection(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            error_ = errno;
    }
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int connectError() const { return error_; }

    void get(std::string_view target, std::string_view extraHeaders = {})
    {
        const std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + std::string(extraHeaders) + "\r\n";
        [[maybe_unused]] const ssize_t n = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    }

    // Reads until the peer closes, an error, `limit` bytes, or `quietMs` without data (a bound
    // for a loaded machine where the peer is expected to close). Returns what arrived; ended()
    // and lastError() tell how reading stopped.
    std::string read(std::size_t limit = std::size_t(1) << 30, int quietMs = 60'000)
    {
        return readUntil([limit](const std::string& data) { return data.size() >= limit; }, quietMs);
    }

    // Reads until what arrived satisfies `enough`, the peer closes, an error, or `quietMs`
    // without data.
    template <typename Enough> std::string readUntil(Enough enough, int quietMs = 60'000)
    {
        std::string data;
        char buffer[64 * 1024];
        ended_ = false;
        lastError_ = 0;
        while (!enough(data)) {
            pollfd p { fd_, POLLIN, 0 };
            if (::poll(&p, 1, quietMs) <= 0)
                return data; // quiet
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended_ = true;
                lastError_ = n < 0 ? errno : 0;
                return data;
            }
            data.append(buffer, std::size_t(n));
        }
        return data;
    }
    bool ended() const { return ended_; }
    int lastError() const { return lastError_; }

private:
    int fd_;
    int error_ = 0;
    bool ended_ = false;
    int lastError_ = 0;
};

inline std::string statusLine(const std::string& response)
{
    return response.substr(0, response.find("\r\n"));
}

inline std::string body(const std::string& response)
{
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// The value of a header in a raw response (exact name), empty when absent.
inline std::string header(const std::string& response, std::string_view name)
{
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::size_t headEnd = response.find("\r\n\r\n");
    const std::size_t at = response.find(key);
    if (at == std::string::npos || at >= headEnd)
        return {};
    const std::size_t from = at + key.size();
    return response.substr(from, response.find("\r\n", from) - from);
}

} // namespace rawhttp
